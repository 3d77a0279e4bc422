#include "engine/store/store.h"

#include <fcntl.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

#include "engine/core/log.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>

// The web build's files live in memory, the data folder on IndexedDB (IDBFS, mounted and
// loaded by the page before main runs): each committed write starts a copy of the changed
// files to IndexedDB; writes made while one runs are copied by one more round after it.
// A write is durable once the round that follows it has finished (Module.ttSync.done
// counts them).
// JavaScript inside, which clang-format would mangle.
// clang-format off
EM_JS(void, tt_store_persist, (), {
  var s = Module["ttSync"] || (Module["ttSync"] = {busy : false, again : false, done : 0});
  if (typeof IDBFS === "undefined") return;
  if (s.busy) {
    s.again = true;
    return;
  }
  s.busy = true;
  FS.syncfs(
      false, function round(e) {
        if (e) console.error("store: cannot copy to IndexedDB: " + e);
        s.done++;
        if (s.again) {
          s.again = false;
          FS.syncfs(false, round);
          return;
        }
        s.busy = false;
      });
});
// clang-format on
#endif

namespace eng {
namespace {

// A committed write is on disk (SQLite); on the web it goes on to IndexedDB.
void Persisted() {
#ifdef __EMSCRIPTEN__
  tt_store_persist();
#endif
}

namespace fs = std::filesystem;

enum class OpenResult { Ok, NotAStore, Failed };

// Codes that say the file itself is not a usable database (as opposed to a folder we may
// not write, a full disk, a lock held elsewhere).
bool MeansNotAStore(int code) {
  int primary = code & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_FORMAT;
}

// Built by appending: GCC 12 warns falsely (-Wrestrict) on "'" + std::string + "'" at -O3.
std::string Quoted(std::string_view key) {
  std::string q;
  q.reserve(key.size() + 2);
  q.append(1, '\'').append(key).append(1, '\'');
  return q;
}

std::string StampUtc() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

bool Exists(const std::string& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

// Renames the file and its WAL companions to a name not used yet; "" when it cannot.
// The companions go too: a stale WAL next to a fresh file would be replayed into it.
std::string MoveAside(const std::string& path, std::string* why) {
  std::string base = path + ".bad-" + StampUtc();
  std::string target = base;
  for (int n = 1; Exists(target) || Exists(target + "-wal") || Exists(target + "-shm"); n++)
    target = base + "-" + std::to_string(n);
  std::error_code ec;
  fs::rename(path, target, ec);
  if (ec) {
    *why = ec.message();
    return "";
  }
  for (const char* suffix : {"-wal", "-shm"})
    if (Exists(path + suffix)) {
      fs::rename(path + suffix, target + suffix, ec);
      if (ec) LogError("store: cannot move " + path + suffix + " aside: " + ec.message());
    }
  return target;
}

// True when the file exists, is not empty and does not start with SQLite's header. Such
// a file is moved aside before SQLite opens it, so its companions stay untouched too.
bool ForeignHeader(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char head[16];
  size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  static const char kHeader[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                   'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
  return n > 0 && (n < sizeof head || std::memcmp(head, kHeader, sizeof head) != 0);
}

struct Row {
  std::string key;
  bool is_int = false;
  sqlite3_int64 number = 0;
  std::string text;
};

// The rows of a damaged store that can still be read, by a scan of the table alone (a
// lost index page leaves every row readable); the scan stops at the first page it cannot
// read and keeps what came before.
std::vector<Row> Salvage(const std::string& path) {
  std::vector<Row> rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT key, value FROM kv NOT INDEXED", -1, &st, nullptr) ==
        SQLITE_OK) {
      while (sqlite3_step(st) == SQLITE_ROW) {
        if (sqlite3_column_type(st, 0) != SQLITE_TEXT) continue;
        Row r;
        const unsigned char* k = sqlite3_column_text(st, 0);
        r.key.assign(reinterpret_cast<const char*>(k), sqlite3_column_bytes(st, 0));
        int type = sqlite3_column_type(st, 1);
        if (type == SQLITE_INTEGER) {
          r.is_int = true;
          r.number = sqlite3_column_int64(st, 1);
        } else if (type == SQLITE_TEXT) {
          const unsigned char* t = sqlite3_column_text(st, 1);
          r.text.assign(reinterpret_cast<const char*>(t), sqlite3_column_bytes(st, 1));
        } else {
          continue;
        }
        rows.push_back(std::move(r));
      }
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return rows;
}

}  // namespace

struct Store::Impl {
  sqlite3* db = nullptr;
  sqlite3_stmt* get = nullptr;
  sqlite3_stmt* set = nullptr;
  sqlite3_stmt* del = nullptr;
  sqlite3_stmt* del_all = nullptr;
  bool in_transaction = false, failed = false;
  bool read_only = false;  // opened read-only: writes are dropped (reported once, at open)

  ~Impl() { Close(); }

  void Close() {
    for (sqlite3_stmt** s : {&get, &set, &del, &del_all}) {
      sqlite3_finalize(*s);
      *s = nullptr;
    }
    if (db) sqlite3_close(db);
    db = nullptr;
    read_only = false;
  }

  // A file that cannot be written (a read-only folder or file): reads still find what it
  // holds, so the device key and account are kept rather than replaced.
  OpenResult OpenReadOnly(const std::string& path, std::string* why) {
    int rc = Connect(path, SQLITE_OPEN_READONLY);
    if (rc == SQLITE_OK) rc = Prepare("SELECT value FROM kv WHERE key = ?1", &get);
    if (rc != SQLITE_OK) {
      // A WAL store needs its -shm file, which a read-only folder cannot hold: read the
      // file as it stands, without locks (nothing else may write there either).
      Close();
      std::string uri = "file:";
      for (char c : path)
        uri += c == '%' ? "%25" : c == '?' ? "%3f" : c == '#' ? "%23" : std::string(1, c);
      rc = Connect(uri + "?immutable=1", SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
      if (rc == SQLITE_OK) rc = Prepare("SELECT value FROM kv WHERE key = ?1", &get);
    }
    if (rc != SQLITE_OK) return Fail(rc, why);
    read_only = true;
    return OpenResult::Ok;
  }

  int Prepare(const char* sql, sqlite3_stmt** st) {
    return sqlite3_prepare_v2(db, sql, -1, st, nullptr);
  }

  // Writes salvaged rows into the fresh store in one transaction; the count written.
  size_t Restore(const std::vector<Row>& rows) {
    size_t written = 0;
    Exec("BEGIN");
    for (const Row& r : rows) {
      sqlite3_bind_text(set, 1, r.key.c_str(), static_cast<int>(r.key.size()), SQLITE_STATIC);
      if (r.is_int)
        sqlite3_bind_int64(set, 2, r.number);
      else
        sqlite3_bind_text(set, 2, r.text.c_str(), static_cast<int>(r.text.size()), SQLITE_STATIC);
      if (Write(set, "restore " + Quoted(r.key))) written++;
    }
    Exec("COMMIT");
    return written;
  }

  // Runs a statement that may answer one text row (pragmas); the answer goes to `out`.
  int Exec(const char* sql, std::string* out = nullptr) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    if (rc != SQLITE_OK) return rc;
    rc = sqlite3_step(st);
    if (rc == SQLITE_ROW && out) {
      const unsigned char* t = sqlite3_column_text(st, 0);
      *out = t ? reinterpret_cast<const char*>(t) : "";
    }
    if (rc == SQLITE_ROW || rc == SQLITE_DONE) rc = SQLITE_OK;
    sqlite3_finalize(st);
    return rc;
  }

  OpenResult Fail(int rc, std::string* why) {
    *why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    Close();
    return MeansNotAStore(rc) ? OpenResult::NotAStore : OpenResult::Failed;
  }

  // Opens the connection and applies the settings that hold per connection.
  int Connect(const std::string& path, int flags) {
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) return rc;
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 2000);
    return SQLITE_OK;
  }

