// Pure work done ahead on one low-priority worker thread (map parses, image decodes), so
// the frame that needs a result only has to take it. What a caller gets never depends on
// timing: Take hands over the finished result, waits a moment for a job under way (then
// does it itself and the worker's copy is dropped), or runs the job on the spot when it
// has not begun (or was never queued).
//
// A job touches only its own inputs and its result: no logs, traces, caches or scene
// state (report errors through the result; the taker logs them). Results are keyed by a
// text the caller chooses; a key queued twice runs once.
//
// Off (SetEnabled(false)) no thread is started and Take runs the job on the caller's
// thread: for runs that fork or save and restore their own memory, where a second thread
// must not exist. Turning it off stops the worker and drops what was queued or done.
// Held (SetHeld(true)), the worker does not start: queued jobs wait, and Take runs a job
// not begun on the spot as ever. A window start holds it until its first frame is shown,
// so the start-up has the machine to itself.
// Queue, Take and Drop: one thread at a time (the loop's, or a start-up worker while the
// loop waits for it); the worker only runs jobs into their results.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace eng {

class WorkAhead {
 public:
  using Result = std::shared_ptr<void>;
  using Job = std::function<Result()>;

  static WorkAhead& Global();
  WorkAhead();  // tests make their own; the engine uses Global()
  ~WorkAhead();
  WorkAhead(const WorkAhead&) = delete;
  WorkAhead& operator=(const WorkAhead&) = delete;

  static void SetEnabled(bool on);
  static bool Enabled();
  // Holds the global worker back (see above); released, it starts on what was queued.
  static void SetHeld(bool held);

  // Starts `job` on the worker unless `key` is queued, under way or done (off: nothing).
  // `soon`: ahead of what is queued without it (needed before the rest).
  void Queue(const std::string& key, Job job, bool soon = false);
  // The result for `key`: the queued one (briefly waited for), else `job` run now.
  Result Take(const std::string& key, const Job& job);
  // Forgets `key`: drops it from the queue or its result (one under way is dropped when
  // it ends).
  void Drop(const std::string& key);
  // Whether `key` is queued, under way or done and not yet taken.
  bool Pending(const std::string& key);
  // Drops what is queued and done, and waits for the job under way (if any).
  void Stop();

  // The typed forms: jobs return a T, results are handed over as one.
  template <class T>
  void QueueOf(const std::string& key, std::function<T()> job, bool soon = false) {
    Queue(
        key, [job = std::move(job)]() -> Result { return std::make_shared<T>(job()); }, soon);
  }
  template <class T>
  T TakeOf(const std::string& key, const std::function<T()>& job) {
    Result r = Take(key, [&job]() -> Result { return std::make_shared<T>(job()); });
    return std::move(*static_cast<T*>(r.get()));
  }

 private:
  struct Impl;
  Impl& Get();
  std::unique_ptr<Impl> impl_;
};

}  // namespace eng
