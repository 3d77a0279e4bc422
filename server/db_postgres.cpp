// PostgreSQL store: writer connections that commit saves, accounts and reports in groups,
// and reader connections for the rest, all with prepared statements. Several server
// processes may share one database; the ranking version row tells them when to rebuild.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <pqxx/pqxx>
#include <set>
#include <stdexcept>
#include <thread>
#include <variant>

#include "server/db.h"
#include "server/job_thread.h"
#include "server/log.h"
#include "server/rank_sql_postgres.h"
#include "server/store_writes.h"
#include "server/write_queue.h"

namespace tts {
namespace {

using writes::AccountRequest;
using writes::Clock;
using writes::Committed;
using writes::PendingWrite;
using writes::Seconds;
using writes::Written;

const char* const kMigrations[] = {
    // 1: accounts, runs, social links, reports, and the ranking version.
    R"(CREATE TABLE players (
         uid SERIAL PRIMARY KEY,
         device_key TEXT NOT NULL UNIQUE,
         ver TEXT NOT NULL,
         platform INTEGER NOT NULL,
         created_at TIMESTAMPTZ NOT NULL DEFAULT now(),
         best_score INTEGER NOT NULL DEFAULT 0,
         best_run BIGINT,
         far_m INTEGER NOT NULL DEFAULT 0,
         far_s INTEGER NOT NULL DEFAULT 0);
       CREATE INDEX players_rank ON players (best_score DESC, best_run) WHERE best_run IS NOT NULL;
       CREATE TABLE runs (
         id BIGSERIAL PRIMARY KEY,
         uid INTEGER NOT NULL REFERENCES players (uid),
         point INTEGER NOT NULL,
         score INTEGER NOT NULL,
         stage_m INTEGER NOT NULL,
         stage_s INTEGER NOT NULL,
         digest TEXT NOT NULL,
         received_at TIMESTAMPTZ NOT NULL DEFAULT now(),
         UNIQUE (uid, digest));
       CREATE TABLE social (
         uid INTEGER PRIMARY KEY REFERENCES players (uid),
         fb TEXT NOT NULL,
         fb_name TEXT NOT NULL,
         updated_at TIMESTAMPTZ NOT NULL DEFAULT now());
       CREATE INDEX social_fb ON social (fb);
       CREATE TABLE reports (
         id BIGSERIAL PRIMARY KEY,
         type INTEGER NOT NULL,
         user_id BIGINT NOT NULL,
         text TEXT NOT NULL,
         ver TEXT NOT NULL,
         address TEXT NOT NULL,
         received_at TIMESTAMPTZ NOT NULL DEFAULT now());
       CREATE TABLE rank_state (id INTEGER PRIMARY KEY CHECK (id = 1), version BIGINT NOT NULL);
       INSERT INTO rank_state VALUES (1, 0);)",
    // 2: the ranking version spread over several rows (the version is their sum), so that
    // commits which change the ranking at once do not queue for one row lock through each
    // other's fsync; and a batch of runs stored in one call, so that a group commit of runs
    // is one round trip (and, outside a transaction, its own durable commit). Per
    // document, in order: 0 stored, 1 already stored (or the same document earlier in the
    // batch), 2 unknown uid; and whether it may have changed the ranking (a new best above
    // the 99th place when the batch began).
    R"(ALTER TABLE rank_state DROP CONSTRAINT rank_state_id_check;
       INSERT INTO rank_state SELECT g, 0 FROM generate_series(2, 16) g;
       CREATE FUNCTION store_runs(d_uid int[], d_point int[], d_score int[], d_sm int[],
                                 d_ss int[], d_digest text[])
       RETURNS TABLE (doc_n bigint, doc_status int, doc_ranked boolean)
       LANGUAGE plpgsql AS $fn$
       BEGIN
         -- Locked in uid order before the main statement, whose snapshot then holds what
         -- every earlier holder of these rows committed.
         PERFORM 1 FROM players WHERE uid = ANY (d_uid) ORDER BY uid FOR UPDATE;
         RETURN QUERY
         WITH d AS (
           SELECT * FROM unnest(d_uid, d_point, d_score, d_sm, d_ss, d_digest) WITH ORDINALITY
             AS d(uid, point, score, sm, ss, digest, n)),
         k AS (SELECT d.* FROM d JOIN players p ON p.uid = d.uid),
         t AS (SELECT best_score FROM players WHERE best_run IS NOT NULL
               ORDER BY best_score DESC, best_run LIMIT 1 OFFSET 98),
         ins AS (
           INSERT INTO runs (uid, point, score, stage_m, stage_s, digest)
           SELECT uid, point, score, sm, ss, digest FROM k ORDER BY n
           ON CONFLICT (uid, digest) DO NOTHING RETURNING id, uid, digest),
         s AS (
           SELECT DISTINCT ON (k.uid, k.digest) k.n, k.uid, k.score, k.sm, k.ss, ins.id
           FROM k JOIN ins ON ins.uid = k.uid AND ins.digest = k.digest
           ORDER BY k.uid, k.digest, k.n),
         b AS (
           SELECT s.*, (p.best_run IS NULL OR s.score > p.best_score) AND
                       (s.score > max(s.score) OVER (PARTITION BY s.uid ORDER BY s.n
                          ROWS BETWEEN UNBOUNDED PRECEDING AND 1 PRECEDING)) IS NOT FALSE
                       AS better
           FROM s JOIN players p ON p.uid = s.uid),
         r AS (
           SELECT b.n, b.better AND (NOT EXISTS (SELECT 1 FROM t) OR
                                     b.score > (SELECT best_score FROM t)) AS ranked FROM b),
         v AS (
           SELECT uid, (array_agg(score ORDER BY n DESC) FILTER (WHERE better))[1] AS bs,
                  (array_agg(id ORDER BY n DESC) FILTER (WHERE better))[1] AS br,
                  max(ARRAY[sm, ss]) AS far
           FROM b GROUP BY uid),
         upd AS (
           UPDATE players p SET
             best_score = COALESCE(v.bs, p.best_score), best_run = COALESCE(v.br, p.best_run),
             far_m = CASE WHEN v.far > ARRAY[p.far_m, p.far_s] THEN v.far[1] ELSE p.far_m END,
             far_s = CASE WHEN v.far > ARRAY[p.far_m, p.far_s] THEN v.far[2] ELSE p.far_s END
           FROM v WHERE p.uid = v.uid AND (v.bs IS NOT NULL OR v.far > ARRAY[p.far_m, p.far_s])
           RETURNING 1),
         bump AS (
           UPDATE rank_state SET version = version + 1
           WHERE id = 1 + pg_backend_pid() % 16 AND EXISTS (SELECT 1 FROM r WHERE ranked)
           RETURNING 1)
         SELECT d.n, CASE WHEN k.n IS NULL THEN 2 WHEN r.n IS NULL THEN 1 ELSE 0 END,
                COALESCE(r.ranked, false)
         FROM d LEFT JOIN k ON k.n = d.n LEFT JOIN r ON r.n = d.n ORDER BY d.n;
       END
       $fn$;)",
    // 3: a row per backend that the store's sync connection writes: a commit that waits for
    // the log to reach the disk, and with it every commit made before it.
    R"(CREATE TABLE store_sync (backend INTEGER PRIMARY KEY, n BIGINT NOT NULL);)",
    // 4: each player's best and farthest stage in a narrow table of its own, with a row
    // once the player has a run, and no index but its key: a new best (most saves bring
    // one) rewrites a short row in place (room is left on its pages), where it rewrote
    // the account row with its three indexes. The ranking is read from `leaders`: every
    // player whose best is at or above the 99th best of that table is in it. Bests only
    // rise, and so does that 99th best, so a player below it stays below until a new best
    // of theirs is checked against it (against a threshold read earlier, and so no higher:
    // a stale read lets a player in needlessly, never keeps one out). Its rows at or
    // above the threshold hold the players' current bests; rows below it may be stale
    // and are never ranked. The writers of a player serialize on an advisory lock (key
    // 7470304, uid), which writes nothing to the log, where a row lock did; under it a
    // run's key is checked with a plain lookup rather than a speculative insert, and the
    // uid of a run is checked by store_runs instead of a foreign key whose check locked
    // the account row once more (accounts are never deleted).
    R"(CREATE TABLE bests (
         uid INTEGER PRIMARY KEY REFERENCES players (uid),
         best_score INTEGER NOT NULL,
         best_run BIGINT NOT NULL,
         far_m INTEGER NOT NULL,
         far_s INTEGER NOT NULL) WITH (fillfactor = 70);
       INSERT INTO bests SELECT uid, best_score, best_run, far_m, far_s FROM players
         WHERE best_run IS NOT NULL;
       CREATE TABLE leaders (
         uid INTEGER PRIMARY KEY,
         best_score INTEGER NOT NULL,
         best_run BIGINT NOT NULL);
       INSERT INTO leaders SELECT uid, best_score, best_run FROM bests
         WHERE best_score >= COALESCE((SELECT best_score FROM bests
                                       ORDER BY best_score DESC, best_run LIMIT 1 OFFSET 98),
                                      -2147483648);
       CREATE INDEX leaders_rank ON leaders (best_score DESC, best_run);
       DROP INDEX players_rank;
       ALTER TABLE players DROP COLUMN best_score, DROP COLUMN best_run, DROP COLUMN far_m,
         DROP COLUMN far_s;
       ALTER TABLE runs DROP CONSTRAINT IF EXISTS runs_uid_fkey;
       CREATE OR REPLACE FUNCTION store_runs(d_uid int[], d_point int[], d_score int[],
                                             d_sm int[], d_ss int[], d_digest text[])
       RETURNS TABLE (doc_n bigint, doc_status int, doc_ranked boolean)
       LANGUAGE plpgsql AS $fn$
       BEGIN
         -- In uid order, before the main statement, whose snapshot then holds what every
         -- earlier writer of these players committed.
         PERFORM pg_advisory_xact_lock(7470304, l.u)
         FROM (SELECT DISTINCT u FROM unnest(d_uid) u ORDER BY u) l;
         RETURN QUERY
         WITH d AS (
           SELECT * FROM unnest(d_uid, d_point, d_score, d_sm, d_ss, d_digest) WITH ORDINALITY
             AS d(uid, point, score, sm, ss, digest, n)),
         k AS (SELECT d.* FROM d WHERE EXISTS (SELECT 1 FROM players p WHERE p.uid = d.uid)),
         f AS (SELECT DISTINCT ON (k.uid, k.digest) k.* FROM k ORDER BY k.uid, k.digest, k.n),
         nw AS (
           SELECT f.* FROM f WHERE NOT EXISTS (
             SELECT 1 FROM runs r WHERE r.uid = f.uid AND r.digest = f.digest)),
         ins AS (
           INSERT INTO runs (uid, point, score, stage_m, stage_s, digest)
           SELECT uid, point, score, sm, ss, digest FROM nw ORDER BY n
           RETURNING id, uid, digest),
         s AS (
           SELECT nw.n, nw.uid, nw.score, nw.sm, nw.ss, ins.id
           FROM nw JOIN ins ON ins.uid = nw.uid AND ins.digest = nw.digest),
         t AS (
           SELECT best_score FROM leaders ORDER BY best_score DESC, best_run LIMIT 1 OFFSET 98),
         b AS (
           SELECT s.*, o.uid IS NOT NULL AS had,
                  (o.uid IS NULL OR s.score > o.best_score) AND
                  (s.score > max(s.score) OVER (PARTITION BY s.uid ORDER BY s.n
                     ROWS BETWEEN UNBOUNDED PRECEDING AND 1 PRECEDING)) IS NOT FALSE AS better
           FROM s LEFT JOIN bests o ON o.uid = s.uid),
         r AS (
           SELECT b.n, b.better AND (NOT EXISTS (SELECT 1 FROM t) OR
                                     b.score > (SELECT best_score FROM t)) AS ranked FROM b),
         v AS (
           SELECT uid, bool_or(had) AS had,
                  (array_agg(score ORDER BY n DESC) FILTER (WHERE better))[1] AS bs,
                  (array_agg(id ORDER BY n DESC) FILTER (WHERE better))[1] AS br,
                  max(ARRAY[sm, ss]) AS far
           FROM b GROUP BY uid),
         upd AS (
           UPDATE bests o SET
             best_score = COALESCE(v.bs, o.best_score), best_run = COALESCE(v.br, o.best_run),
             far_m = CASE WHEN v.far > ARRAY[o.far_m, o.far_s] THEN v.far[1] ELSE o.far_m END,
             far_s = CASE WHEN v.far > ARRAY[o.far_m, o.far_s] THEN v.far[2] ELSE o.far_s END
           FROM v WHERE o.uid = v.uid AND v.had AND
                        (v.bs IS NOT NULL OR v.far > ARRAY[o.far_m, o.far_s])
           RETURNING 1),
         add AS (
           INSERT INTO bests (uid, best_score, best_run, far_m, far_s)
           SELECT uid, bs, br, far[1], far[2] FROM v WHERE NOT v.had RETURNING 1),
         lead AS (
           INSERT INTO leaders (uid, best_score, best_run)
           SELECT uid, bs, br FROM v
           WHERE v.bs IS NOT NULL AND (NOT EXISTS (SELECT 1 FROM t) OR
                                       v.bs >= (SELECT best_score FROM t))
           ON CONFLICT (uid) DO UPDATE SET best_score = excluded.best_score,
                                           best_run = excluded.best_run
           RETURNING 1),
         bump AS (
           UPDATE rank_state SET version = version + 1
           WHERE id = 1 + pg_backend_pid() % 16 AND EXISTS (SELECT 1 FROM r WHERE ranked)
           RETURNING 1)
         SELECT d.n, CASE WHEN k.n IS NULL THEN 2 WHEN r.n IS NULL THEN 1 ELSE 0 END,
                COALESCE(r.ranked, false)
         FROM d LEFT JOIN k ON k.n = d.n LEFT JOIN r ON r.n = d.n ORDER BY d.n;
       END
       $fn$;)",
};

