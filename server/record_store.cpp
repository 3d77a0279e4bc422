/*
 * Keeps uploaded run records in a SQLite table beside the runs they belong to and tracks each from
 * upload to verdict. Add stores a record as pending, Claim leases the oldest one whose run is
 * known, and Verdict closes it if that lease still stands; Counts and Ranking read the results.
 * One connection serves all of these methods, each holding the store's mutex throughout. The SQL
 * helpers and the metrics text at the end work on plain counts and need no connection.
 */
#include "server/record_store.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <iterator>
#include <mutex>

#include "server/log.h"
#include "server/record_sql.h"

namespace tts {
namespace {

// The UNIQUE pair is what Add's ON CONFLICT clause relies on, so it must stay with it. The partial
// index covers pending rows alone, which keeps it small as decided records pile up. A null
// claimed_at means the record was never claimed.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS run_records ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " uid INTEGER NOT NULL,"
    " digest TEXT NOT NULL,"
    " body BLOB NOT NULL,"
    " received_at REAL NOT NULL,"
    " state TEXT NOT NULL DEFAULT 'pending',"
    " reason TEXT NOT NULL DEFAULT '',"
    " claimed_at REAL,"
    " attempts INTEGER NOT NULL DEFAULT 0,"
    " decided_at REAL,"
    " seconds REAL,"
    " UNIQUE (uid, digest));"
    "CREATE INDEX IF NOT EXISTS run_records_pending ON run_records (id) WHERE state = 'pending';";

// Wall-clock seconds since the epoch, because the values are stored and must still compare after a
// restart, which a steady clock would not allow.
double Now() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Owns a prepared statement for one scope; `s` is null when preparing failed, and callers check it
// before binding. Declared after the lock guard, it is finalized before the mutex is released.
struct Statement {
  sqlite3_stmt* s = nullptr;
  Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) s = nullptr;
  }
  ~Statement() { sqlite3_finalize(s); }
};

// Reads by length, so a compressed body with NUL bytes comes through whole. SQLite returns a null
// pointer for NULL and for an empty blob, and both become an empty string.
std::string Column(sqlite3_stmt* s, int col) {
  const void* p = sqlite3_column_blob(s, col);
  int n = sqlite3_column_bytes(s, col);
  return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
}

class SqliteRecords final : public RecordStore {
 public:
  explicit SqliteRecords(sqlite3* db) : db_(db) {}
  ~SqliteRecords() override;
  AddResult Add(int64_t uid, const std::string& digest, const std::string& body) override;
  std::optional<ClaimedRecord> Claim(double lease_s) override;
  bool Verdict(const ClaimedRecord& claim, const std::string& state, const std::string& reason,
               double seconds) override;
  std::optional<RecordCounts> Counts() override;
  std::optional<std::vector<RankEntry>> Ranking(bool verified_only) override;

 private:
  sqlite3* db_;
  // Guards the connection as well as the kept statements: sqlite3_changes and sqlite3_errmsg
  // report on the connection's latest call, so they must be read before another thread uses it.
  std::mutex mutex_;
  // Kept prepared: a rebuild that a save waits for spends no time preparing.
  sqlite3_stmt* rank_all_ = nullptr;
  sqlite3_stmt* rank_verified_ = nullptr;
};

}  // namespace

// The statements go first, since sqlite3_close refuses to close a connection that still has some.
SqliteRecords::~SqliteRecords() {
  sqlite3_finalize(rank_all_);
  sqlite3_finalize(rank_verified_);
  sqlite3_close(db_);
}

std::unique_ptr<RecordStore> OpenSqliteRecords(const std::string& path, std::string* error) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    *error = "cannot open " + path + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
    // A failed open usually still hands back a handle, which holds the error text and has to be
    // closed; closing null does nothing.
    sqlite3_close(db);
    return nullptr;
  }
  // Other connections write to the same database; a statement that meets their lock retries for up
  // to 5 seconds before it fails.
  sqlite3_busy_timeout(db, 5000);
  char* msg = nullptr;
  if (sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr) != SQLITE_OK ||
      sqlite3_exec(db, kSchema, nullptr, nullptr, &msg) != SQLITE_OK) {
    *error = std::string("run records table: ") + (msg ? msg : sqlite3_errmsg(db));
    sqlite3_free(msg);
    sqlite3_close(db);
    return nullptr;
  }
  return std::make_unique<SqliteRecords>(db);
}

