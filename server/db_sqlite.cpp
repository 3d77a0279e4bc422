// SQLite store: one connection in WAL mode behind a mutex. Writes are short, so one
// writer at a time is the fastest arrangement SQLite offers.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <variant>

#include "server/db.h"
#include "server/log.h"
#include "server/sqlite_statements.h"

namespace tts {
namespace {

class SqliteDb final : public Db, private SqliteStatements {
 public:
  SqliteDb(sqlite3* db, std::function<void()> on_error)
      : SqliteStatements(db), on_error_(std::move(on_error)) {}
  ~SqliteDb() override {
    {
      std::lock_guard lock(queue_mutex_);
      stop_ = true;
    }
    queue_cv_.notify_one();
    ckpt_cv_.notify_one();
    if (writer_.joinable()) writer_.join();
    if (checkpointer_.joinable()) checkpointer_.join();
    sqlite3_close(ckpt_db_);
    std::lock_guard lock(mutex_);
    stmts_.clear();
    // Folds the WAL back into the main file so a cleanly stopped server leaves one file.
    sqlite3_exec(db_, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
  }

  bool Migrate(bool full_sync, std::string* error) { return MigrateSqlite(db_, full_sync, error); }

  void StartWriter() {
    writer_ = std::thread([this] { WriterLoop(); });
  }

  // Checkpoints copy the log into the database file and sync it: tens of milliseconds
  // that would stall every waiting save if the writer ran them inside its commits. A
  // second connection runs them beside the writer (PASSIVE never blocks it).
  void StartCheckpointer(sqlite3* second) {
    ckpt_db_ = second;
    sqlite3_exec(db_, "PRAGMA wal_autocheckpoint = 0", nullptr, nullptr, nullptr);
    checkpointer_ = std::thread([this] {
      std::unique_lock lock(queue_mutex_);
      while (!stop_) {
        ckpt_cv_.wait_for(lock, std::chrono::milliseconds(200));
        lock.unlock();
        if (sqlite3_exec(ckpt_db_, "PRAGMA wal_checkpoint(PASSIVE)", nullptr, nullptr, nullptr) !=
            SQLITE_OK)
          LogError(std::string("sqlite checkpoint failed: ") + sqlite3_errmsg(ckpt_db_));
        lock.lock();
      }
    });
  }

  void StorePlay(const PlayLog& log, StoreDone done) override {
    Enqueue(PendingWrite{log, std::move(done)});
  }
  void LinkSocial(const SocialLink& link, StoreDone done) override {
    Enqueue(PendingWrite{link, std::move(done)});
  }

  std::optional<int64_t> CreateAccount(const std::string& device, const std::string& ver,
                                       int64_t platform) override {
    std::lock_guard lock(mutex_);
    Txn txn(this);
    auto uid = SelectInt("SELECT uid FROM players WHERE device_key = ?1", {Text(device)});
    if (!uid.ok) return Fail("account lookup");
    if (uid.found) return txn.Commit() ? std::optional(uid.value) : Fail("account commit");
    if (!Exec("INSERT INTO players (device_key, ver, platform) VALUES (?1, ?2, ?3)",
              {Text(device), Text(ver), Int(platform)}))
      return Fail("account insert");
    int64_t made = sqlite3_last_insert_rowid(db_);
    if (!txn.Commit()) return Fail("account commit");
    return made;
  }

  // Runs inside the writer's transaction, with mutex_ held.
  std::optional<StoreOutcome> StorePlayLocked(const PlayLog& log) {
    Row p;
    if (!SelectRow(
            "SELECT best_score, best_run IS NOT NULL, far_m, far_s FROM players WHERE uid = ?1",
            {Int(log.uid)}, 4, &p))
      return Fail("run lookup");
    if (!p.found) return StoreOutcome{StoreStatus::kUnknownUid, false};
    if (!Exec("INSERT INTO runs (uid, point, score, stage_m, stage_s, digest) "
              "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT (uid, digest) DO NOTHING",
              {Int(log.uid), Int(log.point), Int(log.score), Int(log.stage_m), Int(log.stage_s),
               Text(log.m)}))
      return Fail("run insert");
    if (sqlite3_changes(db_) == 0) return StoreOutcome{StoreStatus::kDuplicate, false};
    int64_t run = sqlite3_last_insert_rowid(db_);
    StoreOutcome out;
    bool better = !p.v[1] || log.score > p.v[0];
    bool further = log.stage_m > p.v[2] || (log.stage_m == p.v[2] && log.stage_s > p.v[3]);
    if (better) {
      if (!Exec("UPDATE players SET best_score = ?2, best_run = ?3 WHERE uid = ?1",
                {Int(log.uid), Int(log.score), Int(run)}))
        return Fail("best update");
      // The newest run sorts after every equal score: it is ranked only above the 99th.
      out.rank_changed = !threshold_ || log.score > *threshold_;
    }
    if (further && !Exec("UPDATE players SET far_m = ?2, far_s = ?3 WHERE uid = ?1",
                         {Int(log.uid), Int(log.stage_m), Int(log.stage_s)}))
      return Fail("progress update");
    if (out.rank_changed && !BumpRankVersion()) return Fail("rank version");
    return out;
  }

  std::optional<StoreOutcome> LinkSocialLocked(const SocialLink& link) {
    Row p;
    if (!SelectRow("SELECT best_score, best_run FROM players WHERE uid = ?1", {Int(link.uid)}, 2,
                   &p))
      return Fail("link lookup");
    if (!p.found) return StoreOutcome{StoreStatus::kUnknownUid, false};
    auto old = SelectText("SELECT fb FROM social WHERE uid = ?1", {Int(link.uid)});
    if (!old.ok) return Fail("link lookup");
    if (!Exec("INSERT INTO social (uid, fb, fb_name) VALUES (?1, ?2, ?3) ON CONFLICT (uid) DO "
              "UPDATE SET fb = excluded.fb, fb_name = excluded.fb_name, "
              "updated_at = strftime('%Y-%m-%dT%H:%M:%fZ','now')",
              {Int(link.uid), Text(link.fb), Text(link.fb_name)}))
      return Fail("link upsert");
    StoreOutcome out;
    bool has_run = (p.null_mask & 2u) == 0;
    if (has_run && (!old.found || old.value != link.fb)) {
      auto ahead = SelectInt(
          "SELECT COUNT(*) FROM (SELECT 1 FROM players WHERE best_run IS NOT NULL AND uid <> ?1 "
          "AND (best_score > ?2 OR (best_score = ?2 AND best_run < ?3)) LIMIT 99)",
          {Int(link.uid), Int(p.v[0]), Int(p.v[1])});
      if (!ahead.ok) return Fail("rank count");
      out.rank_changed = ahead.value < kRankSize;
    }
    if (out.rank_changed && !BumpRankVersion()) return Fail("rank version");
    return out;
  }

  std::optional<std::vector<RankEntry>> Ranking() override {
    std::lock_guard lock(mutex_);
    sqlite3_stmt* s = Prepare(
        "SELECT p.best_score, r.stage_m, r.stage_s, COALESCE(l.fb, '') FROM players p "
        "JOIN runs r ON r.id = p.best_run LEFT JOIN social l ON l.uid = p.uid "
        "WHERE p.best_run IS NOT NULL ORDER BY p.best_score DESC, p.best_run LIMIT 99");
    if (!s) return Fail("ranking");
    std::vector<RankEntry> out;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      out.push_back({sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1),
                     sqlite3_column_int64(s, 2), ColumnText(s, 3)});
    }
    sqlite3_reset(s);
    if (rc != SQLITE_DONE) return Fail("ranking");
    return out;
  }

