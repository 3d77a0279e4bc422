// PostgreSQL store: a pool of connections with prepared statements. Several server
// processes may share one database; the ranking version row tells them when to rebuild.
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <pqxx/pqxx>
#include <thread>

#include "server/db.h"
#include "server/log.h"

namespace tts {
namespace {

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
};

// Prepared statements, made on every connection.
const std::map<std::string, std::string> kStatements = {
    {"account_find", "SELECT uid FROM players WHERE device_key = $1"},
    {"account_make",
     "INSERT INTO players (device_key, ver, platform) VALUES ($1, $2, $3) "
     "ON CONFLICT (device_key) DO NOTHING RETURNING uid"},
    {"player_lock",
     "SELECT best_score, best_run, far_m, far_s FROM players WHERE uid = $1 FOR UPDATE"},
    {"run_insert",
     "INSERT INTO runs (uid, point, score, stage_m, stage_s, digest) VALUES ($1, $2, $3, $4, $5, "
     "$6) ON CONFLICT (uid, digest) DO NOTHING RETURNING id"},
    {"best_update", "UPDATE players SET best_score = $2, best_run = $3 WHERE uid = $1"},
    {"far_update", "UPDATE players SET far_m = $2, far_s = $3 WHERE uid = $1"},
    {"ahead_new",
     "SELECT COUNT(*) FROM (SELECT 1 FROM players WHERE best_run IS NOT NULL AND best_score >= $2 "
     "AND uid <> $1 ORDER BY best_score DESC LIMIT 99) t"},
    {"ahead_existing",
     "SELECT COUNT(*) FROM (SELECT 1 FROM players WHERE best_run IS NOT NULL AND uid <> $1 AND "
     "(best_score > $2 OR (best_score = $2 AND best_run < $3)) LIMIT 99) t"},
    {"rank_bump", "UPDATE rank_state SET version = version + 1"},
    {"rank_version", "SELECT version FROM rank_state WHERE id = 1"},
    {"social_old", "SELECT fb FROM social WHERE uid = $1"},
    {"social_upsert",
     "INSERT INTO social (uid, fb, fb_name) VALUES ($1, $2, $3) ON CONFLICT (uid) DO UPDATE SET "
     "fb = excluded.fb, fb_name = excluded.fb_name, updated_at = now()"},
    {"ranking",
     "SELECT p.best_score, r.stage_m, r.stage_s, COALESCE(l.fb, '') FROM players p "
     "JOIN runs r ON r.id = p.best_run LEFT JOIN social l ON l.uid = p.uid "
     "WHERE p.best_run IS NOT NULL ORDER BY p.best_score DESC, p.best_run LIMIT 99"},
    {"friends",
     "SELECT l.fb, p.best_score, p.far_m, p.far_s FROM social l JOIN players p ON p.uid = l.uid "
     "WHERE l.fb = ANY ($1::text[])"},
    {"report_insert",
     "INSERT INTO reports (type, user_id, text, ver, address) VALUES ($1, $2, $3, $4, $5)"},
};

// A text[] literal; it travels as a bound parameter, so quoting here only has to satisfy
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

class PostgresDb final : public Db {
 public:
  PostgresDb(std::string url, unsigned size, std::function<void()> on_error)
      : url_(std::move(url)), on_error_(std::move(on_error)), pool_(size) {
    for (size_t i = 0; i < pool_.size(); ++i) free_.push_back(i);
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
      pool_[0] = std::move(c);
      return true;
    } catch (const std::exception& e) {
      *error = OneLine(e.what());
      return false;
    }
  }

  std::optional<int64_t> CreateAccount(const std::string& device, const std::string& ver,
                                       int64_t platform) override {
    return Run<int64_t>("account", [&](pqxx::connection& c) -> int64_t {
      pqxx::work w(c);
      auto r = w.exec_prepared("account_find", device);
      if (r.empty()) r = w.exec_prepared("account_make", device, ver, platform);
      // A concurrent request made it first; its row is visible now that it committed.
      if (r.empty()) r = w.exec_prepared("account_find", device);
      int64_t uid = r.at(0).at(0).as<int64_t>();
      w.commit();
      return uid;
    });
  }

  // Saves go to a queue served by one worker per pooled connection, first come first
  // served: the I/O threads never wait on a commit, and waiting saves keep their order.
  void StorePlay(const PlayLog& log, StoreDone done) override {
    Submit([this, log, done = std::move(done)] { done(StorePlayNow(log)); });
  }
  void LinkSocial(const SocialLink& link, StoreDone done) override {
    Submit([this, link, done = std::move(done)] { done(LinkSocialNow(link)); });
  }

  // Leaves a few connections for the quick requests the I/O threads make themselves.
  void StartWorkers() {
    size_t n = pool_.size() > kIoReserve ? pool_.size() - kIoReserve : 1;
    for (size_t i = 0; i < n; ++i) workers_.emplace_back([this] { Work(); });
  }

  ~PostgresDb() override {
    {
      std::lock_guard lock(jobs_mutex_);
      stop_ = true;
    }
    jobs_cv_.notify_all();
    for (auto& t : workers_) t.join();
  }

