// What the two stores' write pipelines share: a queued write, what it answered, a batch
// waiting for its commit to be made durable, and the answering of a synced round.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "server/db.h"
#include "server/job_thread.h"

namespace tts::writes {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

struct AccountRequest {
  std::string device, ver;
  int64_t platform = 0;
};

struct Written {
  bool ok = false;
  StoreOutcome outcome;
  int64_t uid = 0;
};

struct PendingWrite {
  std::variant<PlayLog, SocialLink, AccountRequest, Report> doc;
  std::function<void(const Written&)> done;
  Clock::time_point queued = Clock::now();
  // What an earlier write of it answered, when that commit could not be confirmed.
  std::optional<Written> earlier;
};

// A batch committed and waiting for the syncer, with what its writes answered.
struct Committed {
  std::vector<PendingWrite> batch;
  std::vector<Written> results;
  Clock::time_point started, written;
};

using OnStage = std::function<void(StoreStage, double seconds, size_t n)>;

// Answers a synced round. Answers that wait for a new ranking go last: one rebuild holds
// up no other answer.
inline void AnswerRound(std::vector<Committed>& round, Clock::time_point synced,
                        const OnStage& on_stage) {
  for (bool ranked : {false, true}) {
    for (auto& c : round) {
      for (size_t i = 0; i < c.batch.size(); ++i)
        if (c.results[i].outcome.rank_changed == ranked) c.batch[i].done(c.results[i]);
    }
  }
  if (on_stage) {
    size_t n = 0;
    for (const auto& c : round) n += c.batch.size();
    on_stage(StoreStage::kAnswer, Seconds(synced, Clock::now()), n);
  }
}

// The batches committed since the syncer's last round: the writers hand them over, the
// syncer takes them all at once.
class SyncRounds {
 public:
  void Add(Committed c) {
    {
      std::lock_guard lock(mutex_);
      written_.push_back(std::move(c));
    }
    cv_.notify_one();
  }
  // Every batch added since the last call, waiting for one; empty once stopped and drained.
  std::vector<Committed> Take() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return stop_ || !written_.empty(); });
    std::vector<Committed> round;
    round.swap(written_);
    return round;
  }
  // After the writers are done: Take hands out what is left, then an empty round.
  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Committed> written_;
  bool stop_ = false;
};

// Answers a synced round on `answers`, so that the syncer starts the next sync at once.
inline void AnswerOn(JobThread& answers, std::vector<Committed> round, Clock::time_point synced,
                     const OnStage& on_stage) {
  auto answered = std::make_shared<std::vector<Committed>>(std::move(round));
  answers.Post([answered, synced, on_stage] { AnswerRound(*answered, synced, on_stage); });
}

}  // namespace tts::writes
