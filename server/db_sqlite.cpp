// SQLite store: one connection in WAL mode behind a mutex. Writes are short, so one
// writer at a time is the fastest arrangement SQLite offers. Its commits do not wait for
// the disk: a second thread syncs the log and answers the batches it covers, while the
// writer goes on with the next batch.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>

#include "server/db.h"
#include "server/job_thread.h"
#include "server/log.h"
#include "server/sqlite_statements.h"
#include "server/store_writes.h"

namespace tts {
namespace {

using writes::AccountRequest;
using writes::Clock;
using writes::Committed;
using writes::PendingWrite;
using writes::Seconds;
using writes::Written;

class SqliteDb final : public Db, private SqliteStatements {
 public:
  SqliteDb(sqlite3* db, std::function<void()> on_error, const DbOptions& options)
      : SqliteStatements(db),
        on_error_(std::move(on_error)),
        on_commit_(options.on_commit),
        on_stage_(options.on_stage),
        wal_limit_(options.sqlite_wal_limit),
        full_sync_(options.sqlite_full_sync) {}
  ~SqliteDb() override {
    {
      std::lock_guard lock(queue_mutex_);
      stop_ = true;
    }
    queue_cv_.notify_one();
    ckpt_cv_.notify_one();
    if (writer_.joinable()) writer_.join();
    // The writer is done: the syncer makes its last batches durable and answers them.
    rounds_.Stop();
    if (syncer_.joinable()) syncer_.join();
    answers_.Stop();
    if (log_fd_ >= 0) close(log_fd_);
    if (checkpointer_.joinable()) checkpointer_.join();
    if (reader_) reader_->Stop();
    friends_stmt_.reset();
    check_stmt_.reset();
    version_stmt_.reset();
    sqlite3_close(read_db_);
    sqlite3_close(ckpt_db_);
    std::lock_guard lock(mutex_);
    stmts_.clear();
    // Folds the WAL back into the main file so a cleanly stopped server leaves one file.
    sqlite3_exec(db_, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
  }

  bool Migrate(bool full_sync, std::string* error) { return MigrateSqlite(db_, full_sync, error); }

  void StartWriter() {
    // Counts the log's frames after each commit: past the limit the writer starts the log
    // over, since passive checkpoints beside a busy writer never let it restart.
    sqlite3_wal_hook(
        db_,
        [](void* self, sqlite3*, const char*, int frames) {
          static_cast<SqliteDb*>(self)->wal_frames_ = frames;
          return SQLITE_OK;
        },
        this);
    auto page = SelectInt("PRAGMA page_size", {});
    page_size_ = page.ok && page.found && page.value > 0 ? static_cast<size_t>(page.value) : 4096;
    std::string limit = "PRAGMA journal_size_limit = " + std::to_string(wal_limit_);
    sqlite3_exec(db_, limit.c_str(), nullptr, nullptr, nullptr);
    // Commits write the log without syncing it; the syncer's fdatasync of the log makes
    // them durable, as synchronous = FULL would, before any is answered. Checkpoints and
    // log restarts still sync as SQLite does at NORMAL.
    const char* name = sqlite3_db_filename(db_, "main");
    log_path_ = std::string(name ? name : "") + "-wal";
    sqlite3_exec(db_, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
    syncer_ = std::thread([this] { SyncLoop(); });
    writer_ = std::thread([this] { WriterLoop(); });
  }

  // Reads (friends, health) run on their own connection and thread: never on the I/O
  // threads, never behind the writer's lock.
  void StartReader(sqlite3* reader) {
    read_db_ = reader;
    friends_stmt_ = std::make_unique<Stmt>(
        read_db_,
        "SELECT p.best_score, p.far_m, p.far_s FROM social l JOIN players p ON p.uid = l.uid "
        "WHERE l.fb = ?1");
    check_stmt_ = std::make_unique<Stmt>(read_db_, "SELECT version FROM rank_state WHERE id = 1");
    version_stmt_ = std::make_unique<Stmt>(read_db_, "SELECT version FROM rank_state WHERE id = 1");
    reader_.emplace();
  }

  // Checkpoints copy the log into the database file and sync it: tens of milliseconds
  // that would stall every waiting save if the writer ran them inside its commits. A
  // second connection runs them beside the writer (PASSIVE never blocks it): every
  // 200 ms, and back to back once the log is past half its limit, so that when the
  // writer starts the log over little is left to copy while the saves wait.
  void StartCheckpointer(sqlite3* second) {
    ckpt_db_ = second;
    sqlite3_exec(db_, "PRAGMA wal_autocheckpoint = 0", nullptr, nullptr, nullptr);
    checkpointer_ = std::thread([this] {
      std::unique_lock lock(queue_mutex_);
      bool behind = false;  // the last checkpoint left frames uncopied
      while (!stop_) {
        if (!behind || !LogPast(2)) ckpt_cv_.wait_for(lock, std::chrono::milliseconds(200));
        lock.unlock();
        int log = 0, copied = 0;
        int rc =
            sqlite3_wal_checkpoint_v2(ckpt_db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &copied);
        // Busy: the writer is starting the log over.
        if (rc != SQLITE_OK && rc != SQLITE_BUSY)
          LogError(std::string("sqlite checkpoint failed: ") + sqlite3_errmsg(ckpt_db_));
        behind = rc == SQLITE_OK && copied < log;
        lock.lock();
      }
    });
  }

  void StorePlay(const PlayLog& log, StoreDone done) override {
    Enqueue(PendingWrite{log, Outcome(std::move(done))});
  }
  void LinkSocial(const SocialLink& link, StoreDone done) override {
    Enqueue(PendingWrite{link, Outcome(std::move(done))});
  }

  void CreateAccount(const std::string& device, const std::string& ver, int64_t platform,
                     AccountDone done) override {
    Enqueue(PendingWrite{AccountRequest{device, ver, platform},
                         [done = std::move(done)](const Written& w) {
                           done(w.ok ? std::optional<int64_t>(w.uid) : std::nullopt);
                         }});
  }

  void StoreReport(const Report& report, OkDone done) override {
    Enqueue(PendingWrite{report, [done = std::move(done)](const Written& w) { done(w.ok); }});
  }

  void Friends(const std::vector<std::string>& ids, FriendsDone done) override {
    Read([this, ids, done = std::move(done)] { done(FriendsNow(ids)); });
  }

  void Check(OkDone done) override {
    Read([this, done = std::move(done)] {
      sqlite3_stmt* s = check_stmt_->get();
      bool ok = s && sqlite3_step(s) == SQLITE_ROW;
      if (s) sqlite3_reset(s);
      if (!ok) FailOn(read_db_, "health check");
      done(ok);
    });
  }

  std::optional<int64_t> CreateAccountLocked(const AccountRequest& a) {
    auto uid = SelectInt("SELECT uid FROM players WHERE device_key = ?1", {Text(a.device)});
    if (!uid.ok) return Fail("account lookup");
    if (uid.found) return uid.value;
    if (!Exec("INSERT INTO players (device_key, ver, platform) VALUES (?1, ?2, ?3)",
              {Text(a.device), Text(a.ver), Int(a.platform)}))
      return Fail("account insert");
    return sqlite3_last_insert_rowid(db_);
  }

  bool StoreReportLocked(const Report& r) {
    if (!Exec("INSERT INTO reports (type, user_id, text, ver, address) VALUES (?1, ?2, ?3, ?4, ?5)",
              {Int(r.type), Int(r.user_id), Text(r.text), Text(r.ver), Text(r.address)})) {
      Fail("report insert");
      return false;
    }
    return true;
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

  // On the reader's connection: a rebuild never waits for the writer's lock, which is
  // held through each group commit and its fsync. In WAL mode the read sees every commit
  // made before it.
  std::optional<int64_t> RankVersion() override {
    std::lock_guard lock(version_mutex_);
    sqlite3_stmt* s = version_stmt_->get();
    bool ok = s && sqlite3_step(s) == SQLITE_ROW;
    int64_t v = ok ? sqlite3_column_int64(s, 0) : 0;
    if (s) sqlite3_reset(s);
    if (!ok) return FailOn(read_db_, "rank version");
    return v;
  }

  // On the reader thread.
  std::optional<std::vector<FriendEntry>> FriendsNow(const std::vector<std::string>& ids) {
    std::vector<FriendEntry> out;
    sqlite3_stmt* s = friends_stmt_->get();
    if (!s) return FailOn(read_db_, "friends");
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
      if (rc != SQLITE_DONE) return FailOn(read_db_, "friends");
      if (f) out.push_back(std::move(*f));
    }
    return out;
  }

 private:
  static std::function<void(const Written&)> Outcome(StoreDone done) {
    return [done = std::move(done)](const Written& w) {
      done(w.ok ? std::optional<StoreOutcome>(w.outcome) : std::nullopt);
    };
  }

  void Read(std::function<void()> job) { reader_->Post(std::move(job)); }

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
      auto taken = Clock::now();
      if (on_stage_)
        for (const auto& w : batch) on_stage_(StoreStage::kQueue, Seconds(w.queued, taken), 1);
      Committed done{std::move(batch), {}, {}};
      done.results.resize(done.batch.size());
      {
        std::lock_guard lock(mutex_);
        // Fast path: the whole batch in one go. Should a document fail, the batch is
        // written again with a savepoint per document, so that it fails alone.
        if (!WriteBatch(done.batch, false, &done.results))
          WriteBatch(done.batch, true, &done.results);
        RestartLogIfLong();
      }
      done.written = Clock::now();
      rounds_.Add(std::move(done));
    }
  }