SqliteRecords::AddResult SqliteRecords::Add(int64_t uid, const std::string& digest,
                                            const std::string& body) {
  std::lock_guard lock(mutex_);
  Statement st(db_,
               "INSERT INTO run_records (uid, digest, body, received_at) VALUES (?1, ?2, ?3, ?4) "
               "ON CONFLICT (uid, digest) DO NOTHING");
  if (!st.s) return AddResult::kFailed;
  sqlite3_bind_int64(st.s, 1, uid);
  sqlite3_bind_text(st.s, 2, digest.data(), static_cast<int>(digest.size()), SQLITE_TRANSIENT);
  sqlite3_bind_blob(st.s, 3, body.data(), static_cast<int>(body.size()), SQLITE_TRANSIENT);
  sqlite3_bind_double(st.s, 4, Now());
  if (sqlite3_step(st.s) != SQLITE_DONE) {
    LogError(std::string("run record insert: ") + sqlite3_errmsg(db_));
    return AddResult::kFailed;
  }
  // A conflict also ends in SQLITE_DONE but changes no row, which tells a repeated upload from a
  // new one. The body stored first stays.
  return sqlite3_changes(db_) ? AddResult::kAdded : AddResult::kDuplicate;
}

// Picks and marks a record in one statement, so two claimants cannot take the same one. A claim
// older than the lease may be taken over: with a lease of 60 at time 1000, one made at 930 is free
// again and one made at 950 is not. Records whose run is not stored are passed over until it is.
// An empty result means either nothing to do or a failure.
std::optional<ClaimedRecord> SqliteRecords::Claim(double lease_s) {
  std::lock_guard lock(mutex_);
  double now = Now();
  Statement st(db_,
               "UPDATE run_records SET claimed_at = ?1, attempts = attempts + 1 WHERE id = "
               "(SELECT rr.id FROM run_records rr WHERE rr.state = 'pending' AND "
               "(rr.claimed_at IS NULL OR rr.claimed_at < ?2) AND EXISTS (SELECT 1 FROM runs r "
               "WHERE r.uid = rr.uid AND r.digest = rr.digest) ORDER BY rr.id LIMIT 1) "
               "RETURNING id, uid, digest, body, attempts");
  if (!st.s) {
    LogError(std::string("run record claim: ") + sqlite3_errmsg(db_));
    return std::nullopt;
  }
  sqlite3_bind_double(st.s, 1, now);
  sqlite3_bind_double(st.s, 2, now - lease_s);
  if (sqlite3_step(st.s) != SQLITE_ROW) return std::nullopt;
  ClaimedRecord c;
  c.id = sqlite3_column_int64(st.s, 0);
  c.uid = sqlite3_column_int64(st.s, 1);
  c.digest = Column(st.s, 2);
  c.body = Column(st.s, 3);
  c.attempts = sqlite3_column_int64(st.s, 4);
  // The same value that was written to the row; Verdict uses it to recognise this claim.
  c.claimed_at = now;
  // Runs the UPDATE to its end so that its change is committed before the next query. The columns
  // had to be copied out first, as stepping invalidates them.
  sqlite3_step(st.s);
  Statement run(db_,
                "SELECT point, score, stage_m, stage_s FROM runs WHERE uid = ?1 AND digest = ?2");
  if (!run.s) return std::nullopt;
  sqlite3_bind_int64(run.s, 1, c.uid);
  sqlite3_bind_text(run.s, 2, c.digest.data(), static_cast<int>(c.digest.size()), SQLITE_TRANSIENT);
  // Without its run the record cannot be handed out, but the claim just made stays, so it comes up
  // again only after the lease.
  if (sqlite3_step(run.s) != SQLITE_ROW) return std::nullopt;
  c.log.uid = c.uid;
  c.log.point = sqlite3_column_int64(run.s, 0);
  c.log.score = sqlite3_column_int64(run.s, 1);
  c.log.stage_m = sqlite3_column_int64(run.s, 2);
  c.log.stage_s = sqlite3_column_int64(run.s, 3);
  c.log.m = c.digest;
  return c;
}

