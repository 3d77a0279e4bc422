#include "engine/tilemap/prefetch.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

namespace eng {
namespace {
// The web build has no threads: there every map is parsed when it is first needed.
#ifdef __EMSCRIPTEN__
bool g_enabled = false;
#else
bool g_enabled = true;
#endif
bool g_held = false;
}  // namespace

ParsedMap ParseMapFile(const std::string& file) {
  ParsedMap out;
  out.map = std::make_shared<tiled::Map>();
  out.ok = tiled::LoadMapFile(file, *out.map, out.errors);
  return out;
}

struct MapPrefetch::Impl {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<std::string> queue;          // not begun, in the order asked
  std::map<std::string, ParsedMap> done;  // finished, not yet taken
  std::string busy;                       // under way on the worker
  bool stopping = false;
  std::thread worker;

  void Work() {
    // Work ahead yields to the loop and to everything else on the machine.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
    std::unique_lock lock(mu);
    for (;;) {
      cv.wait(lock, [&] { return stopping || !queue.empty(); });
      if (stopping) return;
      busy = queue.front();
      queue.pop_front();
      std::string file = busy;
      lock.unlock();
      ParsedMap parsed = ParseMapFile(file);
      lock.lock();
      done[file] = std::move(parsed);
      busy.clear();
      cv.notify_all();
    }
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

MapPrefetch& MapPrefetch::Global() {
  static MapPrefetch prefetch;
  return prefetch;
}

MapPrefetch::~MapPrefetch() {
  Stop();
}

MapPrefetch::Impl& MapPrefetch::Get() {
  if (!impl_) impl_ = std::make_unique<Impl>();
  return *impl_;
}

void MapPrefetch::SetEnabled(bool on) {
  g_enabled = on;
  if (!on) Global().Stop();
}

bool MapPrefetch::Enabled() {
  return g_enabled;
}

void MapPrefetch::Queue(const std::string& file) {
  if (!g_enabled) return;
  Impl& m = Get();
  {
    std::lock_guard lock(m.mu);
    if (m.busy == file || m.done.count(file) ||
        std::find(m.queue.begin(), m.queue.end(), file) != m.queue.end())
      return;
    m.queue.push_back(file);
  }
  if (!g_held && !m.worker.joinable()) m.worker = std::thread([&m] { m.Work(); });
  m.cv.notify_all();
}

void MapPrefetch::SetHeld(bool held) {
  g_held = held;
  if (held || !g_enabled) return;
  Impl& m = Global().Get();
  bool waiting;
  {
    std::lock_guard lock(m.mu);
    waiting = !m.queue.empty();
  }
  if (waiting && !m.worker.joinable()) m.worker = std::thread([&m] { m.Work(); });
  m.cv.notify_all();
}

ParsedMap MapPrefetch::Take(const std::string& file) {
  if (impl_) {
    Impl& m = *impl_;
    std::unique_lock lock(m.mu);
    auto q = std::find(m.queue.begin(), m.queue.end(), file);
    if (q != m.queue.end()) {
      m.queue.erase(q);  // not begun: quicker here than behind the others
    } else {
      m.cv.wait(lock, [&] { return m.busy != file; });
      if (auto it = m.done.find(file); it != m.done.end()) {
        ParsedMap out = std::move(it->second);
        m.done.erase(it);
        return out;
      }
    }
  }
  return ParseMapFile(file);
}

void MapPrefetch::Stop() {
  if (impl_) impl_->Join();
}

}  // namespace eng