// Prepared statements, made on every connection.
const std::map<std::string, std::string> kStatements = {
    {"account_find", "SELECT uid FROM players WHERE device_key = $1"},
    {"account_make",
     "INSERT INTO players (device_key, ver, platform) VALUES ($1, $2, $3) "
     "ON CONFLICT (device_key) DO NOTHING RETURNING uid"},
    {"players_lock",
     "SELECT pg_advisory_xact_lock(7470304, l.u) FROM "
     "(SELECT DISTINCT u FROM unnest($1::int[]) u ORDER BY u) l"},
    {"store_runs",
     "SELECT doc_n, doc_status, doc_ranked FROM store_runs($1::int[], $2::int[], $3::int[], "
     "$4::int[], $5::int[], $6::text[])"},
    {"player_best",
     "SELECT b.best_score, b.best_run FROM players p LEFT JOIN bests b ON b.uid = p.uid "
     "WHERE p.uid = $1"},
    {"ahead_existing",
     "SELECT COUNT(*) FROM (SELECT 1 FROM leaders WHERE uid <> $1 AND "
     "(best_score > $2 OR (best_score = $2 AND best_run < $3)) LIMIT 99) t"},
    {"rank_bump",
     "UPDATE rank_state SET version = version + 1 WHERE id = 1 + pg_backend_pid() % 16"},
    {"rank_version", "SELECT sum(version)::bigint FROM rank_state"},
    {"social_old", "SELECT fb FROM social WHERE uid = $1"},
    {"social_upsert",
     "INSERT INTO social (uid, fb, fb_name) VALUES ($1, $2, $3) ON CONFLICT (uid) DO UPDATE SET "
     "fb = excluded.fb, fb_name = excluded.fb_name, updated_at = now()"},
    {"ranking", std::string("SELECT best_score, stage_m, stage_s, fb FROM ") + rank_sql::kTop +
                    " ORDER BY e.best_score DESC, e.best_run"},
    {"ranking_at",
     std::string("SELECT v.version, e.best_score, e.stage_m, e.stage_s, e.fb FROM ") +
         "(SELECT sum(version)::bigint AS version FROM rank_state) v LEFT JOIN LATERAL " +
         rank_sql::kTop + " ON true ORDER BY e.best_score DESC, e.best_run"},
    {"friends",
     "SELECT l.fb, COALESCE(b.best_score, 0), COALESCE(b.far_m, 0), COALESCE(b.far_s, 0) "
     "FROM social l LEFT JOIN bests b ON b.uid = l.uid WHERE l.fb = ANY ($1::text[])"},
    {"store_sync",
     "INSERT INTO store_sync VALUES (pg_backend_pid(), 1) ON CONFLICT (backend) DO UPDATE SET "
     "n = store_sync.n + 1"},
    {"reports_insert",
     "INSERT INTO reports (type, user_id, text, ver, address) SELECT * FROM unnest($1::int[], "
     "$2::bigint[], $3::text[], $4::text[], $5::text[])"},
};

