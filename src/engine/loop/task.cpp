/*
 * Steps coroutine tasks until they finish or their owner goes away. A Task owns its coroutine
 * frame, and the scheduler polls its tasks in order, resuming those whose wait is over. Cancelling
 * during a poll is only noted, and the entries are erased once the loop is done.
 */
#include "engine/loop/task.h"

#include <algorithm>

#include "engine/core/log.h"

namespace eng {

void Task::promise_type::unhandled_exception() {
  try {
    std::rethrow_exception(std::current_exception());
  } catch (const std::exception& e) {
    LogError(std::string("task failed: ") + e.what());
  } catch (...) {
    LogError("task failed");
  }
}

Task& Task::operator=(Task&& o) noexcept {
  if (this != &o) {
    if (handle_) handle_.destroy();
    handle_ = o.handle_;
    // Emptied so that the frame has one owner and is destroyed once.
    o.handle_ = {};
  }
  return *this;
}

Task::~Task() {
  if (handle_) handle_.destroy();
}

// True means the task is still alive, whether it was resumed or is still waiting.
bool Task::Step() {
  if (!handle_ || handle_.done()) return false;
  auto& wait = handle_.promise().wait;
  if (wait && !wait()) return true;
  handle_.resume();
  return !handle_.done();
}

TaskScheduler::~TaskScheduler() {
  Clear();
}

void TaskScheduler::Start(Task task, const void* owner) {
  if (!task.Valid()) return;
  // The first step runs now; initial_suspend left no wait.
  if (!task.Step()) return;
  tasks_.push_back({std::move(task), owner});
}

void TaskScheduler::Poll() {
  polling_ = true;
  // Tasks started during this poll lie past n and get their next step in a later poll.
  size_t n = tasks_.size();
  for (size_t i = 0; i < n && i < tasks_.size(); i++) {
    Entry& e = tasks_[i];
    if (!e.task.Valid()) continue;
    if (std::find(cancelled_.begin(), cancelled_.end(), e.owner) != cancelled_.end()) continue;
    // Move out while it runs: it may start tasks, which grows the vector.
    Task t = std::move(e.task);
    bool alive = t.Step();
    // Indexed afresh, since `e` may dangle after the step. A finished task leaves its entry empty
    // for the erase below.
    if (alive) tasks_[i].task = std::move(t);
  }
  polling_ = false;
  tasks_.erase(std::remove_if(tasks_.begin(), tasks_.end(),
                              [&](const Entry& e) {
                                return !e.task.Valid() ||
                                       std::find(cancelled_.begin(), cancelled_.end(), e.owner) !=
                                           cancelled_.end();
                              }),
               tasks_.end());
  cancelled_.clear();
}

void TaskScheduler::CancelOwner(const void* owner) {
  if (polling_) {
    cancelled_.push_back(owner);
    return;
  }
  tasks_.erase(std::remove_if(tasks_.begin(), tasks_.end(),
                              [&](const Entry& e) { return e.owner == owner; }),
               tasks_.end());
}

void TaskScheduler::Clear() {
  std::vector<Entry> old;
  // Swapped out first, so code run by a dying frame finds an empty list, not one being destroyed.
  old.swap(tasks_);
  old.clear();
}

}  // namespace eng
