// The store behind the endpoints. SQLite for one machine, PostgreSQL for several server
// processes on one database. Every operation is thread-safe; a failed one logs one line,
// counts a database error and answers nullopt (the caller answers 500).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/metrics.h"
#include "server/play_log.h"
#include "src/data/rank_size.h"

namespace tts {

struct RankEntry {
  int64_t score = 0;
  int64_t stage_m = 0;
  int64_t stage_s = 0;
  std::string fb;
  bool verified = false;  // its run was played again and ended the same
};

struct FriendEntry {
  std::string fb;
  int64_t score = 0;
  int64_t stage_m = 0;
  int64_t stage_s = 0;
};

// Keeps the further of two stages (main stage first, then section).
inline void MergeStage(FriendEntry* f, int64_t stage_m, int64_t stage_s) {
  if (stage_m > f->stage_m || (stage_m == f->stage_m && stage_s > f->stage_s)) {
    f->stage_m = stage_m;
    f->stage_s = stage_s;
  }
}

enum class StoreStatus { kStored, kDuplicate, kUnknownUid };

struct StoreOutcome {
  StoreStatus status = StoreStatus::kStored;
  bool rank_changed = false;  // the top entries of the ranking may have changed
};

using StoreDone = std::function<void(std::optional<StoreOutcome>)>;

struct Report {
  int type = 0;
  int64_t user_id = 0;
  std::string text;
  std::string ver;
  std::string address;
};

// Entries of the ranking (kRankSize): each player's best run; ties by the earlier run.
using ::kRankSize;

using AccountDone = std::function<void(std::optional<int64_t>)>;
using FriendsDone = std::function<void(std::optional<std::vector<FriendEntry>>)>;
using OkDone = std::function<void(bool)>;

class Db {
 public:
  virtual ~Db() = default;
  // The uid of the device key, made on first sight; the same key always gets the same uid.
  // `done` runs once the account is durable (or failed), on a store thread. Creations are
  // committed in groups, as saves are.
  virtual void CreateAccount(const std::string& device, const std::string& ver, int64_t platform,
                             AccountDone done) = 0;
  // Stores a checked run; the same document again is kDuplicate and counts once. `done`
  // runs once the outcome is durable (or failed), possibly on another thread.
  virtual void StorePlay(const PlayLog& log, StoreDone done) = 0;
  // Links a social id and name to a uid (the latest link wins); `done` as above.
  virtual void LinkSocial(const SocialLink& link, StoreDone done) = 0;
  // Stores an error report, committed in groups; `done` as above.
  virtual void StoreReport(const Report& report, OkDone done) = 0;
  // Progress of the players linked to the given social ids (unknown ids are left out),
  // read on a store thread.
  virtual void Friends(const std::vector<std::string>& ids, FriendsDone done) = 0;
  // Whether the database answers, asked on a store thread.
  virtual void Check(OkDone done) = 0;
  virtual std::optional<std::vector<RankEntry>> Ranking() = 0;
  // The ranking with the version it is at; the version is read first or, where the store
  // can, in the same snapshot.
  struct VersionedRanking {
    int64_t version = 0;
    std::vector<RankEntry> entries;
  };
  virtual std::optional<VersionedRanking> RankingAt();
  // Changes whenever a stored run or link changed the ranking, in any server process.
  virtual std::optional<int64_t> RankVersion() = 0;

  // Waiting forms of the above, for tools and tests; never call them from a `done`.
  std::optional<int64_t> CreateAccount(const std::string& device, const std::string& ver,
                                       int64_t platform);
  std::optional<std::vector<FriendEntry>> Friends(const std::vector<std::string>& ids);
  bool StoreReport(const Report& report);
};

// Opens (and migrates) the database named by `target`: a postgresql:// or postgres:// URL,
// or else a SQLite file path (its folder is created). `on_error` is called once per failed
// operation. On failure returns null with a one-line reason.
struct DbOptions {
  unsigned pool_size = 0;               // PostgreSQL connections; 0 = DefaultPoolSize
  bool sqlite_full_sync = true;         // fsync every SQLite commit (group commit keeps it cheap)
  size_t sqlite_wal_limit = 64u << 20;  // log size past which SQLite starts its log over
  unsigned io_threads = 4;              // the threads that hand reads to the store
  // Called after each group commit with the number of writes it made durable.
  std::function<void(size_t)> on_commit;
  // Called with the time `n` writes spent in a stage of the store.
  std::function<void(StoreStage, double seconds, size_t n)> on_stage;
};
// Connections a PostgreSQL store opens when not told: kWriters writers (group commits of
// saves, accounts and reports, committed without waiting for the disk), one that syncs
// (a commit that waits for the disk, after which the writers' batches are answered) and
// a reader per I/O thread for the requests that only read. A batch's call costs its
// backend about 340 us before its first run and 35 us a run after it, so fewer writers
// with larger batches leave more of the cores to the rest. Measured with PostgreSQL on
// the server's 4 cores (saves/s, medians of 3-4 rounds, two runs): 64 clients 17.4k and
// 16.6k with 2 writers, 12.6k and 13.5k with 4, 14.4k with 1 (its batches wait in turn);
// 256 clients 24.1k with 2, 26.7k with 3, 22.6k with 4.
inline constexpr unsigned kWriters = 2;
unsigned DefaultPoolSize(unsigned io_threads);
// The PostgreSQL schema's steps, oldest first: what a database at each version was made
// with (tests build older databases from them).
std::vector<std::string> PostgresSchemaSteps();
std::unique_ptr<Db> OpenDb(const std::string& target, const DbOptions& options,
                           std::function<void()> on_error, std::string* error);

// The target with any password replaced, for log lines.
std::string RedactTarget(const std::string& target);

std::unique_ptr<Db> OpenSqlite(const std::string& path, const DbOptions& options,
                               std::function<void()> on_error, std::string* error);
std::unique_ptr<Db> OpenPostgres(const std::string& url, const DbOptions& options,
                                 std::function<void()> on_error, std::string* error);

}  // namespace tts