// Array literals; they travel as bound parameters, so quoting here only has to satisfy
// the array parser.
std::string ArrayLiteral(const std::vector<std::string>& items) {
  std::string out = "{";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    out += '"';
    for (char c : items[i]) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  out += '}';
  return out;
}

std::string ArrayLiteral(const std::vector<int64_t>& items) {
  std::string out = "{";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    out += std::to_string(items[i]);
  }
  out += '}';
  return out;
}

std::string OneLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  for (char& c : text)
    if (c == '\n') c = ' ';
  return text;
}

class PostgresDb final : public Db {
 public:
  PostgresDb(std::string url, unsigned writers, unsigned readers, std::function<void()> on_error,
             const DbOptions& options)
      : url_(std::move(url)),
        on_error_(std::move(on_error)),
        on_commit_(options.on_commit),
        on_stage_(options.on_stage),
        writers_(writers),
        readers_(readers),
        queue_(writers, kShare) {
    for (size_t i = 0; i < readers_.size(); ++i) free_.push_back(i);
  }

  // Opens the first connection and brings the schema up to date.
  bool Start(std::string* error) {
    try {
      auto c = Connect();
      pqxx::work w(*c);
      w.exec("SELECT pg_advisory_xact_lock(7470301)");
      w.exec(
          "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, "
          "applied_at TIMESTAMPTZ NOT NULL DEFAULT now())");
      auto have = w.exec("SELECT COALESCE(MAX(version), 0) FROM schema_migrations")[0][0].as<int>();
      int known = static_cast<int>(std::size(kMigrations));
      if (have > known) {
        *error = "database schema version " + std::to_string(have) +
                 " is newer than this server (" + std::to_string(known) + ")";
        return false;
      }
      for (int v = have + 1; v <= known; ++v) {
        w.exec(kMigrations[v - 1]);
        w.exec("INSERT INTO schema_migrations (version) VALUES (" + std::to_string(v) + ")");
      }
      w.commit();
      Prepare(*c);
      readers_[0] = std::move(c);
      // Before any write: a batch is durable once a sync on this connection, open since
      // before the batch began, has committed.
      ConnectSync();
      return true;
    } catch (const std::exception& e) {
      *error = OneLine(e.what());
      return false;
    }
  }