  // Takes every batch committed since the last round, syncs the log once for all of them
  // and answers them; a failed sync answers them as faults (their runs may be stored: a
  // retry counts as a duplicate).
  void SyncLoop() {
    for (;;) {
      std::vector<Committed> round = rounds_.Take();
      if (round.empty()) return;
      bool durable = !full_sync_ || SyncLog();
      auto synced = Clock::now();
      for (auto& c : round) {
        if (on_stage_) on_stage_(StoreStage::kCommit, Seconds(c.written, synced), c.batch.size());
        if (!durable)
          for (auto& r : c.results) r = Written{};
      }
      writes::AnswerOn(answers_, std::move(round), synced, on_stage_);
    }
  }
  // fdatasync of the log file (opened again should SQLite ever have made a new one).
  bool SyncLog() {
    struct stat now {};
    if (stat(log_path_.c_str(), &now) != 0) return SyncFailed("stat");
    if (log_fd_ >= 0 && now.st_ino != log_ino_) {
      close(log_fd_);
      log_fd_ = -1;
    }
    if (log_fd_ < 0) {
      log_fd_ = open(log_path_.c_str(), O_RDONLY | O_CLOEXEC);
      if (log_fd_ < 0) return SyncFailed("open");
      struct stat opened {};
      fstat(log_fd_, &opened);
      log_ino_ = opened.st_ino;
      // The log's name in its folder must last as well.
      auto folder = std::filesystem::path(log_path_).parent_path();
      int dir = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (dir >= 0) {
        fsync(dir);
        close(dir);
      }
    }
    if (fdatasync(log_fd_) != 0) return SyncFailed("fdatasync");
    return true;
  }