  // Checks an existing file on a read-only connection first: one that turns out not to be
  // a store is then left as it was, WAL included (a writing connection would checkpoint
  // and delete the WAL as it closes).
  OpenResult Probe(const std::string& path, std::string* why) {
    int rc = Connect(path, SQLITE_OPEN_READONLY);
    if (rc != SQLITE_OK) return Fail(rc, why);
    std::string check;
    if ((rc = Exec("PRAGMA quick_check", &check)) != SQLITE_OK) return Fail(rc, why);
    if (check != "ok") {
      *why = "integrity check: " + check;
      Close();
      return OpenResult::NotAStore;
    }
    std::string tables;
    rc = Exec("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'kv'", &tables);
    if (rc != SQLITE_OK) return Fail(rc, why);
    if (tables != "0") {
      sqlite3_stmt* st = nullptr;
      rc = sqlite3_prepare_v2(db, "SELECT key, value FROM kv LIMIT 0", -1, &st, nullptr);
      sqlite3_finalize(st);
      if (rc != SQLITE_OK) {
        *why = std::string("table layout: ") + sqlite3_errmsg(db);
        Close();
        return OpenResult::NotAStore;
      }
    }
    Close();
    return OpenResult::Ok;
  }

  // The store holds the device key and the social login's token: only its owner may read
  // it. SQLite gives the -wal and -shm files the main file's mode.
  static void OwnerOnly(const std::string& path) {
    if (path.empty() || path == ":memory:") return;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;  // the open below reports what is wrong
    ::fchmod(fd, 0600);
    ::close(fd);
  }