  void StartThreads() {
    syncer_ = std::thread([this] { SyncLoop(); });
    for (size_t i = 0; i < writers_.size(); ++i)
      threads_.emplace_back([this, i] { WriterLoop(i); });
    reads_.emplace(static_cast<unsigned>(readers_.size()));
  }

  ~PostgresDb() override {
    queue_.Stop();
    if (reads_) reads_->Stop();
    for (auto& t : threads_) t.join();
    // The writers are done: the syncer makes their last batches durable and answers them.
    rounds_.Stop();
    if (syncer_.joinable()) syncer_.join();
    answers_.Stop();
  }

  void CreateAccount(const std::string& device, const std::string& ver, int64_t platform,
                     AccountDone done) override {
    Enqueue({AccountRequest{device, ver, platform}, [done = std::move(done)](const Written& w) {
               done(w.ok ? std::optional<int64_t>(w.uid) : std::nullopt);
             }});
  }
  void StorePlay(const PlayLog& log, StoreDone done) override {
    Enqueue({log, Outcome(std::move(done))});
  }
  void LinkSocial(const SocialLink& link, StoreDone done) override {
    Enqueue({link, Outcome(std::move(done))});
  }
  void StoreReport(const Report& report, OkDone done) override {
    Enqueue({report, [done = std::move(done)](const Written& w) { done(w.ok); }});
  }