// Returns false when the record is already decided or has been claimed again since, so a worker
// that outlived its lease cannot overwrite the newer claim's result.
bool SqliteRecords::Verdict(const ClaimedRecord& claim, const std::string& state,
                            const std::string& reason, double seconds) {
  std::lock_guard lock(mutex_);
  // Takes the write lock at the start, so any wait for another writer happens here and not between
  // the two updates.
  if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
  Statement st(db_,
               "UPDATE run_records SET state = ?2, reason = ?3, decided_at = ?4, seconds = ?5 "
               "WHERE id = ?1 AND state = 'pending' AND claimed_at = ?6");
  bool ok = st.s != nullptr;
  if (ok) {
    sqlite3_bind_int64(st.s, 1, claim.id);
    sqlite3_bind_text(st.s, 2, state.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st.s, 3, reason.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(st.s, 4, Now());
    sqlite3_bind_double(st.s, 5, seconds);
    sqlite3_bind_double(st.s, 6, claim.claimed_at);
    // Exactly one changed row proves that the claim still held; zero is no SQL error, yet it
    // counts as failure.
    ok = sqlite3_step(st.s) == SQLITE_DONE && sqlite3_changes(db_) == 1;
  }
  // A new mark changes rank.txt: the servers poll this version.
  if (ok && state == "verified")
    ok = sqlite3_exec(db_, "UPDATE rank_state SET version = version + 1 WHERE id = 1", nullptr,
                      nullptr, nullptr) == SQLITE_OK;
  // A failed version update rolls the verdict back with it, leaving the record pending.
  sqlite3_exec(db_, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
  return ok;
}

// `pending` counts every undecided record, while `waiting` counts only those whose run is stored,
// the ones Claim could hand out.
std::optional<RecordCounts> SqliteRecords::Counts() {
  std::lock_guard lock(mutex_);
  Statement st(db_, record_sql::kCountStates);
  if (!st.s) return std::nullopt;
  RecordCounts c;
  while (sqlite3_step(st.s) == SQLITE_ROW)
    record_sql::AddState(c, Column(st.s, 0), sqlite3_column_int64(st.s, 1));
  std::string sql = record_sql::CountMore();
  Statement more(db_, sql.c_str());
  if (!more.s || sqlite3_step(more.s) != SQLITE_ROW) return std::nullopt;
  c.waiting = sqlite3_column_int64(more.s, 0);
  c.decided = sqlite3_column_int64(more.s, 1);
  c.seconds_sum = sqlite3_column_double(more.s, 2);
  c.mean_wait = sqlite3_column_double(more.s, 3);
  // The bucket columns start at index 4, in the order in which CountMore appended them; a change
  // to its leading columns must be made here too.
  for (size_t i = 0; i < std::size(kVerifyBuckets); i++)
    c.within.push_back(sqlite3_column_int64(more.s, 4 + static_cast<int>(i)));
  c.mean_seconds = c.decided ? c.seconds_sum / static_cast<double>(c.decided) : 0;
  return c;
}

std::optional<std::vector<RankEntry>> SqliteRecords::Ranking(bool verified_only) {
  std::lock_guard lock(mutex_);
  // A reference to the member, so the statement prepared on the first call is kept for later ones.
  // Both queries return the same five columns in the same order.
  sqlite3_stmt*& s = verified_only ? rank_verified_ : rank_all_;
  if (!s &&
      sqlite3_prepare_v3(db_, verified_only ? record_sql::kRankVerified : record_sql::kRankAll, -1,
                         SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
    sqlite3_finalize(s);
    s = nullptr;
    LogError(std::string("ranking with marks: ") + sqlite3_errmsg(db_));
    return std::nullopt;
  }
  std::vector<RankEntry> out;
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    RankEntry e{sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1), sqlite3_column_int64(s, 2),
                Column(s, 3)};
    e.verified = sqlite3_column_int64(s, 4) != 0;
    out.push_back(std::move(e));
  }
  // Reset at once: a statement left open would hold its read of the log.
  sqlite3_reset(s);
  // Any other end of the loop is an error, and a ranking cut short is dropped rather than passed
  // off as complete.
  if (rc != SQLITE_DONE) return std::nullopt;
  return out;
}

}  // namespace tts

