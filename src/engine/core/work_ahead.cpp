#include "engine/core/work_ahead.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#ifndef __EMSCRIPTEN__
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace eng {
namespace {
// How long a taker waits for the job under way before it does the job itself.
constexpr std::chrono::milliseconds kPatience{1};
// The web build has no threads: there every job runs when its result is first needed.
#ifdef __EMSCRIPTEN__
bool g_enabled = false;
#else
bool g_enabled = true;
#endif
bool g_held = false;
}  // namespace

struct WorkAhead::Impl {
  std::mutex mu;
  std::condition_variable cv;
  struct Entry {
    std::string key;
    Job job;
    bool soon;
  };
  std::deque<Entry> queue;             // not begun: those asked soon first, else in the order asked
  std::map<std::string, Result> done;  // finished, not yet taken
  std::string busy;                    // under way on the worker
  bool busy_taken = false;             // its taker did it itself: its result is dropped
  bool stopping = false;
  std::thread worker;

  void Work() {
#ifndef __EMSCRIPTEN__
    // Work ahead yields to the loop and to everything else on the machine.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
#endif
    std::unique_lock lock(mu);
    for (;;) {
      cv.wait(lock, [&] { return stopping || !queue.empty(); });
      if (stopping) return;
      busy = queue.front().key;
      Job job = std::move(queue.front().job);
      queue.pop_front();
      std::string key = busy;
      lock.unlock();
      Result r = job();
      lock.lock();
      if (!busy_taken) done[key] = std::move(r);
      busy.clear();
      busy_taken = false;
      cv.notify_all();
    }
  }

  void Start() {
    if (!worker.joinable()) worker = std::thread([this] { Work(); });
  }

  bool Has(const std::string& key) {
    return (busy == key && !busy_taken) || done.count(key) || Find(key) != queue.end();
  }

  std::deque<Entry>::iterator Find(const std::string& key) {
    return std::find_if(queue.begin(), queue.end(), [&](const Entry& q) { return q.key == key; });
  }

  void Join() {
    {
      std::lock_guard lock(mu);
      stopping = true;
      queue.clear();
    }
    cv.notify_all();
    if (worker.joinable()) worker.join();
    std::lock_guard lock(mu);
    stopping = false;
    done.clear();
  }
};

WorkAhead& WorkAhead::Global() {
  static WorkAhead work;
  return work;
}

WorkAhead::WorkAhead() = default;

WorkAhead::~WorkAhead() {
  Stop();
}

WorkAhead::Impl& WorkAhead::Get() {
  if (!impl_) impl_ = std::make_unique<Impl>();
  return *impl_;
}

void WorkAhead::SetEnabled(bool on) {
  g_enabled = on;
  if (!on) Global().Stop();
}

bool WorkAhead::Enabled() {
  return g_enabled;
}

void WorkAhead::Queue(const std::string& key, Job job, bool soon) {
  if (!g_enabled) return;
  Impl& m = Get();
  {
    std::lock_guard lock(m.mu);
    if (m.Has(key)) return;
    auto at = m.queue.end();
    if (soon)
      at = std::find_if(m.queue.begin(), m.queue.end(),
                        [](const Impl::Entry& q) { return !q.soon; });
    m.queue.insert(at, Impl::Entry{key, std::move(job), soon});
  }
  if (!(g_held && this == &Global())) m.Start();
  m.cv.notify_all();
}

void WorkAhead::SetHeld(bool held) {
  g_held = held;
  if (held || !g_enabled) return;
  Impl& m = Global().Get();
  bool waiting;
  {
    std::lock_guard lock(m.mu);
    waiting = !m.queue.empty();
  }
  if (waiting) m.Start();
  m.cv.notify_all();
}

WorkAhead::Result WorkAhead::Take(const std::string& key, const Job& job) {
  if (impl_) {
    Impl& m = *impl_;
    std::unique_lock lock(m.mu);
    auto q = m.Find(key);
    if (q != m.queue.end()) {
      m.queue.erase(q);  // not begun: quicker here than behind the others
    } else if (m.busy == key && m.busy_taken) {
      // Under way but dropped: its result will not be kept.
    } else {
      // A worker that the machine starves (it runs at low priority) would keep the frame
      // waiting longer than doing the job here: after a moment the taker does it itself.
      if (!m.cv.wait_for(lock, kPatience, [&] { return m.busy != key; })) {
        m.busy_taken = true;
        lock.unlock();
        return job();
      }
      if (auto it = m.done.find(key); it != m.done.end()) {
        Result out = std::move(it->second);
        m.done.erase(it);
        return out;
      }
    }
  }
  return job();
}

void WorkAhead::Drop(const std::string& key) {
  if (!impl_) return;
  Impl& m = *impl_;
  std::lock_guard lock(m.mu);
  if (auto q = m.Find(key); q != m.queue.end()) m.queue.erase(q);
  if (m.busy == key) m.busy_taken = true;
  m.done.erase(key);
}

bool WorkAhead::Pending(const std::string& key) {
  if (!impl_) return false;
  Impl& m = *impl_;
  std::lock_guard lock(m.mu);
  return m.Has(key);
}

void WorkAhead::Stop() {
  if (impl_) impl_->Join();
}

}  // namespace eng