  void Friends(const std::vector<std::string>& ids, FriendsDone done) override {
    Read([this, ids, done = std::move(done)] { done(FriendsNow(ids)); });
  }

  void Check(OkDone done) override {
    Read([this, done = std::move(done)] { done(RankVersion().has_value()); });
  }

  std::optional<std::vector<RankEntry>> Ranking() override {
    return OnReader<std::vector<RankEntry>>("ranking", [&](pqxx::connection& c) {
      pqxx::read_transaction w(c);
      std::vector<RankEntry> out;
      for (const auto& row : w.exec_prepared("ranking")) {
        out.push_back({row[0].as<int64_t>(), row[1].as<int64_t>(), row[2].as<int64_t>(),
                       row[3].as<std::string>()});
      }
      return out;
    });
  }

  // One statement, one snapshot, one round trip.
  std::optional<VersionedRanking> RankingAt() override {
    return OnReader<VersionedRanking>("ranking", [&](pqxx::connection& c) {
      pqxx::read_transaction w(c);
      VersionedRanking out;
      for (const auto& row : w.exec_prepared("ranking_at")) {
        out.version = row[0].as<int64_t>();
        if (row[1].is_null()) continue;  // no one ranked yet
        out.entries.push_back({row[1].as<int64_t>(), row[2].as<int64_t>(), row[3].as<int64_t>(),
                               row[4].as<std::string>()});
      }
      return out;
    });
  }

  std::optional<int64_t> RankVersion() override {
    return OnReader<int64_t>("rank version", [&](pqxx::connection& c) {
      pqxx::read_transaction w(c);
      return w.exec_prepared("rank_version").at(0).at(0).as<int64_t>();
    });
  }

 private:
  static std::function<void(const Written&)> Outcome(StoreDone done) {
    return [done = std::move(done)](const Written& w) {
      done(w.ok ? std::optional<StoreOutcome>(w.outcome) : std::nullopt);
    };
  }

  std::optional<std::vector<FriendEntry>> FriendsNow(const std::vector<std::string>& ids) {
    return OnReader<std::vector<FriendEntry>>("friends", [&](pqxx::connection& c) {
      pqxx::read_transaction w(c);
      std::map<std::string, FriendEntry> found;
      for (const auto& row : w.exec_prepared("friends", ArrayLiteral(ids))) {
        auto fb = row[0].as<std::string>();
        auto [it, fresh] = found.try_emplace(fb, FriendEntry{fb, 0, 0, 0});
        it->second.score = std::max(it->second.score, row[1].as<int64_t>());
        MergeStage(&it->second, row[2].as<int64_t>(), row[3].as<int64_t>());
      }
      std::vector<FriendEntry> out;
      for (const auto& id : ids) {
        if (auto it = found.find(id); it != found.end()) out.push_back(it->second);
      }
      return out;
    });
  }

  // --- group commit ---------------------------------------------------------------------

  void Enqueue(PendingWrite w) { queue_.Push(std::move(w)); }

