// Runs' records on PostgreSQL: a queue that verifiers on several machines share. The claim
// takes the oldest free record with FOR UPDATE SKIP LOCKED, so two workers never take the
// same one; leases run on the database's clock, so machines' clocks need not agree; the
// claim's attempt number names it, so only the latest claim writes a verdict.
#include <mutex>
#include <pqxx/pqxx>
#include <string>

#include "server/log.h"
#include "server/rank_sql_postgres.h"
#include "server/record_sql.h"
#include "server/record_store.h"

namespace tts {
namespace {

// clock_timestamp() moves on within a transaction, where now() would stay at its start. The cast
// makes it a double, like the time columns and the lease it is compared with.
constexpr const char* kNow = "extract(epoch FROM clock_timestamp())::float8";

// An existing table is left as it is, so a column added here does not reach a database that
// already has one. Add's ON CONFLICT needs the UNIQUE pair. The partial index holds pending rows
// alone, in id order, so a claim need not walk past decided ones.
const std::string kSchema =
    std::string(
        "CREATE TABLE IF NOT EXISTS run_records ("
        " id BIGSERIAL PRIMARY KEY,"
        " uid INTEGER NOT NULL,"
        " digest TEXT NOT NULL,"
        " body BYTEA NOT NULL,"
        " received_at DOUBLE PRECISION NOT NULL DEFAULT ") +
    kNow +
    ","
    " state TEXT NOT NULL DEFAULT 'pending',"
    " reason TEXT NOT NULL DEFAULT '',"
    " claimed_at DOUBLE PRECISION,"
    " attempts INTEGER NOT NULL DEFAULT 0,"
    " decided_at DOUBLE PRECISION,"
    " seconds DOUBLE PRECISION,"
    " UNIQUE (uid, digest));"
    "CREATE INDEX IF NOT EXISTS run_records_pending ON run_records (id) WHERE state = 'pending';";

// The state stays 'pending' while a worker holds the record; only claimed_at and attempts show the
// claim. With a lease of 60, a record claimed at 1000 is free again once the clock passes 1060.
// The EXISTS keeps back a record whose run is not stored yet. RETURNING gives the raised attempts,
// which the verdict must match.
const std::string kClaim =
    std::string("UPDATE run_records SET claimed_at = ") + kNow +
    ", attempts = attempts + 1 WHERE id = (SELECT rr.id FROM run_records rr WHERE rr.state = "
    "'pending' AND (rr.claimed_at IS NULL OR rr.claimed_at < " +
    kNow +
    " - $1) AND EXISTS (SELECT 1 FROM runs r WHERE r.uid = rr.uid AND r.digest = rr.digest) "
    "ORDER BY rr.id LIMIT 1 FOR UPDATE SKIP LOCKED) "
    "RETURNING id, uid, digest, body, attempts, claimed_at";

// If worker A claims with attempts 1, its lease runs out and B claims with 2, A's update matches
// no row and B's does. A late verdict still counts while nobody else has claimed the record. The
// state test keeps a decided record from being decided again.
const std::string kVerdict =
    std::string("UPDATE run_records SET state = $2, reason = $3, decided_at = ") + kNow +
    ", seconds = $4 WHERE id = $1 AND state = 'pending' AND attempts = $5";

// Trailing newlines go first so that they don't turn into spaces: "a\nb\n" becomes "a b".
std::string OneLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  for (char& c : text)
    if (c == '\n') c = ' ';
  return text;
}

// Each player's best run (ties by the earlier run), verified mark alongside, read from
// the table of the players who may be ranked.
const std::string kRankAll =
    std::string(
        "SELECT e.best_score, e.stage_m, e.stage_s, e.fb, CASE WHEN EXISTS (SELECT 1 "
        "FROM run_records v WHERE v.uid = e.uid AND v.digest = e.digest AND v.state = "
        "'verified') THEN 1 ELSE 0 END FROM ") +
    rank_sql::kTop + " ORDER BY e.best_score DESC, e.best_run";

class PostgresRecords final : public RecordStore {
 public:
  explicit PostgresRecords(std::string url) : url_(std::move(url)) {}

