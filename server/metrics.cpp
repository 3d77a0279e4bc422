/*
 * Counts requests, store stages and other events, and renders them as Prometheus text on demand.
 * Request and Stage pick a histogram bucket by duration and bump relaxed atomics, so threads
 * recording times need no lock; only a status outside the common table takes mutex_. Text reads
 * the counters while they may still be moving, so a scrape under load can find a request in one
 * series and not yet in another.
 */
#include "server/metrics.h"

#include <cstdio>

namespace tts {

// Enumerators without a case share the label "other"; two of them would print the same histogram
// series twice.
const char* EndpointName(Endpoint e) {
  switch (e) {
    case Endpoint::kSettings:
      return "server.txt";
    case Endpoint::kCreate:
      return "character/create";
    case Endpoint::kSave:
      return "json/save";
    case Endpoint::kRank:
      return "rank.txt";
    case Endpoint::kFriend:
      return "friend/show";
    case Endpoint::kError:
      return "error";
    case Endpoint::kHealth:
      return "healthz";
    case Endpoint::kMetrics:
      return "metrics";
    default:
      return "other";
  }
}

// The "rank" label comes from the default branch, so a stage added to the enum also prints as
// "rank" until it has a case here.
const char* StoreStageName(StoreStage s) {
  switch (s) {
    case StoreStage::kQueue:
      return "queue";
    case StoreStage::kWrite:
      return "write";
    case StoreStage::kCommit:
      return "commit";
    case StoreStage::kAnswer:
      return "answer";
    default:
      return "rank";
  }
}

// Records n writes with the same stage time. All n go to one bucket, and the sum grows by the time
// in whole microseconds, times n: 0.5 s with n = 4 adds 4 to one count and 500000 * 4 = 2000000 to
// the sum, which Text prints as 2.000000.
void Metrics::Stage(StoreStage s, double seconds, uint64_t n) {
  auto& h = stages_[static_cast<size_t>(s)];
  // Ends at the first bound not below the time, so a time equal to a bound counts under it, as
  // "le" means. Above all bounds b is kStageBuckets.size(), the extra slot shown as +Inf.
  size_t b = 0;
  while (b < kStageBuckets.size() && seconds > kStageBuckets[b]) ++b;
  h.counts[b].fetch_add(n, std::memory_order_relaxed);
  h.micros_sum.fetch_add(static_cast<uint64_t>(seconds * 1e6) * n, std::memory_order_relaxed);
}

void Metrics::Request(Endpoint e, int status, double seconds) {
  auto& h = latency_[static_cast<size_t>(e)];
  size_t b = 0;
  while (b < kBuckets.size() && seconds > kBuckets[b]) ++b;
  h.counts[b].fetch_add(1, std::memory_order_relaxed);
  // Prepared answers are counted with no time: they need not touch the shared sum.
  if (auto micros = static_cast<uint64_t>(seconds * 1e6); micros > 0)
    h.micros_sum.fetch_add(micros, std::memory_order_relaxed);
  // The last entry of kStatuses is compared neither here nor in Text; a status not matched before
  // it is counted in the map under the lock.
  for (size_t i = 0; i + 1 < kStatuses.size(); ++i) {
    if (kStatuses[i] == status) {
      common_[static_cast<size_t>(e)][i].fetch_add(1, std::memory_order_relaxed);
      return;
    }
  }
  std::lock_guard lock(mutex_);
  ++requests_[{static_cast<int>(e), status}];
}

std::string Metrics::Text() const {
  std::string out;
  char line[256];
  out += "# HELP tumbleton_requests_total HTTP requests by endpoint and status.\n";
  out += "# TYPE tumbleton_requests_total counter\n";
  {
    std::lock_guard lock(mutex_);
    // A copy, so the common counts can be merged in without changing requests_. A status counted
    // in common_ does not reach requests_, so the merge overwrites nothing.
    auto all = requests_;
    for (size_t e = 0; e < common_.size(); ++e) {
      for (size_t i = 0; i + 1 < kStatuses.size(); ++i) {
        uint64_t n = common_[e][i].load(std::memory_order_relaxed);
        if (n) all[{static_cast<int>(e), kStatuses[i]}] = n;
      }
    }
    for (const auto& [key, n] : all) {
      std::snprintf(line, sizeof line,
                    "tumbleton_requests_total{endpoint=\"%s\",status=\"%d\"} %llu\n",
                    EndpointName(static_cast<Endpoint>(key.first)), key.second,
                    static_cast<unsigned long long>(n));
      out += line;
    }
  }
  out += "# HELP tumbleton_request_duration_seconds Time spent handling a request.\n";
  out += "# TYPE tumbleton_request_duration_seconds histogram\n";
  for (size_t e = 0; e < latency_.size(); ++e) {
    const auto& h = latency_[e];
    const char* name = EndpointName(static_cast<Endpoint>(e));
    // Slots hold separate counts, but each printed bucket must include the smaller ones: 3, 2, 1
    // print as 3, 5, 6. The final total is also the _count value, so it agrees with the +Inf line
    // even while requests are being recorded.
    uint64_t cumulative = 0;
    for (size_t b = 0; b <= kBuckets.size(); ++b) {
      cumulative += h.counts[b].load(std::memory_order_relaxed);
      if (b < kBuckets.size()) {
        std::snprintf(line, sizeof line,
                      "tumbleton_request_duration_seconds_bucket{endpoint=\"%s\",le=\"%g\"} %llu\n",
                      name, kBuckets[b], static_cast<unsigned long long>(cumulative));
      } else {
        std::snprintf(
            line, sizeof line,
            "tumbleton_request_duration_seconds_bucket{endpoint=\"%s\",le=\"+Inf\"} %llu\n", name,
            static_cast<unsigned long long>(cumulative));
      }
      out += line;
    }
    std::snprintf(line, sizeof line,
                  "tumbleton_request_duration_seconds_sum{endpoint=\"%s\"} %.6f\n"
                  "tumbleton_request_duration_seconds_count{endpoint=\"%s\"} %llu\n",
                  name, h.micros_sum.load(std::memory_order_relaxed) / 1e6, name,
                  static_cast<unsigned long long>(cumulative));
    out += line;
  }
  out += "# HELP tumbleton_store_stage_seconds Time a write spent in each stage of the store.\n";
  out += "# TYPE tumbleton_store_stage_seconds histogram\n";
  for (size_t s = 0; s < stages_.size(); ++s) {
    const auto& h = stages_[s];
    const char* name = StoreStageName(static_cast<StoreStage>(s));
    uint64_t cumulative = 0;
    for (size_t b = 0; b <= kStageBuckets.size(); ++b) {
      cumulative += h.counts[b].load(std::memory_order_relaxed);
      char le[32];
      if (b < kStageBuckets.size())
        std::snprintf(le, sizeof le, "%g", kStageBuckets[b]);
      else
        std::snprintf(le, sizeof le, "+Inf");
      std::snprintf(line, sizeof line,
                    "tumbleton_store_stage_seconds_bucket{stage=\"%s\",le=\"%s\"} %llu\n", name, le,
                    static_cast<unsigned long long>(cumulative));
      out += line;
    }
    std::snprintf(line, sizeof line,
                  "tumbleton_store_stage_seconds_sum{stage=\"%s\"} %.6f\n"
                  "tumbleton_store_stage_seconds_count{stage=\"%s\"} %llu\n",
                  name, h.micros_sum.load(std::memory_order_relaxed) / 1e6, name,
                  static_cast<unsigned long long>(cumulative));
    out += line;
  }
  // snprintf cuts the three lines at 255 bytes together, so the name, printed three times, and the
  // help must stay short.
  auto counter = [&](const char* name, const char* help, uint64_t v) {
    std::snprintf(line, sizeof line, "# HELP %s %s\n# TYPE %s counter\n%s %llu\n", name, help, name,
                  name, static_cast<unsigned long long>(v));
    out += line;
  };
  counter("tumbleton_db_errors_total", "Failed database operations.", db_errors_.load());
  counter("tumbleton_db_commits_total", "Group commits of saves, accounts and reports.",
          commits_.load());
  counter("tumbleton_db_committed_writes_total", "Saves, accounts and reports committed.",
          committed_writes_.load());
  counter("tumbleton_runs_stored_total", "Play logs stored.", runs_stored_.load());
  counter("tumbleton_runs_duplicate_total", "Play logs received again and not stored twice.",
          runs_duplicate_.load());
  counter("tumbleton_rank_rebuilds_total", "Rebuilds of the cached ranking.",
          rank_rebuilds_.load());
  counter("tumbleton_connections_refused_total", "Connections refused at the connection limit.",
          connections_refused_.load());
  std::snprintf(line, sizeof line,
                "# HELP tumbleton_open_connections Open client connections.\n"
                "# TYPE tumbleton_open_connections gauge\ntumbleton_open_connections %lld\n",
                static_cast<long long>(open_connections_.load()));
  out += line;
  // Asks the poller thread in main for fresh extra figures; this scrape returns the text already
  // stored instead of waiting for them.
  extra_wanted_ = true;
  std::lock_guard lock(mutex_);
  return out + extra_;
}

}  // namespace tts