  // Each writer takes what queued up while the others wrote (its share of a burst, none
  // of the players another writer holds), writes it with an asynchronous commit (its locks go at
  // once, not after the disk) and hands it to the syncer, which answers it once a later commit has
  // reached the disk. So the writers go on with the next batches while the log is written.
  void WriterLoop(size_t slot) {
    for (;;) {
      Committed done;
      done.batch = queue_.Take(slot, kMaxBatch);
      if (done.batch.empty()) return;  // stopping, and nothing left to write
      done.started = Clock::now();
      if (on_stage_)
        for (const auto& w : done.batch)
          on_stage_(StoreStage::kQueue, Seconds(w.queued, done.started), 1);
      done.results.resize(done.batch.size());
      if (!WriteBatch(slot, done.batch, &done.results) && done.batch.size() > 1) {
        // One document may be at fault: each alone, so that it fails alone.
        for (size_t i = 0; i < done.batch.size(); ++i) {
          std::vector<Written> one(1);
          WriteBatch(slot, {done.batch[i]}, &one);
          done.results[i] = one[0];
        }
      }
      // Committed (asynchronously): its player locks are gone.
      queue_.Done(slot);
      done.written = Clock::now();
      if (on_stage_)
        on_stage_(StoreStage::kWrite, Seconds(done.started, done.written), done.batch.size());
      rounds_.Add(std::move(done));
    }
  }

  // One commit that waits for the disk makes every batch written before it durable. A
  // batch that began before the sync connection was (re)opened may have been committed
  // by a PostgreSQL that has since crashed: it is written again (every write is safe to
  // repeat) and answered after a later sync.
  void SyncLoop() {
    for (;;) {
      std::vector<Committed> round = rounds_.Take();
      if (round.empty()) return;
      bool durable = Sync();
      auto synced = Clock::now();
      std::vector<PendingWrite> again;
      for (auto& c : round) {
        if (on_stage_) on_stage_(StoreStage::kCommit, Seconds(c.written, synced), c.batch.size());
        if (!durable) {
          for (auto& r : c.results) r = Written{};
        } else if (c.started <= sync_opened_) {
          for (size_t i = 0; i < c.batch.size(); ++i) {
            if (c.results[i].ok && !c.batch[i].earlier) c.batch[i].earlier = c.results[i];
            again.push_back(std::move(c.batch[i]));
          }
          c.batch.clear();
          c.results.clear();
        }
        for (size_t i = 0; i < c.batch.size(); ++i) {
          // Written again and found stored: the first write's answer stands.
          auto& r = c.results[i];
          const auto& first = c.batch[i].earlier;
          if (first && r.ok && r.outcome.status == StoreStatus::kDuplicate) r = *first;
        }
      }
      if (!again.empty()) Requeue(std::move(again));
      writes::AnswerOn(answers_, std::move(round), synced, on_stage_);
    }
  }
  // Back to the front of the queue; once the writers are stopping, answered as faults.
  void Requeue(std::vector<PendingWrite> writes) {
    for (auto& w : queue_.PushFront(std::move(writes))) w.done(Written{});
  }

  // A lost sync connection is opened again and tried once more: the batches of the round
  // then began before it and are written again.
  bool Sync() {
    for (int attempt = 0; attempt < 2; ++attempt) {
      try {
        if (!sync_ || !sync_->is_open()) ConnectSync();
        pqxx::nontransaction w(*sync_);
        w.exec_prepared("store_sync");
        return true;
      } catch (const pqxx::broken_connection& e) {
        sync_.reset();
        if (attempt == 1) LogFailure("sync", e.what());
      } catch (const std::exception& e) {
        sync_.reset();
        LogFailure("sync", e.what());
        break;
      }
    }
    return false;
  }

  void ConnectSync() {
    sync_.reset();
    auto c = Connect();
    // Whatever the server's default, this commit waits for the disk.
    pqxx::nontransaction(*c).exec(
        "SET synchronous_commit = on; SET application_name = 'tumbleton-sync'");
    c->prepare("store_sync", kStatements.at("store_sync"));
    sync_ = std::move(c);
    sync_opened_ = Clock::now();
  }

