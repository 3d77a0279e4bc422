// PostgreSQL store: writer connections that commit saves, accounts and reports in groups,
// and reader connections for the rest, all with prepared statements. Several server
// processes may share one database; the ranking version row tells them when to rebuild.
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <pqxx/pqxx>
#include <set>
#include <thread>
#include <variant>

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
    // Locks every player a batch touches, in uid order, so that concurrent batches (of
    // this process or another) never wait on each other in a circle.
    {"players_lock",
     "SELECT uid, best_score, best_run, far_m, far_s FROM players WHERE uid = ANY ($1::int[]) "
     "ORDER BY uid FOR UPDATE"},
    {"player_lock",
     "SELECT best_score, best_run, far_m, far_s FROM players WHERE uid = $1 FOR UPDATE"},
    {"runs_insert",
     "INSERT INTO runs (uid, point, score, stage_m, stage_s, digest) "
     "SELECT uid, point, score, stage_m, stage_s, digest FROM unnest($1::int[], $2::int[], "
     "$3::int[], $4::int[], $5::int[], $6::text[]) WITH ORDINALITY "
     "AS d(uid, point, score, stage_m, stage_s, digest, n) ORDER BY n "
     "ON CONFLICT (uid, digest) DO NOTHING RETURNING id, uid, digest"},
    {"players_update",
     "UPDATE players p SET best_score = v.bs, best_run = v.br, far_m = v.fm, far_s = v.fs "
     "FROM unnest($1::int[], $2::int[], $3::bigint[], $4::int[], $5::int[]) "
     "AS v(uid, bs, br, fm, fs) WHERE p.uid = v.uid"},
    {"rank_threshold",
     "SELECT best_score FROM players WHERE best_run IS NOT NULL "
     "ORDER BY best_score DESC, best_run LIMIT 1 OFFSET 98"},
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
};