 private:
  std::optional<StoreOutcome> StorePlayNow(const PlayLog& log) {
    return Run<StoreOutcome>("run", [&](pqxx::connection& c) {
      pqxx::work w(c);
      auto p = w.exec_prepared("player_lock", log.uid);
      if (p.empty()) return StoreOutcome{StoreStatus::kUnknownUid, false};
      auto ins = w.exec_prepared("run_insert", log.uid, log.point, log.score, log.stage_m,
                                 log.stage_s, log.m);
      if (ins.empty()) return StoreOutcome{StoreStatus::kDuplicate, false};
      int64_t run = ins[0][0].as<int64_t>();
      StoreOutcome out;
      bool better = p[0][1].is_null() || log.score > p[0][0].as<int64_t>();
      int64_t far_m = p[0][2].as<int64_t>(), far_s = p[0][3].as<int64_t>();
      if (better) {
        w.exec_prepared("best_update", log.uid, log.score, run);
        out.rank_changed =
            w.exec_prepared("ahead_new", log.uid, log.score)[0][0].as<int64_t>() < kRankSize;
      }
      if (log.stage_m > far_m || (log.stage_m == far_m && log.stage_s > far_s))
        w.exec_prepared("far_update", log.uid, log.stage_m, log.stage_s);
      if (out.rank_changed) w.exec_prepared("rank_bump");
      w.commit();
      return out;
    });
  }

  std::optional<StoreOutcome> LinkSocialNow(const SocialLink& link) {
    return Run<StoreOutcome>("link", [&](pqxx::connection& c) {
      pqxx::work w(c);
      auto p = w.exec_prepared("player_lock", link.uid);
      if (p.empty()) return StoreOutcome{StoreStatus::kUnknownUid, false};
      auto old = w.exec_prepared("social_old", link.uid);
      w.exec_prepared("social_upsert", link.uid, link.fb, link.fb_name);
      StoreOutcome out;
      bool changed = old.empty() || old[0][0].as<std::string>() != link.fb;
      if (changed && !p[0][1].is_null()) {
        out.rank_changed = w.exec_prepared("ahead_existing", link.uid, p[0][0].as<int64_t>(),
                                           p[0][1].as<int64_t>())[0][0]
                               .as<int64_t>() < kRankSize;
      }
      if (out.rank_changed) w.exec_prepared("rank_bump");
      w.commit();
      return out;
    });
  }

 public:
  std::optional<std::vector<RankEntry>> Ranking() override {
    return Run<std::vector<RankEntry>>("ranking", [&](pqxx::connection& c) {
      pqxx::read_transaction w(c);
      std::vector<RankEntry> out;
      for (const auto& row : w.exec_prepared("ranking")) {
        out.push_back({row[0].as<int64_t>(), row[1].as<int64_t>(), row[2].as<int64_t>(),
                       row[3].as<std::string>()});
      }
      return out;
    });
  }

  std::optional<int64_t> RankVersion() override {
    return Run<int64_t>("rank version", [&](pqxx::connection& c) {
      pqxx::read_transaction w(c);
      return w.exec_prepared("rank_version").at(0).at(0).as<int64_t>();
    });
  }

  std::optional<std::vector<FriendEntry>> Friends(const std::vector<std::string>& ids) override {
    return Run<std::vector<FriendEntry>>("friends", [&](pqxx::connection& c) {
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

  bool StoreReport(const Report& r) override {
    return Run<bool>("report",
                     [&](pqxx::connection& c) {
                       pqxx::work w(c);
                       w.exec_prepared("report_insert", r.type, r.user_id, r.text, r.ver,
                                       r.address);
                       w.commit();
                       return true;
                     })
        .has_value();
  }

 private:
  static std::string OneLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    for (char& c : text)
      if (c == '\n') c = ' ';
    return text;
  }

  std::unique_ptr<pqxx::connection> Connect() { return std::make_unique<pqxx::connection>(url_); }

  static void Prepare(pqxx::connection& c) {
    for (const auto& [name, sql] : kStatements) c.prepare(name, sql);
  }

  // Runs `f` on a pooled connection. A broken connection is replaced and `f` tried once
  // more; every operation is safe to repeat (stores are deduplicated by key).
  template <class R, class F>
  std::optional<R> Run(const char* what, F&& f) {
    size_t slot = Acquire();
    std::optional<R> result;
    for (int attempt = 0; attempt < 2 && !result; ++attempt) {
      try {
        if (!pool_[slot] || !pool_[slot]->is_open()) {
          pool_[slot] = Connect();
          Prepare(*pool_[slot]);
        }
        result = f(*pool_[slot]);
      } catch (const pqxx::broken_connection& e) {
        pool_[slot].reset();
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
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return !free_.empty(); });
    size_t slot = free_.back();
    free_.pop_back();
    return slot;
  }

  void Release(size_t slot) {
    {
      std::lock_guard lock(mutex_);
      free_.push_back(slot);
    }
    ready_.notify_one();
  }

  void Submit(std::function<void()> job) {
    {
      std::lock_guard lock(jobs_mutex_);
      jobs_.push_back(std::move(job));
    }
    jobs_cv_.notify_one();
  }

  void Work() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(jobs_mutex_);
        jobs_cv_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
        if (jobs_.empty()) return;  // stopping, and nothing left to store
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }

  std::string url_;
  std::function<void()> on_error_;
  std::vector<std::unique_ptr<pqxx::connection>> pool_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<size_t> free_;
  static constexpr size_t kIoReserve = 4;
  std::mutex jobs_mutex_;
  std::condition_variable jobs_cv_;
  std::deque<std::function<void()>> jobs_;
  bool stop_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace

std::unique_ptr<Db> OpenPostgres(const std::string& url, unsigned pool_size,
                                 std::function<void()> on_error, std::string* error) {
  auto db = std::make_unique<PostgresDb>(url, pool_size ? pool_size : 4, std::move(on_error));
  std::string why;
  if (!db->Start(&why)) {
    *error = "cannot open database " + RedactTarget(url) + ": " + why;
    return nullptr;
  }
  db->StartWorkers();
  return db;
}

}  // namespace tts