namespace tts {

// Only the two PostgreSQL URL schemes at the very start select that store; any other target is
// taken as the path of an SQLite file, created if absent.
std::unique_ptr<RecordStore> RecordStore::Open(const std::string& target, std::string* error) {
  if (target.rfind("postgresql://", 0) == 0 || target.rfind("postgres://", 0) == 0)
    return OpenPostgresRecords(target, error);
  return OpenSqliteRecords(target, error);
}

namespace record_sql {

// Bucket counts are cumulative: a record judged in 0.3 seconds counts under every bound of 0.3 or
// more. SUM and AVG over no rows give NULL, hence the COALESCE around each. The first subquery
// counts pending rows on its own, untouched by the outer WHERE.
std::string CountMore() {
  std::string sql =
      "SELECT (SELECT COUNT(*) FROM run_records rr WHERE rr.state = 'pending' AND EXISTS (SELECT "
      "1 FROM runs r WHERE r.uid = rr.uid AND r.digest = rr.digest)), COUNT(*), "
      "COALESCE(SUM(seconds), 0), COALESCE(AVG(decided_at - received_at), 0)";
  for (double b : kVerifyBuckets)
    sql += ", COALESCE(SUM(CASE WHEN seconds <= " + std::to_string(b) + " THEN 1 ELSE 0 END), 0)";
  return sql + " FROM run_records WHERE state <> 'pending'";
}

// A state outside these four is ignored here, though CountMore still includes it among the
// decided.
void AddState(RecordCounts& c, const std::string& state, int64_t n) {
  if (state == "pending") c.pending = n;
  if (state == "verified") c.verified = n;
  if (state == "mismatch") c.mismatched = n;
  if (state == "unverifiable") c.unverifiable = n;
}

}  // namespace record_sql

std::string RecordMetricsText(const RecordCounts& c) {
  std::string out;
  char line[256];
  out +=
      "# HELP tumbleton_record_verdicts_total Runs' records played again, by verdict.\n"
      "# TYPE tumbleton_record_verdicts_total counter\n";
  for (auto [name, n] : {std::pair<const char*, int64_t>{"verified", c.verified},
                         {"mismatch", c.mismatched},
                         {"unverifiable", c.unverifiable}}) {
    std::snprintf(line, sizeof line, "tumbleton_record_verdicts_total{verdict=\"%s\"} %lld\n", name,
                  static_cast<long long>(n));
    out += line;
  }
  std::snprintf(line, sizeof line,
                "# HELP tumbleton_record_queue_length Records waiting for a verdict.\n"
                "# TYPE tumbleton_record_queue_length gauge\n"
                "tumbleton_record_queue_length %lld\n",
                static_cast<long long>(c.waiting));
  out += line;
  out +=
      "# HELP tumbleton_record_verification_seconds Time to play a record again and judge "
      "it.\n# TYPE tumbleton_record_verification_seconds histogram\n";
  // The counts are cumulative already, as the histogram format wants them, so they are printed
  // without adding up. The double bound also copes with counts that were never filled in.
  for (size_t i = 0; i < c.within.size() && i < std::size(kVerifyBuckets); i++) {
    std::snprintf(line, sizeof line,
                  "tumbleton_record_verification_seconds_bucket{le=\"%g\"} %lld\n",
                  kVerifyBuckets[i], static_cast<long long>(c.within[i]));
    out += line;
  }
  // The +Inf bucket has to equal the total count, so both print `decided`.
  std::snprintf(line, sizeof line,
                "tumbleton_record_verification_seconds_bucket{le=\"+Inf\"} %lld\n"
                "tumbleton_record_verification_seconds_sum %.6f\n"
                "tumbleton_record_verification_seconds_count %lld\n",
                static_cast<long long>(c.decided), c.seconds_sum,
                static_cast<long long>(c.decided));
  out += line;
  return out;
}

}  // namespace tts