class PostgresDb final : public Db {
 public:
  PostgresDb(std::string url, unsigned writers, unsigned readers, std::function<void()> on_error,
             std::function<void(size_t)> on_commit)
      : url_(std::move(url)),
        on_error_(std::move(on_error)),
        on_commit_(std::move(on_commit)),
        writers_(writers),
        readers_(readers) {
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
      return true;
    } catch (const std::exception& e) {
      *error = OneLine(e.what());
      return false;
    }
  }

  void StartThreads() {
    for (size_t i = 0; i < writers_.size(); ++i)
      threads_.emplace_back([this, i] { WriterLoop(i); });
    for (size_t i = 0; i < readers_.size(); ++i) threads_.emplace_back([this] { ReaderLoop(); });
  }

  ~PostgresDb() override {
    {
      std::lock_guard lock(queue_mutex_);
      stop_ = true;
    }
    queue_cv_.notify_all();
    read_cv_.notify_all();
    for (auto& t : threads_) t.join();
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

  void Enqueue(PendingWrite w) {
    {
      std::lock_guard lock(queue_mutex_);
      queue_.push_back(std::move(w));
    }
    queue_cv_.notify_one();
  }

  // Each writer takes whatever queued up while the others committed, writes it in one
  // transaction and answers every request once that commit is durable.
  void WriterLoop(size_t slot) {
    for (;;) {
      std::vector<PendingWrite> batch;
      {
        std::unique_lock lock(queue_mutex_);
        queue_cv_.wait(lock, [&] { return stop_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping, and nothing left to write
        size_t n = std::min(queue_.size(), kMaxBatch);
        batch.reserve(n);
        for (size_t i = 0; i < n; ++i) {
          batch.push_back(std::move(queue_.front()));
          queue_.pop_front();
        }
      }
      std::vector<Written> results(batch.size());
      if (!WriteBatch(slot, batch, &results) && batch.size() > 1) {
        // One document may be at fault: each alone, so that it fails alone.
        for (size_t i = 0; i < batch.size(); ++i) {
          std::vector<Written> one(1);
          WriteBatch(slot, {batch[i]}, &one);
          results[i] = one[0];
        }
      }
      for (size_t i = 0; i < batch.size(); ++i) batch[i].done(results[i]);
    }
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

  struct Player {
    int64_t best_score = 0;
    std::optional<int64_t> best_run;
    int64_t far_m = 0, far_s = 0;
    bool changed = false;
  };

  void WriteAll(pqxx::connection& c, const std::vector<PendingWrite>& batch,
                std::vector<Written>* results) {
    pqxx::work w(c);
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
    bool rank_changed = false;
    if (!plays.empty() || !links.empty())
      rank_changed = WritePlayers(w, batch, plays, links, results);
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

  // Runs and social links: every player locked at once, runs inserted in one statement,
  // each player's new best and progress written in one more.
  bool WritePlayers(pqxx::work& w, const std::vector<PendingWrite>& batch,
                    const std::vector<size_t>& plays, const std::vector<size_t>& links,
                    std::vector<Written>* results) {
    std::set<int64_t> uid_set;
    for (size_t i : plays) uid_set.insert(std::get<PlayLog>(batch[i].doc).uid);
    for (size_t i : links) uid_set.insert(std::get<SocialLink>(batch[i].doc).uid);
    std::map<int64_t, Player> players;
    for (const auto& row : w.exec_prepared(
             "players_lock", ArrayLiteral(std::vector<int64_t>(uid_set.begin(), uid_set.end())))) {
      Player p;
      p.best_score = row[1].as<int64_t>();
      if (!row[2].is_null()) p.best_run = row[2].as<int64_t>();
      p.far_m = row[3].as<int64_t>();
      p.far_s = row[4].as<int64_t>();
      players[row[0].as<int64_t>()] = p;
    }
    // The 99th place when the batch began: a new best above it changes the ranking. It
    // only rises meanwhile, so this errs towards a needless rebuild, never a missed one.
    std::optional<int64_t> threshold;
    if (!plays.empty()) {
      auto t = w.exec_prepared("rank_threshold");
      if (!t.empty()) threshold = t[0][0].as<int64_t>();
    }
    bool rank_changed = false;
    std::vector<size_t> known;
    for (size_t i : plays) {
      const auto& log = std::get<PlayLog>(batch[i].doc);
      (*results)[i].ok = true;
      if (!players.count(log.uid)) {
        (*results)[i].outcome = {StoreStatus::kUnknownUid, false};
      } else {
        known.push_back(i);
      }
    }
    if (!known.empty()) {
      std::vector<int64_t> uid, point, score, stage_m, stage_s;
      std::vector<std::string> digest;
      for (size_t i : known) {
        const auto& log = std::get<PlayLog>(batch[i].doc);
        uid.push_back(log.uid);
        point.push_back(log.point);
        score.push_back(log.score);
        stage_m.push_back(log.stage_m);
        stage_s.push_back(log.stage_s);
        digest.push_back(log.m);
      }
      std::map<std::pair<int64_t, std::string>, int64_t> stored;
      for (const auto& row : w.exec_prepared("runs_insert", ArrayLiteral(uid), ArrayLiteral(point),
                                             ArrayLiteral(score), ArrayLiteral(stage_m),
                                             ArrayLiteral(stage_s), ArrayLiteral(digest)))
        stored[{row[1].as<int64_t>(), row[2].as<std::string>()}] = row[0].as<int64_t>();
      for (size_t i : known) {
        const auto& log = std::get<PlayLog>(batch[i].doc);
        auto it = stored.find({log.uid, log.m});
        auto& out = (*results)[i].outcome;
        if (it == stored.end()) {
          out = {StoreStatus::kDuplicate, false};
          continue;
        }
        int64_t run = it->second;
        stored.erase(it);  // the same document twice in one batch: the second is a duplicate
        Player& p = players[log.uid];
        if (!p.best_run || log.score > p.best_score) {
          p.best_score = log.score;
          p.best_run = run;
          p.changed = true;
          out.rank_changed = !threshold || log.score > *threshold;
        }
        if (log.stage_m > p.far_m || (log.stage_m == p.far_m && log.stage_s > p.far_s)) {
          p.far_m = log.stage_m;
          p.far_s = log.stage_s;
          p.changed = true;
        }
        rank_changed = rank_changed || out.rank_changed;
      }
      std::vector<int64_t> u, bs, br, fm, fs;
      for (const auto& [id, p] : players) {
        if (!p.changed) continue;
        u.push_back(id);
        bs.push_back(p.best_score);
        br.push_back(*p.best_run);
        fm.push_back(p.far_m);
        fs.push_back(p.far_s);
      }
      if (!u.empty())
        w.exec_prepared("players_update", ArrayLiteral(u), ArrayLiteral(bs), ArrayLiteral(br),
                        ArrayLiteral(fm), ArrayLiteral(fs));
    }
    for (size_t i : links) {
      const auto& link = std::get<SocialLink>(batch[i].doc);
      auto& r = (*results)[i];
      r.ok = true;
      auto p = w.exec_prepared("player_lock", link.uid);
      if (p.empty()) {
        r.outcome = {StoreStatus::kUnknownUid, false};
        continue;
      }
      auto old = w.exec_prepared("social_old", link.uid);
      w.exec_prepared("social_upsert", link.uid, link.fb, link.fb_name);
      bool changed = old.empty() || old[0][0].as<std::string>() != link.fb;
      if (changed && !p[0][1].is_null()) {
        r.outcome.rank_changed = w.exec_prepared("ahead_existing", link.uid, p[0][0].as<int64_t>(),
                                                 p[0][1].as<int64_t>())[0][0]
                                     .as<int64_t>() < kRankSize;
      }
      rank_changed = rank_changed || r.outcome.rank_changed;
    }
    return rank_changed;
  }

  // --- readers ----------------------------------------------------------------------------

  void Read(std::function<void()> job) {
    {
      std::lock_guard lock(queue_mutex_);
      reads_.push_back(std::move(job));
    }
    read_cv_.notify_one();
  }

  void ReaderLoop() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(queue_mutex_);
        read_cv_.wait(lock, [&] { return stop_ || !reads_.empty(); });
        if (reads_.empty()) return;
        job = std::move(reads_.front());
        reads_.pop_front();
      }
      job();
    }
  }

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
  std::string url_;
  std::function<void()> on_error_;
  std::function<void(size_t)> on_commit_;
  std::vector<std::unique_ptr<pqxx::connection>> writers_;  // one per writer thread
  std::vector<std::unique_ptr<pqxx::connection>> readers_;
  std::mutex pool_mutex_;
  std::condition_variable ready_;
  std::vector<size_t> free_;
  std::mutex queue_mutex_;
  std::condition_variable queue_cv_, read_cv_;
  std::deque<PendingWrite> queue_;
  std::deque<std::function<void()>> reads_;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace

unsigned DefaultPoolSize(unsigned io_threads) {
  return kWriters + std::max(2u, io_threads);
}

std::unique_ptr<Db> OpenPostgres(const std::string& url, const DbOptions& options,
                                 std::function<void()> on_error, std::string* error) {
  // A pool given by the operator is split in half: writers (each commit holds one for its
  // fsync) and readers.
  unsigned pool =
      options.pool_size ? std::max(2u, options.pool_size) : DefaultPoolSize(options.io_threads);
  unsigned writers = options.pool_size ? pool / 2 : kWriters;
  auto db = std::make_unique<PostgresDb>(url, writers, pool - writers, std::move(on_error),
                                         options.on_commit);
  std::string why;
  if (!db->Start(&why)) {
    *error = "cannot open database " + RedactTarget(url) + ": " + why;
    return nullptr;
  }
  db->StartThreads();
  return db;
}

}  // namespace tts