  // Connects directly, not through Run: a failure here is handed to the caller in `error` instead
  // of being logged and tried again.
  bool Start(std::string* error) {
    try {
      conn_ = std::make_unique<pqxx::connection>(url_);
      pqxx::work w(*conn_);
      // Servers and workers starting together make the table once.
      w.exec("SELECT pg_advisory_xact_lock(7470302)");
      // Even with IF NOT EXISTS, two sessions creating the same table at once can collide. The
      // lock belongs to the transaction, so its end frees it, failed or not.
      w.exec(kSchema);
      w.commit();
      return true;
    } catch (const std::exception& e) {
      *error = "run records table: " + OneLine(e.what());
      return false;
    }
  }

  // A repeated (uid, digest) leaves the first body in place and touches no row, which is how
  // kDuplicate is told from kAdded.
  AddResult Add(int64_t uid, const std::string& digest, const std::string& body) override {
    auto r = Run<AddResult>("run record insert", [&](pqxx::connection& c) {
      pqxx::work w(c);
      auto res = w.exec_params(
          "INSERT INTO run_records (uid, digest, body) VALUES ($1, $2, $3) "
          "ON CONFLICT (uid, digest) DO NOTHING",
          uid, digest, pqxx::binarystring(body));
      w.commit();
      return res.affected_rows() ? AddResult::kAdded : AddResult::kDuplicate;
    });
    return r.value_or(AddResult::kFailed);
  }

  // Two layers of optional: the outer one is empty when the database failed, the inner one when no
  // record is free.
  std::optional<ClaimedRecord> Claim(double lease_s) override {
    auto r = Run<std::optional<ClaimedRecord>>("run record claim", [&](pqxx::connection& c) {
      pqxx::work w(c);
      auto rows = w.exec_params(kClaim, lease_s);
      if (rows.empty()) return std::optional<ClaimedRecord>();
      ClaimedRecord claim;
      const auto& row = rows[0];
      claim.id = row[0].as<int64_t>();
      claim.uid = row[1].as<int64_t>();
      claim.digest = row[2].as<std::string>();
      claim.body = pqxx::binarystring(row[3]).str();
      claim.attempts = row[4].as<int64_t>();
      claim.claimed_at = row[5].as<double>();
      // Read before the commit, so if this query throws, the claim is rolled back with it and the
      // attempt is not used up.
      auto run = w.exec_params(
          "SELECT point, score, stage_m, stage_s FROM runs WHERE uid = $1 AND digest = $2",
          claim.uid, claim.digest);
      w.commit();
      if (run.empty()) return std::optional<ClaimedRecord>();
      claim.log.uid = claim.uid;
      claim.log.point = run[0][0].as<int64_t>();
      claim.log.score = run[0][1].as<int64_t>();
      claim.log.stage_m = run[0][2].as<int64_t>();
      claim.log.stage_s = run[0][3].as<int64_t>();
      claim.log.m = claim.digest;
      return std::optional<ClaimedRecord>(std::move(claim));
    });
    // The caller sees no difference between a failure, which Run has logged, and an empty queue.
    return r ? std::move(*r) : std::nullopt;
  }

  bool Verdict(const ClaimedRecord& claim, const std::string& state, const std::string& reason,
               double seconds) override {
    auto r = Run<bool>("run record verdict", [&](pqxx::connection& c) {
      pqxx::work w(c);
      auto res = w.exec_params(kVerdict, claim.id, state, reason, seconds, claim.attempts);
      // Zero rows means the claim was lost or the record is decided. Leaving without a commit
      // rolls back, and nothing had changed.
      if (res.affected_rows() != 1) return false;
      // A new mark changes rank.txt: the servers poll this version.
      if (state == "verified") w.exec("UPDATE rank_state SET version = version + 1 WHERE id = 1");
      // Mark and version are committed together, so a server that sees the new version also finds
      // the mark.
      w.commit();
      return true;
    });
    return r.value_or(false);
  }

