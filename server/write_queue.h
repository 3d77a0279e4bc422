// The writes waiting for PostgreSQL's writer threads. A writer takes the queue in order,
// except the writes of players another writer of this process is writing now: those wait
// for it, in order, instead of the writer waiting on that writer's player locks.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "server/store_writes.h"

namespace tts::writes {

// The player whose lock a write takes, if any.
inline std::optional<int64_t> PlayerOf(const PendingWrite& w) {
  if (const auto* p = std::get_if<PlayLog>(&w.doc)) return p->uid;
  if (const auto* l = std::get_if<SocialLink>(&w.doc)) return l->uid;
  return std::nullopt;
}

class WriteQueue {
 public:
  // A writer takes at most `share` writes, or its even part of a deeper queue: a burst is
  // split between the writers instead of waiting behind one of them.
  explicit WriteQueue(size_t writers, size_t share = SIZE_MAX) : share_(share), held_(writers) {}

  void Push(PendingWrite w) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(w));
      ++changes_;
    }
    cv_.notify_one();
  }

  // Back to the front, in order; once stopping, handed back instead (empty when taken).
  std::vector<PendingWrite> PushFront(std::vector<PendingWrite> writes) {
    {
      std::lock_guard lock(mutex_);
      if (stop_) return writes;
      for (auto it = writes.rbegin(); it != writes.rend(); ++it) queue_.push_front(std::move(*it));
      ++changes_;
    }
    cv_.notify_all();
    return {};
  }

  // Up to `max` writes for writer `slot`, waiting for some; empty once stopping and
  // nothing is left. Their players are the slot's until Done.
  std::vector<PendingWrite> Take(size_t slot, size_t max) {
    std::unique_lock lock(mutex_);
    for (;;) {
      cv_.wait(lock, [&] { return stop_ || !queue_.empty(); });
      if (queue_.empty()) return {};  // stopping, and nothing left
      size_t even = (queue_.size() + held_.size() - 1) / held_.size();
      std::vector<PendingWrite> batch = TakeFree(slot, std::min(max, std::max(share_, even)));
      if (!batch.empty()) return batch;
      // Every queued write is of a player another writer holds: wait for it to finish.
      uint64_t seen = changes_;
      ++waiting_held_;
      cv_.wait(lock, [&] { return changes_ != seen; });
      --waiting_held_;
    }
  }

  // Writer `slot` has committed what it took: its players are free.
  void Done(size_t slot) {
    bool waited_on;
    {
      std::lock_guard lock(mutex_);
      held_[slot].clear();
      waited_on = waiting_held_ > 0;
      if (waited_on) ++changes_;
    }
    // Only a writer left with nothing but held writes needs the news; an idle one is not
    // woken for nothing.
    if (waited_on) cv_.notify_all();
  }

  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
      ++changes_;
    }
    cv_.notify_all();
  }

 private:
  bool HeldByOther(size_t slot, int64_t uid) const {
    for (size_t s = 0; s < held_.size(); ++s)
      if (s != slot && std::binary_search(held_[s].begin(), held_[s].end(), uid)) return true;
    return false;
  }

  std::vector<PendingWrite> TakeFree(size_t slot, size_t max) {
    std::vector<PendingWrite> batch, skipped;
    std::vector<int64_t> skipped_players;  // later writes of these wait too, to keep order
    auto& mine = held_[slot];
    mine.clear();
    while (!queue_.empty() && batch.size() < max) {
      PendingWrite w = std::move(queue_.front());
      queue_.pop_front();
      auto uid = PlayerOf(w);
      if (uid) {
        bool after_skipped = std::find(skipped_players.begin(), skipped_players.end(), *uid) !=
                             skipped_players.end();
        if (after_skipped || HeldByOther(slot, *uid)) {
          if (!after_skipped) skipped_players.push_back(*uid);
          skipped.push_back(std::move(w));
          continue;
        }
      }
      if (uid) mine.push_back(*uid);
      batch.push_back(std::move(w));
    }
    for (auto it = skipped.rbegin(); it != skipped.rend(); ++it) queue_.push_front(std::move(*it));
    std::sort(mine.begin(), mine.end());
    return batch;
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<PendingWrite> queue_;
  const size_t share_;
  std::vector<std::vector<int64_t>> held_;  // each writer's players, sorted
  uint64_t changes_ = 0;
  unsigned waiting_held_ = 0;  // writers whose every queued write is another's player
  bool stop_ = false;
};

}  // namespace tts::writes