  bool SyncFailed(const char* what) {
    LogError(std::string("sqlite log sync failed (") + what + " " + log_path_ +
             "): " + std::strerror(errno));
    if (on_error_) on_error_();
    return false;
  }

  // One transaction for the batch; false when the fast path met a failing document.
  bool WriteBatch(const std::vector<PendingWrite>& batch, bool savepoints,
                  std::vector<Written>* results) {
    for (auto& r : *results) r = Written{};
    auto started = Clock::now();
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
      Written& r = (*results)[i];
      r.ok = WriteOne(batch[i].doc, &r);
      if (!r.ok && !savepoints) {
        Exec("ROLLBACK", {});
        return false;
      }
      if (savepoints) {
        if (!r.ok) Exec("ROLLBACK TO doc", {});
        Exec("RELEASE doc", {});
      }
    }
    bool committed = Exec("COMMIT", {});
    if (on_stage_) on_stage_(StoreStage::kWrite, Seconds(started, Clock::now()), batch.size());
    if (!committed) {
      Fail("batch commit");
      Exec("ROLLBACK", {});
      for (auto& r : *results) r = Written{};
    } else if (on_commit_) {
      on_commit_(batch.size());
    }
    return true;
  }

  bool WriteOne(const std::variant<PlayLog, SocialLink, AccountRequest, Report>& doc, Written* w) {
    if (auto* log = std::get_if<PlayLog>(&doc)) {
      auto out = StorePlayLocked(*log);
      if (out) w->outcome = *out;
      return out.has_value();
    }
    if (auto* link = std::get_if<SocialLink>(&doc)) {
      auto out = LinkSocialLocked(*link);
      if (out) w->outcome = *out;
      return out.has_value();
    }
    if (auto* account = std::get_if<AccountRequest>(&doc)) {
      auto uid = CreateAccountLocked(*account);
      if (uid) w->uid = *uid;
      return uid.has_value();
    }
    return StoreReportLocked(std::get<Report>(doc));
  }