  std::optional<RecordCounts> Counts() override {
    return Run<RecordCounts>("run record counts", [&](pqxx::connection& c) {
      pqxx::read_transaction w(c);
      RecordCounts counts;
      for (const auto& row : w.exec(record_sql::kCountStates))
        record_sql::AddState(counts, row[0].as<std::string>(), row[1].as<int64_t>());
      auto more = w.exec(record_sql::CountMore())[0];
      counts.waiting = more[0].as<int64_t>();
      counts.decided = more[1].as<int64_t>();
      counts.seconds_sum = more[2].as<double>();
      counts.mean_wait = more[3].as<double>();
      // Columns 0 to 3 are the totals above; column 4 + i belongs to kVerifyBuckets[i], so 4 is
      // the 0.25 s bound and 12 the 120 s one. CountMore() must select them in that order.
      for (size_t i = 0; i < std::size(kVerifyBuckets); i++)
        counts.within.push_back(more[static_cast<int>(4 + i)].as<int64_t>());
      counts.mean_seconds =
          counts.decided ? counts.seconds_sum / static_cast<double>(counts.decided) : 0;
      return counts;
    });
  }

  // Both statements must give the same five columns: three integers, the fb text and the mark as a
  // number.
  std::optional<std::vector<RankEntry>> Ranking(bool verified_only) override {
    return Run<std::vector<RankEntry>>("ranking with marks", [&](pqxx::connection& c) {
      if (!rank_prepared_) {
        // Saved plans: a rebuild that a save waits for spends no time planning.
        c.prepare("rank_all", kRankAll);
        c.prepare("rank_verified", record_sql::kRankVerified);
        rank_prepared_ = true;
      }
      pqxx::read_transaction w(c);
      std::vector<RankEntry> out;
      for (const auto& row : w.exec_prepared(verified_only ? "rank_verified" : "rank_all")) {
        RankEntry e{row[0].as<int64_t>(), row[1].as<int64_t>(), row[2].as<int64_t>(),
                    row[3].as<std::string>()};
        e.verified = row[4].as<int64_t>() != 0;
        out.push_back(std::move(e));
      }
      return out;
    });
  }

 private:
  // Runs `f` on the connection; a broken connection is opened again and `f` tried once
  // more. A failure logs one line and answers nullopt.
  template <class R, class F>
  std::optional<R> Run(const char* what, F&& f) {
    // Held through reconnecting and all of `f`, because a pqxx connection must not be used by two
    // threads at once. Calls on this store therefore run one after another.
    std::lock_guard lock(mutex_);
    for (int attempt = 0;; ++attempt) {
      try {
        if (!conn_ || !conn_->is_open()) {
          conn_ = std::make_unique<pqxx::connection>(url_);
          // Prepared statements live in the session, so a new connection knows none of them.
          rank_prepared_ = false;
        }
        return f(*conn_);
      } catch (const pqxx::broken_connection& e) {
        // Dropped after the second failure too, so the next call begins with a fresh connection.
        // `f` may run twice and must therefore open its own transaction and keep nothing from the
        // first try.
        conn_.reset();
        if (attempt == 0) continue;
        LogError(std::string(what) + ": " + OneLine(e.what()));
      } catch (const std::exception& e) {
        // Other errors, such as a failed statement, are not tried again; the connection is kept,
        // and the transaction was rolled back as the exception left `f`.
        LogError(std::string(what) + ": " + OneLine(e.what()));
      }
      return std::nullopt;
    }
  }

  std::string url_;
  std::mutex mutex_;
  std::unique_ptr<pqxx::connection> conn_;
  bool rank_prepared_ = false;  // the ranking statements are known to conn_
};

}  // namespace

// On failure the half-opened store is destroyed here and `error` holds the reason.
std::unique_ptr<RecordStore> OpenPostgresRecords(const std::string& url, std::string* error) {
  auto store = std::make_unique<PostgresRecords>(url);
  if (!store->Start(error)) return nullptr;
  return store;
}

}  // namespace tts
