// Runs' records (a recording of the play that ends in a stored play log) and their
// verdicts, in the game server's database beside the runs. The server adds records; the
// verifiers claim them one at a time under a lease and write the verdict. A claim whose
// lease ran out (a worker died) is taken again; a verdict is written only by the claim it
// belongs to, so a record is never verified twice.
//
// SQLite: one worker beside the server, the claim one UPDATE ... RETURNING. PostgreSQL: a
// queue that workers on several machines share, the pending record taken by
// "FOR UPDATE SKIP LOCKED" inside the claiming UPDATE and leases on the database's clock.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/db.h"

namespace tts {

struct ClaimedRecord {
  int64_t id = 0;
  int64_t uid = 0;
  std::string digest;  // the play log's check value
  std::string body;    // compressed
  double claimed_at = 0;
  int64_t attempts = 0;  // claims so far, this one included; names the claim
  PlayLog log;           // the stored play log it is tied to
};

// Upper bounds (seconds) of the time-per-verification histogram.
inline constexpr double kVerifyBuckets[] = {0.25, 0.5, 1, 2, 5, 10, 30, 60, 120};

struct RecordCounts {
  int64_t pending = 0, verified = 0, mismatched = 0, unverifiable = 0;
  int64_t waiting = 0;      // pending with their play log stored: the queue length
  int64_t decided = 0;      // records with a verdict
  double seconds_sum = 0;   // time spent verifying them
  double mean_seconds = 0;  // per decided record
  double mean_wait = 0;     // upload to verdict, per decided record
  // Decided records that took at most kVerifyBuckets[i] seconds.
  std::vector<int64_t> within;
};

class RecordStore {
 public:
  virtual ~RecordStore() = default;
  // Opens the database named by `target` (a postgresql:// or postgres:// URL, else a
  // SQLite file) and makes the table when missing. Null with a reason.
  static std::unique_ptr<RecordStore> Open(const std::string& target, std::string* error);

  enum class AddResult { kAdded, kDuplicate, kFailed };
  virtual AddResult Add(int64_t uid, const std::string& digest, const std::string& body) = 0;
  // The oldest pending record whose play log is stored and whose claim is free or older
  // than `lease_s` seconds.
  virtual std::optional<ClaimedRecord> Claim(double lease_s) = 0;
  // "verified", "mismatch" or "unverifiable" with the reason; false when the claim was
  // lost (another worker holds the record now) or the write failed.
  virtual bool Verdict(const ClaimedRecord& claim, const std::string& state,
                       const std::string& reason, double seconds) = 0;
  virtual std::optional<RecordCounts> Counts() = 0;
  // The ranking with each entry's mark; `verified_only` ranks each player's best
  // verified run among verified runs alone.
  virtual std::optional<std::vector<RankEntry>> Ranking(bool verified_only) = 0;
};

std::unique_ptr<RecordStore> OpenSqliteRecords(const std::string& path, std::string* error);
std::unique_ptr<RecordStore> OpenPostgresRecords(const std::string& url, std::string* error);

// The counts in the Prometheus text format, for /metrics.
std::string RecordMetricsText(const RecordCounts& counts);

}  // namespace tts
