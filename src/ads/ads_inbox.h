// Events handed over from another thread (ad SDK A delivers on its own), kept under a
// lock until the game loop takes them. Nothing else crosses threads.
#pragma once

#include <mutex>
#include <vector>

template <class T>
class ztAdsInbox {
 public:
  // Any thread.
  void Post(T event) {
    std::lock_guard lock(_Mutex);
    _Events.push_back(event);
  }
  // The loop: everything posted so far, oldest first.
  std::vector<T> Take() {
    std::lock_guard lock(_Mutex);
    std::vector<T> out;
    out.swap(_Events);
    return out;
  }

 private:
  std::mutex _Mutex;
  std::vector<T> _Events;
};