  // False when the batch failed; a lost connection is opened again and tried once more
  // (every write is safe to repeat: runs are deduplicated by key, accounts by device).
  bool WriteBatch(size_t slot, const std::vector<PendingWrite>& batch,
                  std::vector<Written>* results) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      try {
        auto& c = writers_[slot];
        if (!c || !c->is_open()) {
          c = Connect();
          Prepare(*c);
          // Durable only through the syncer's commit; this one need not wait for the disk.
          // The writers' statements are planned once: a batch's plan does not depend on
          // its size, and planning each call cost about as much as running it.
          pqxx::nontransaction(*c).exec(
              "SET synchronous_commit = off; SET plan_cache_mode = force_generic_plan");
        }
        for (auto& r : *results) r = Written{};
        WriteAll(*c, batch, results);
        return true;
      } catch (const pqxx::broken_connection& e) {
        writers_[slot].reset();
        if (attempt == 1) LogFailure("batch", e.what());
      } catch (const std::exception& e) {
        if (batch.size() == 1) LogFailure("write", e.what());
        break;
      }
    }
    for (auto& r : *results) r = Written{};
    return false;
  }

  void WriteAll(pqxx::connection& c, const std::vector<PendingWrite>& batch,
                std::vector<Written>* results) {
    std::vector<size_t> accounts, plays, links, reports;
    for (size_t i = 0; i < batch.size(); ++i) {
      switch (batch[i].doc.index()) {
        case 0:
          plays.push_back(i);
          break;
        case 1:
          links.push_back(i);
          break;
        case 2:
          accounts.push_back(i);
          break;
        default:
          reports.push_back(i);
          break;
      }
    }
    if (plays.size() == batch.size()) {
      // Runs only, the common batch: one call outside a transaction is its own commit.
      pqxx::nontransaction w(c);
      StoreRuns(w, batch, plays, results);
      if (on_commit_) on_commit_(batch.size());
      return;
    }
    pqxx::work w(c);
    // Accounts first, in device-key order (the other lock order every batch keeps).
    std::sort(accounts.begin(), accounts.end(), [&](size_t a, size_t b) {
      return std::get<AccountRequest>(batch[a].doc).device <
             std::get<AccountRequest>(batch[b].doc).device;
    });
    for (size_t i : accounts) {
      const auto& a = std::get<AccountRequest>(batch[i].doc);
      auto r = w.exec_prepared("account_find", a.device);
      if (r.empty()) r = w.exec_prepared("account_make", a.device, a.ver, a.platform);
      // A concurrent request made it first; its row is visible now that it committed.
      if (r.empty()) r = w.exec_prepared("account_find", a.device);
      (*results)[i].uid = r.at(0).at(0).as<int64_t>();
      (*results)[i].ok = true;
    }
    if (!links.empty()) {
      // Every player of the batch locked at once, in uid order, so that concurrent
      // batches (of this process or another) never wait on each other in a circle.
      std::set<int64_t> uid_set;
      for (size_t i : plays) uid_set.insert(std::get<PlayLog>(batch[i].doc).uid);
      for (size_t i : links) uid_set.insert(std::get<SocialLink>(batch[i].doc).uid);
      w.exec_prepared("players_lock",
                      ArrayLiteral(std::vector<int64_t>(uid_set.begin(), uid_set.end())));
    }
    if (!plays.empty()) StoreRuns(w, batch, plays, results);
    bool rank_changed = false;
    for (size_t i : links)
      rank_changed =
          StoreLink(w, std::get<SocialLink>(batch[i].doc), &(*results)[i]) || rank_changed;
    if (!reports.empty()) {
      std::vector<int64_t> type, user;
      std::vector<std::string> text, ver, address;
      for (size_t i : reports) {
        const auto& r = std::get<Report>(batch[i].doc);
        type.push_back(r.type);
        user.push_back(r.user_id);
        text.push_back(r.text);
        ver.push_back(r.ver);
        address.push_back(r.address);
      }
      w.exec_prepared("reports_insert", ArrayLiteral(type), ArrayLiteral(user), ArrayLiteral(text),
                      ArrayLiteral(ver), ArrayLiteral(address));
      for (size_t i : reports) (*results)[i].ok = true;
    }
    if (rank_changed) w.exec_prepared("rank_bump");
    w.commit();
    if (on_commit_) on_commit_(batch.size());
  }

  // The runs of the batch in one call of store_runs (players locked, runs inserted, bests
  // and progress written, the ranking version moved on when it may have changed).
  void StoreRuns(pqxx::transaction_base& w, const std::vector<PendingWrite>& batch,
                 const std::vector<size_t>& plays, std::vector<Written>* results) {
    std::vector<int64_t> uid, point, score, stage_m, stage_s;
    std::vector<std::string> digest;
    for (size_t i : plays) {
      const auto& log = std::get<PlayLog>(batch[i].doc);
      uid.push_back(log.uid);
      point.push_back(log.point);
      score.push_back(log.score);
      stage_m.push_back(log.stage_m);
      stage_s.push_back(log.stage_s);
      digest.push_back(log.m);
    }
    auto rows =
        w.exec_prepared("store_runs", ArrayLiteral(uid), ArrayLiteral(point), ArrayLiteral(score),
                        ArrayLiteral(stage_m), ArrayLiteral(stage_s), ArrayLiteral(digest));
    if (rows.size() != plays.size()) throw std::runtime_error("store_runs answered short");
    for (const auto& row : rows) {
      auto n = row[0].as<size_t>();
      if (n < 1 || n > plays.size()) throw std::runtime_error("store_runs answered out of range");
      Written& r = (*results)[plays[n - 1]];
      static constexpr StoreStatus kStatus[] = {StoreStatus::kStored, StoreStatus::kDuplicate,
                                                StoreStatus::kUnknownUid};
      int status = row[1].as<int>();
      if (status < 0 || status > 2) throw std::runtime_error("store_runs answered a bad status");
      r.ok = true;
      r.outcome = {kStatus[status], row[2].as<bool>()};
    }
  }

  // A social link; true when it may have changed the ranking. The player is locked.
  bool StoreLink(pqxx::work& w, const SocialLink& link, Written* r) {
    r->ok = true;
    auto p = w.exec_prepared("player_best", link.uid);
    if (p.empty()) {
      r->outcome = {StoreStatus::kUnknownUid, false};
      return false;
    }
    auto old = w.exec_prepared("social_old", link.uid);
    w.exec_prepared("social_upsert", link.uid, link.fb, link.fb_name);
    bool changed = old.empty() || old[0][0].as<std::string>() != link.fb;
    if (changed && !p[0][1].is_null()) {
      r->outcome.rank_changed = w.exec_prepared("ahead_existing", link.uid, p[0][0].as<int64_t>(),
                                                p[0][1].as<int64_t>())[0][0]
                                    .as<int64_t>() < kRankSize;
    }
    return r->outcome.rank_changed;
  }

  // --- readers ----------------------------------------------------------------------------

  // On one of the reader threads, each with a connection of the pool.
  void Read(std::function<void()> job) { reads_->Post(std::move(job)); }

  std::unique_ptr<pqxx::connection> Connect() { return std::make_unique<pqxx::connection>(url_); }

  static void Prepare(pqxx::connection& c) {
    for (const auto& [name, sql] : kStatements) c.prepare(name, sql);
  }

  // Runs `f` on a reader connection. A broken connection is replaced and `f` tried once
  // more.
  template <class R, class F>
  std::optional<R> OnReader(const char* what, F&& f) {
    size_t slot = Acquire();
    std::optional<R> result;
    for (int attempt = 0; attempt < 2 && !result; ++attempt) {
      try {
        if (!readers_[slot] || !readers_[slot]->is_open()) {
          readers_[slot] = Connect();
          Prepare(*readers_[slot]);
        }
        result = f(*readers_[slot]);
      } catch (const pqxx::broken_connection& e) {
        readers_[slot].reset();
        if (attempt == 1) LogFailure(what, e.what());
      } catch (const std::exception& e) {
        LogFailure(what, e.what());
        break;
      }
    }
    Release(slot);
    return result;
  }

  void LogFailure(const char* what, const char* text) {
    LogError(std::string("postgresql ") + what + " failed: " + OneLine(text));
    if (on_error_) on_error_();
  }

  size_t Acquire() {
    std::unique_lock lock(pool_mutex_);
    ready_.wait(lock, [&] { return !free_.empty(); });
    size_t slot = free_.back();
    free_.pop_back();
    return slot;
  }

  void Release(size_t slot) {
    {
      std::lock_guard lock(pool_mutex_);
      free_.push_back(slot);
    }
    ready_.notify_one();
  }

  static constexpr size_t kMaxBatch = 512;
  // What a writer takes at most, or its even part of a deeper queue. Answers go out in
  // rounds, so the next writes arrive in bursts; a burst split between the writers is
  // written in about half the time (at 256 connections 1.1-1.2x the saves of writers that
  // each took the whole queue, one writing a burst of 100-200, the other the few after it).
  static constexpr size_t kShare = 64;
  std::string url_;
  std::function<void()> on_error_;
  std::function<void(size_t)> on_commit_;
  std::function<void(StoreStage, double, size_t)> on_stage_;
  std::vector<std::unique_ptr<pqxx::connection>> writers_;  // one per writer thread
  std::vector<std::unique_ptr<pqxx::connection>> readers_;
  std::mutex pool_mutex_;
  std::condition_variable ready_;
  std::vector<size_t> free_;
  writes::WriteQueue queue_;
  std::optional<JobThread> reads_;    // once started: one thread per reader connection
  std::vector<std::thread> threads_;  // the writers
  // Batches committed and waiting for the syncer, and the thread that answers them.
  writes::SyncRounds rounds_;
  std::unique_ptr<pqxx::connection> sync_;  // syncer thread only, once started
  Clock::time_point sync_opened_;
  std::thread syncer_;
  JobThread answers_;
};

}  // namespace

std::vector<std::string> PostgresSchemaSteps() {
  return {std::begin(kMigrations), std::end(kMigrations)};
}

unsigned DefaultPoolSize(unsigned io_threads) {
  return kWriters + 1 + std::max(2u, io_threads);
}

std::unique_ptr<Db> OpenPostgres(const std::string& url, const DbOptions& options,
                                 std::function<void()> on_error, std::string* error) {
  // A pool given by the operator: one connection syncs, the rest are split in half
  // between writers and readers.
  unsigned pool =
      options.pool_size ? std::max(3u, options.pool_size) : DefaultPoolSize(options.io_threads);
  unsigned writers = options.pool_size ? (pool - 1) / 2 : kWriters;
  unsigned readers = pool - 1 - writers;
  auto db = std::make_unique<PostgresDb>(url, writers, readers, std::move(on_error), options);
  std::string why;
  if (!db->Start(&why)) {
    *error = "cannot open database " + RedactTarget(url) + ": " + why;
    return nullptr;
  }
  db->StartThreads();
  return db;
}

}  // namespace tts
