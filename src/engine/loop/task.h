// Resumable tasks: C++20 coroutines started on an owner (a behaviour) and resumed by the
// loop once per frame while the condition they wait for holds. Destroying a task (its
// owner went away, or the scheduler closed) destroys the coroutine frame, so locals such
// as HTTP requests clean up after themselves.
//
// Use named functions, not lambda coroutines: a lambda's captures die with the temporary.
// Main thread only; a wait's predicate runs each frame till true: its captures must outlive it.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <vector>
#include "engine/loop/coroutine.h"

namespace eng {

class Task {
 public:
  struct promise_type {
    std::function<bool()> wait;  // resume when this answers true (none: next frame)
    std::shared_ptr<bool> done = std::make_shared<bool>(false);
    Task get_return_object() { return Task(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept {
      *done = true;
      return {};
    }
    void return_void() {}
    void unhandled_exception();
  };
  using Handle = std::coroutine_handle<promise_type>;

  Task() = default;
  explicit Task(Handle h) : handle_(h) {}
  Task(Task&& o) noexcept : handle_(o.handle_) { o.handle_ = {}; }
  Task& operator=(Task&& o) noexcept;
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task();

  bool Valid() const { return static_cast<bool>(handle_); }
  bool Done() const { return !handle_ || handle_.done(); }
  // Resumes when runnable; false once finished.
  bool Step();
  std::shared_ptr<bool> DoneFlag() const { return handle_ ? handle_.promise().done : nullptr; }

 private:
  Handle handle_;
};

// co_await Until{pred}: resume on the first frame where pred() is true.
struct Until {
  std::function<bool()> ready;
  bool await_ready() const { return ready(); }
  void await_suspend(Task::Handle h) { h.promise().wait = ready; }
  void await_resume() const {}
};

// co_await NextFrame{}: resume on the next frame.
struct NextFrame {
  bool await_ready() const { return false; }
  void await_suspend(Task::Handle h) { h.promise().wait = nullptr; }
  void await_resume() const {}
};

class TaskScheduler {
 public:
  ~TaskScheduler();
  // Runs the task at once up to its first wait; keeps it if it has not finished.
  void Start(Task task, const void* owner);
  // Resumes every task whose wait is over (tasks started meanwhile wait for next time).
  void Poll();
  // Drops the owner's tasks without resuming them.
  void CancelOwner(const void* owner);
  void Clear();
  size_t Count() const { return tasks_.size(); }

 private:
  struct Entry {
    Task task;
    const void* owner;
  };
  std::vector<Entry> tasks_;
  bool polling_ = false;
  std::vector<const void*> cancelled_;
};

}  // namespace eng
