// Request counters and latency histograms, written in the Prometheus text format.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace tts {

enum class Endpoint {
  kSettings,
  kCreate,
  kSave,
  kRank,
  kFriend,
  kError,
  kHealth,
  kMetrics,
  kOther,
  kCount
};

const char* EndpointName(Endpoint e);

// Where a write's time goes: waiting for a batch, the batch's statements, its commit
// (until durable), handing out the answers, and waiting for a rebuilt ranking.
enum class StoreStage { kQueue, kWrite, kCommit, kAnswer, kRank, kCount };
const char* StoreStageName(StoreStage s);

class Metrics {
 public:
  void Request(Endpoint e, int status, double seconds);
  void DbError() { db_errors_.fetch_add(1, std::memory_order_relaxed); }
  void RunStored() { runs_stored_.fetch_add(1, std::memory_order_relaxed); }
  void RunDuplicate() { runs_duplicate_.fetch_add(1, std::memory_order_relaxed); }
  void Committed(size_t writes) {
    commits_.fetch_add(1, std::memory_order_relaxed);
    committed_writes_.fetch_add(writes, std::memory_order_relaxed);
  }
  // `n` writes spent `seconds` in stage `s`.
  void Stage(StoreStage s, double seconds, uint64_t n = 1);
  void RankRebuilt() { rank_rebuilds_.fetch_add(1, std::memory_order_relaxed); }
  void ConnectionRefused() { connections_refused_.fetch_add(1, std::memory_order_relaxed); }
  void SetOpenConnections(int64_t n) { open_connections_.store(n, std::memory_order_relaxed); }
  // Text other parts keep up to date (the verifiers' figures), written after the rest.
  // Each Text() asks for a fresh one; ExtraWanted() tells (and forgets) whether one was
  // asked for since, so a server nobody scrapes counts nothing.
  void SetExtra(std::string text) {
    std::lock_guard lock(mutex_);
    extra_ = std::move(text);
  }
  bool ExtraWanted() { return extra_wanted_.exchange(false); }
  std::string Text() const;

 private:
  static constexpr std::array<double, 13> kBuckets = {
      0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1.0};
  struct Histogram {
    std::array<std::atomic<uint64_t>, kBuckets.size() + 1> counts{};
    std::atomic<uint64_t> micros_sum{0};
  };
  std::array<Histogram, static_cast<size_t>(Endpoint::kCount)> latency_;
  // Finer steps where saves spend their milliseconds.
  static constexpr std::array<double, 14> kStageBuckets = {
      0.0005, 0.001, 0.002, 0.003, 0.005, 0.0075, 0.01, 0.015, 0.02, 0.03, 0.05, 0.1, 0.25, 1.0};
  struct StageHistogram {
    std::array<std::atomic<uint64_t>, kStageBuckets.size() + 1> counts{};
    std::atomic<uint64_t> micros_sum{0};
  };
  std::array<StageHistogram, static_cast<size_t>(StoreStage::kCount)> stages_;
  // Counted without a lock for the usual statuses, the rest under the mutex.
  static constexpr std::array<int, 9> kStatuses = {200, 304, 400, 404, 405, 429, 500, 503, 0};
  std::array<std::array<std::atomic<uint64_t>, kStatuses.size()>,
             static_cast<size_t>(Endpoint::kCount)>
      common_{};
  mutable std::mutex mutex_;
  std::map<std::pair<int, int>, uint64_t> requests_;  // (endpoint, status) -> count
  std::string extra_;
  mutable std::atomic<bool> extra_wanted_{false};
  std::atomic<uint64_t> commits_{0}, committed_writes_{0};
  std::atomic<uint64_t> db_errors_{0}, runs_stored_{0}, runs_duplicate_{0}, rank_rebuilds_{0},
      connections_refused_{0};
  std::atomic<int64_t> open_connections_{0};
};

}  // namespace tts