  std::optional<int64_t> RankVersion() override {
    std::lock_guard lock(mutex_);
    auto v = SelectInt("SELECT version FROM rank_state WHERE id = 1", {});
    if (!v.ok || !v.found) return Fail("rank version");
    return v.value;
  }

  std::optional<std::vector<FriendEntry>> Friends(const std::vector<std::string>& ids) override {
    std::lock_guard lock(mutex_);
    std::vector<FriendEntry> out;
    sqlite3_stmt* s = Prepare(
        "SELECT p.best_score, p.far_m, p.far_s FROM social l JOIN players p ON p.uid = l.uid "
        "WHERE l.fb = ?1");
    if (!s) return Fail("friends");
    for (const auto& id : ids) {
      sqlite3_bind_text(s, 1, id.data(), static_cast<int>(id.size()), SQLITE_STATIC);
      std::optional<FriendEntry> f;
      int rc;
      while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        // One social id may be linked from several installations: best score, furthest stage.
        if (!f) f = FriendEntry{id, 0, 0, 0};
        f->score = std::max<int64_t>(f->score, sqlite3_column_int64(s, 0));
        MergeStage(&*f, sqlite3_column_int64(s, 1), sqlite3_column_int64(s, 2));
      }
      sqlite3_reset(s);
      sqlite3_clear_bindings(s);
      if (rc != SQLITE_DONE) return Fail("friends");
      if (f) out.push_back(std::move(*f));
    }
    return out;
  }

  bool StoreReport(const Report& r) override {
    std::lock_guard lock(mutex_);
    if (!Exec("INSERT INTO reports (type, user_id, text, ver, address) VALUES (?1, ?2, ?3, ?4, ?5)",
              {Int(r.type), Int(r.user_id), Text(r.text), Text(r.ver), Text(r.address)})) {
      Fail("report insert");
      return false;
    }
    return true;
  }

 private:
  struct PendingWrite {
    std::variant<PlayLog, SocialLink> doc;
    StoreDone done;
  };

  void Enqueue(PendingWrite w) {
    {
      std::lock_guard lock(queue_mutex_);
      queue_.push_back(std::move(w));
    }
    queue_cv_.notify_one();
  }