  // A log past the limit is started over once every reader has moved on; the file is cut
  // back to the limit (journal_size_limit) at the same time.
  void RestartLogIfLong() {
    if (LogPast(2)) ckpt_cv_.notify_one();
    if (!LogPast(1)) return;
    int log = 0, done = 0;
    int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_RESTART, &log, &done);
    // Busy: the passive checkpointer is at work; the next commit tries again.
    if (rc == SQLITE_BUSY) return;
    if (rc != SQLITE_OK) {
      LogError(std::string("sqlite log restart failed: ") + sqlite3_errmsg(db_));
      return;
    }
    wal_frames_ = 0;
  }

  // Whether the log holds more than 1/`part` of the limit.
  bool LogPast(size_t part) const {
    return static_cast<size_t>(wal_frames_.load()) * page_size_ * part > wal_limit_;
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

  std::nullopt_t Fail(const char* what) { return FailOn(db_, what); }
  std::nullopt_t FailOn(sqlite3* db, const char* what) {
    LogError(std::string("sqlite ") + what + " failed: " + sqlite3_errmsg(db));
    if (on_error_) on_error_();
    return std::nullopt;
  }

  bool BumpRankVersion() { return Exec("UPDATE rank_state SET version = version + 1", {}); }

  std::function<void()> on_error_;
  std::function<void(size_t)> on_commit_;
  std::function<void(StoreStage, double, size_t)> on_stage_;
  size_t wal_limit_;
  size_t page_size_ = 4096;
  // Frames in the log after the last commit: the writer's; the checkpointer reads it.
  std::atomic<int> wal_frames_{0};
  std::mutex mutex_;

  static constexpr size_t kMaxBatch = 1024;
  bool full_sync_;
  std::string log_path_;
  int log_fd_ = -1;  // syncer thread only
  ino_t log_ino_ = 0;
  // Batches committed and waiting for the syncer, and the thread that answers them.
  writes::SyncRounds rounds_;
  std::thread syncer_;
  JobThread answers_;
  std::optional<int64_t> threshold_;  // see LoadRankThreshold; writer thread only
  std::mutex queue_mutex_;
  std::condition_variable queue_cv_;
  std::deque<PendingWrite> queue_;
  bool stop_ = false;
  std::thread writer_;
  sqlite3* ckpt_db_ = nullptr;
  std::condition_variable ckpt_cv_;
  std::thread checkpointer_;
  sqlite3* read_db_ = nullptr;
  std::unique_ptr<Stmt> friends_stmt_, check_stmt_, version_stmt_;
  std::mutex version_mutex_;
  std::optional<JobThread> reader_;  // once started: friends and health, in order
};

}  // namespace

std::unique_ptr<Db> OpenSqlite(const std::string& path, const DbOptions& options,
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
  auto db = std::make_unique<SqliteDb>(raw, std::move(on_error), options);
  std::string why;
  if (!db->Migrate(options.sqlite_full_sync, &why)) {
    *error = "cannot prepare database " + path + ": " + why;
    return nullptr;
  }
  // Two more connections: one for checkpoints, one for reads.
  sqlite3* more[2] = {nullptr, nullptr};
  for (auto*& c : more) {
    if (sqlite3_open_v2(path.c_str(), &c, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr) !=
        SQLITE_OK) {
      *error =
          "cannot open database " + path + " again: " + (c ? sqlite3_errmsg(c) : "out of memory");
      sqlite3_close(more[0]);
      sqlite3_close(more[1]);
      return nullptr;
    }
    sqlite3_busy_timeout(c, 5000);
  }
  sqlite3_exec(
      more[0],
      options.sqlite_full_sync ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = NORMAL",
      nullptr, nullptr, nullptr);
  db->StartCheckpointer(more[0]);
  db->StartReader(more[1]);
  db->StartWriter();
  return db;
}

}  // namespace tts
