// Runs' records (a recording of the play that ends in a stored play log) and their
// verdicts, in the game server's SQLite file beside the runs. The server adds records;
// the verifier claims them one at a time under a lease and writes the verdict. A claim
// whose lease ran out (a worker died) is taken again; a verdict is written only by the
// claim it belongs to, so a record is never verified twice.
//
// The same table and claim work on PostgreSQL with the pending record taken by
// "... FOR UPDATE SKIP LOCKED" inside the claiming UPDATE, so workers on several machines
// never take the same record; only the SQLite form is built here.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <mutex>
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
  int64_t attempts = 0;
  PlayLog log;  // the stored play log it is tied to
};

struct RecordCounts {
  int64_t pending = 0, verified = 0, mismatched = 0, unverifiable = 0;
  int64_t waiting = 0;      // pending with their play log stored: the queue length
  double mean_seconds = 0;  // per decided record
  double mean_wait = 0;     // upload to verdict, per decided record
};

class RecordStore {
 public:
  ~RecordStore();
  // Opens the file and makes the table when missing. Null with a reason.
  static std::unique_ptr<RecordStore> Open(const std::string& path, std::string* error);

  enum class AddResult { kAdded, kDuplicate, kFailed };
  AddResult Add(int64_t uid, const std::string& digest, const std::string& body);
  // The oldest pending record whose play log is stored and whose claim is free or older
  // than `lease_s` seconds.
  std::optional<ClaimedRecord> Claim(double lease_s);
  // "verified", "mismatch" or "unverifiable" with the reason; false when the claim was
  // lost (another worker holds the record now) or the write failed.
  bool Verdict(const ClaimedRecord& claim, const std::string& state, const std::string& reason,
               double seconds);
  std::optional<RecordCounts> Counts();
  // The ranking with each entry's mark; `verified_only` ranks each player's best
  // verified run among verified runs alone.
  std::optional<std::vector<RankEntry>> Ranking(bool verified_only);

 private:
  explicit RecordStore(sqlite3* db) : db_(db) {}
  sqlite3* db_;
  std::mutex mutex_;
};

}  // namespace tts