  // Group commit: everything that queued up while the last commit ran goes into one
  // transaction, one savepoint per document so that a failing one fails alone.
  void WriterLoop() {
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
      std::vector<std::optional<StoreOutcome>> results(batch.size());
      {
        std::lock_guard lock(mutex_);
        // Fast path: the whole batch in one go. Should a document fail, the batch is
        // written again with a savepoint per document, so that it fails alone.
        if (!WriteBatch(batch, false, &results)) WriteBatch(batch, true, &results);
      }
      for (size_t i = 0; i < batch.size(); ++i) batch[i].done(results[i]);
    }
  }

  // One transaction for the batch; false when the fast path met a failing document.
  bool WriteBatch(const std::vector<PendingWrite>& batch, bool savepoints,
                  std::vector<std::optional<StoreOutcome>>* results) {
    for (auto& r : *results) r.reset();
    if (!Exec("BEGIN IMMEDIATE", {})) {
      Fail("batch begin");
      return true;
    }
    if (!LoadRankThreshold()) {
      Exec("ROLLBACK", {});
      return true;
    }
    for (size_t i = 0; i < batch.size(); ++i) {
      if (savepoints) Exec("SAVEPOINT doc", {});
      auto& r = (*results)[i];
      if (auto* log = std::get_if<PlayLog>(&batch[i].doc)) {
        r = StorePlayLocked(*log);
      } else {
        r = LinkSocialLocked(std::get<SocialLink>(batch[i].doc));
      }
      if (!r && !savepoints) {
        Exec("ROLLBACK", {});
        return false;
      }
      if (savepoints) {
        if (!r) Exec("ROLLBACK TO doc", {});
        Exec("RELEASE doc", {});
      }
    }
    if (!Exec("COMMIT", {})) {
      Fail("batch commit");
      Exec("ROLLBACK", {});
      for (auto& r : *results) r.reset();
    }
    return true;
  }

  // The score of the 99th ranked player at the start of the batch (none: fewer ranked).
  // A new best above it changes the ranking; later entries within the batch only raise
  // the real threshold, so this errs towards a needless rebuild, never a missed one.
  bool LoadRankThreshold() {
    Row row;
    if (!SelectRow("SELECT best_score FROM players WHERE best_run IS NOT NULL "
                   "ORDER BY best_score DESC, best_run LIMIT 1 OFFSET 98",
                   {}, 1, &row)) {
      Fail("rank threshold");
      return false;
    }
    threshold_ = row.found ? std::optional<int64_t>(row.v[0]) : std::nullopt;
    return true;
  }

  // Rolls back unless committed; a failed commit rolls back too.
  class Txn {
   public:
    explicit Txn(SqliteDb* db) : db_(db) { open_ = db_->Exec("BEGIN IMMEDIATE", {}); }
    ~Txn() {
      if (open_) db_->Exec("ROLLBACK", {});
    }
    bool Commit() {
      if (!open_) return false;
      open_ = false;
      if (db_->Exec("COMMIT", {})) return true;
      db_->Exec("ROLLBACK", {});
      return false;
    }

   private:
    SqliteDb* db_;
    bool open_ = false;
  };

  std::nullopt_t Fail(const char* what) {
    LogError(std::string("sqlite ") + what + " failed: " + sqlite3_errmsg(db_));
    if (on_error_) on_error_();
    return std::nullopt;
  }

  bool BumpRankVersion() { return Exec("UPDATE rank_state SET version = version + 1", {}); }

  std::function<void()> on_error_;
  std::mutex mutex_;

  static constexpr size_t kMaxBatch = 1024;
  std::optional<int64_t> threshold_;  // see LoadRankThreshold; writer thread only
  std::mutex queue_mutex_;
  std::condition_variable queue_cv_;
  std::deque<PendingWrite> queue_;
  bool stop_ = false;
  std::thread writer_;
  sqlite3* ckpt_db_ = nullptr;
  std::condition_variable ckpt_cv_;
  std::thread checkpointer_;
};

}  // namespace

std::unique_ptr<Db> OpenSqlite(const std::string& path, bool full_sync,
                               std::function<void()> on_error, std::string* error) {
  std::error_code ec;
  auto parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  sqlite3* raw = nullptr;
  int rc =
      sqlite3_open_v2(path.c_str(), &raw,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    *error = "cannot open database " + path + ": " + (raw ? sqlite3_errmsg(raw) : "out of memory");
    sqlite3_close(raw);
    return nullptr;
  }
  sqlite3_busy_timeout(raw, 5000);
  auto db = std::make_unique<SqliteDb>(raw, std::move(on_error));
  std::string why;
  if (!db->Migrate(full_sync, &why)) {
    *error = "cannot prepare database " + path + ": " + why;
    return nullptr;
  }
  sqlite3* second = nullptr;
  if (sqlite3_open_v2(path.c_str(), &second, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    *error = "cannot open database " + path +
             " twice: " + (second ? sqlite3_errmsg(second) : "out of memory");
    sqlite3_close(second);
    return nullptr;
  }
  sqlite3_busy_timeout(second, 5000);
  sqlite3_exec(second, full_sync ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = NORMAL",
               nullptr, nullptr, nullptr);
  db->StartCheckpointer(second);
  db->StartWriter();
  return db;
}

}  // namespace tts