  OpenResult TryOpen(const std::string& path, std::string* why) {
    OwnerOnly(path);
    int rc = Connect(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (rc != SQLITE_OK) return Fail(rc, why);
    // Neither setting is kept for the next connection, so both go on each open.
    std::string mode;
#ifdef __EMSCRIPTEN__
    // The browser has no shared memory for the WAL index; one connection in exclusive
    // mode keeps it on the heap.
    if ((rc = Exec("PRAGMA locking_mode=EXCLUSIVE")) != SQLITE_OK) return Fail(rc, why);
#endif
    rc = Exec("PRAGMA journal_mode=WAL", &mode);
    if (rc != SQLITE_OK) return Fail(rc, why);
    // An in-memory store (one per simulated run) has no file to journal.
    if (mode != "wal" && path != ":memory:")
      LogWarning("store: " + path + " stays in journal mode " + mode);
    if ((rc = Exec("PRAGMA synchronous=NORMAL")) != SQLITE_OK) return Fail(rc, why);
    // No column type: integers stay integers and texts stay texts.
    rc = Exec("CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY NOT NULL, value)");
    if (rc != SQLITE_OK) return Fail(rc, why);
    const std::pair<sqlite3_stmt**, const char*> statements[] = {
        {&get, "SELECT value FROM kv WHERE key = ?1"},
        {&set, "INSERT OR REPLACE INTO kv (key, value) VALUES (?1, ?2)"},
        {&del, "DELETE FROM kv WHERE key = ?1"},
        {&del_all, "DELETE FROM kv"}};
    for (const auto& [stmt, sql] : statements) {
      rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr);
      if (rc != SQLITE_OK) return Fail(rc, why);
    }
    return OpenResult::Ok;
  }

  // Runs a prepared write; false (with an error line) when it failed.
  bool Write(sqlite3_stmt* st, std::string_view what) {
    int rc = sqlite3_step(st);
    bool ok = rc == SQLITE_DONE;
    if (!ok) failed = true;
    if (!ok) LogError("store: cannot " + std::string(what) + ": " + sqlite3_errmsg(db));
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    if (ok && !in_transaction) Persisted();
    return ok;
  }
};

Store::Store() : impl_(std::make_unique<Impl>()) {}
Store::~Store() = default;

bool Store::Open(const std::string& path) {
  Close();
  std::error_code ec;
  fs::path parent = fs::path(path).parent_path();
  if (!parent.empty()) fs::create_directories(parent, ec);

  std::string why = "no SQLite header";
  OpenResult r = OpenResult::Ok;
  if (ForeignHeader(path)) {
    r = OpenResult::NotAStore;
  } else {
    std::error_code size_ec;
    if (fs::exists(path, size_ec) && fs::file_size(path, size_ec) > 0 && !size_ec)
      r = impl_->Probe(path, &why);
    // Only a verdict of "not a store" counts; a read-only connection may fail where a
    // writing one does not (a WAL left by a crash may need recovery first).
    if (r != OpenResult::NotAStore) r = impl_->TryOpen(path, &why);
  }
  if (r == OpenResult::NotAStore) {
    // Rows first, while the file is still where it was; a file that is no SQLite at all
    // has none.
    std::vector<Row> rows = ForeignHeader(path) ? std::vector<Row>{} : Salvage(path);
    std::string move_why;
    std::string aside = MoveAside(path, &move_why);
    if (aside.empty()) {
      LogError("store: " + path + " is not a readable store (" + why +
               ") and cannot be moved aside: " + move_why);
      return false;
    }
    r = impl_->TryOpen(path, &why);
    size_t kept = r == OpenResult::Ok ? impl_->Restore(rows) : 0;
    LogError("store: " + path + " is not a readable store (" + why + "); moved it to " + aside +
             " and started a fresh store with the " + std::to_string(kept) + " of its rows" +
             " that could still be read");
  } else if (r == OpenResult::Failed && fs::exists(path, ec)) {
    std::string ro_why;
    if (impl_->OpenReadOnly(path, &ro_why) == OpenResult::Ok) {
      LogError("store: cannot write " + path + " (" + why +
               "); opened it read-only: changes are not kept");
      r = OpenResult::Ok;
    }
  }
  if (r != OpenResult::Ok) {
    LogError("store: cannot open " + path + ": " + why);
    return false;
  }
  path_ = path;
  return true;
}

void Store::Close() {
  impl_->Close();
  path_.clear();
}

bool Store::IsOpen() const {
  return impl_->db != nullptr;
}

namespace {

// A null data pointer would bind NULL, not an empty text.
void BindText(sqlite3_stmt* st, int index, std::string_view text) {
  sqlite3_bind_text(st, index, text.empty() ? "" : text.data(), static_cast<int>(text.size()),
                    SQLITE_STATIC);
}

// Steps the lookup for `key`; the caller reads the column and resets.
int Lookup(sqlite3_stmt* st, std::string_view key) {
  BindText(st, 1, key);
  return sqlite3_step(st);
}

void Done(sqlite3_stmt* st) {
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
}

}  // namespace

int Store::GetInt(std::string_view key) const {
  if (!impl_->db) return 0;
  sqlite3_stmt* st = impl_->get;
  int value = 0;
  int rc = Lookup(st, key);
  if (rc == SQLITE_ROW && sqlite3_column_type(st, 0) == SQLITE_INTEGER) {
    sqlite3_int64 v = sqlite3_column_int64(st, 0);
    value = v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : static_cast<int>(v);
  } else if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
    LogError("store: cannot read " + Quoted(key) + ": " + sqlite3_errmsg(impl_->db));
  }
  Done(st);
  return value;
}

std::string Store::GetString(std::string_view key) const {
  if (!impl_->db) return "";
  sqlite3_stmt* st = impl_->get;
  std::string value;
  int rc = Lookup(st, key);
  if (rc == SQLITE_ROW && sqlite3_column_type(st, 0) == SQLITE_TEXT) {
    const unsigned char* t = sqlite3_column_text(st, 0);
    value.assign(reinterpret_cast<const char*>(t), sqlite3_column_bytes(st, 0));
  } else if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
    LogError("store: cannot read " + Quoted(key) + ": " + sqlite3_errmsg(impl_->db));
  }
  Done(st);
  return value;
}

bool Store::Has(std::string_view key) const {
  if (!impl_->db) return false;
  sqlite3_stmt* st = impl_->get;
  bool found = Lookup(st, key) == SQLITE_ROW;
  Done(st);
  return found;
}

void Store::SetInt(std::string_view key, int value) {
  if (impl_->read_only) return;  // reported when it was opened
  if (!impl_->db) {
    LogError("store: not open, lost " + Quoted(key));
    return;
  }
  sqlite3_stmt* st = impl_->set;
  BindText(st, 1, key);
  sqlite3_bind_int(st, 2, value);
  impl_->Write(st, "write " + Quoted(key));
}

void Store::SetString(std::string_view key, std::string_view value) {
  if (impl_->read_only) return;  // reported when it was opened
  if (!impl_->db) {
    LogError("store: not open, lost " + Quoted(key));
    return;
  }
  sqlite3_stmt* st = impl_->set;
  BindText(st, 1, key);
  BindText(st, 2, value);
  impl_->Write(st, "write " + Quoted(key));
}

bool Store::Transaction(const std::function<void()>& writes) {
  if (impl_->read_only) return false;  // reported when it was opened
  if (!impl_->db) {
    LogError("store: not open, lost a transaction");
    return false;
  }
  if (impl_->in_transaction) {
    LogError("store: transactions do not nest");
    return false;
  }
  if (int rc = impl_->Exec("BEGIN IMMEDIATE"); rc != SQLITE_OK) {
    LogError(std::string("store: cannot begin a transaction: ") + sqlite3_errmsg(impl_->db));
    return false;
  }
  impl_->in_transaction = true;
  impl_->failed = false;
  writes();
  impl_->in_transaction = false;
  if (!impl_->failed && impl_->Exec("COMMIT") == SQLITE_OK) {
    Persisted();
    return true;
  }
  if (!impl_->failed) LogError(std::string("store: cannot commit: ") + sqlite3_errmsg(impl_->db));
  impl_->Exec("ROLLBACK");
  return false;
}

void Store::Delete(std::string_view key) {
  if (impl_->read_only) return;  // reported when it was opened
  if (!impl_->db) {
    LogError("store: not open, cannot delete " + Quoted(key));
    return;
  }
  sqlite3_stmt* st = impl_->del;
  BindText(st, 1, key);
  impl_->Write(st, "delete " + Quoted(key));
}

void Store::DeleteAll() {
  if (impl_->read_only) return;  // reported when it was opened
  if (!impl_->db) {
    LogError("store: not open, cannot delete all keys");
    return;
  }
  impl_->Write(impl_->del_all, "delete all keys");
}

Store& Store::Default() {
  static Store store;
  return store;
}

std::string Store::DefaultDataDir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // Relative values are to be ignored.
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/tumbleton";
  const char* home = std::getenv("HOME");
  std::string h = home && home[0] ? home : "";
  if (h.empty()) {
    passwd pw{};
    passwd* found = nullptr;
    char buf[4096];
    if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_dir)
      h = found->pw_dir;
  }
  return (h.empty() ? std::string(".") : h) + "/.local/share/tumbleton";
}

std::string Store::DefaultPath() {
  return DefaultDataDir() + "/store.db";
}

}  // namespace eng
