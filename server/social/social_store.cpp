/*
 * Runs the store's operations as single SQL statements or explicit transactions on one shared
 * SQLite connection. A public method takes the mutex and then builds local Query objects, which
 * are finalized before the lock is released because they are declared after it. Open sets up the
 * schema before it hands out a Store. IssueToken returns the clear token but stores its digest,
 * and CheckToken hashes the token it is given to find that row. The mutex is not recursive, so the
 * locking methods must not call one another.
 */
#include "server/social/social_store.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <chrono>
#include <filesystem>

#include "src/engine/util/text.h"

namespace tts::social {
namespace {

// Binds text and blobs by position, steps once per row and finalizes.
class Query {
 public:
  // A failed prepare leaves s_ null. The binders then do nothing and Step returns SQLITE_ERROR, so
  // callers need to check only the result of the step.
  Query(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) != SQLITE_OK) s_ = nullptr;
  }
  ~Query() { sqlite3_finalize(s_); }
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;
  bool ok() const { return s_ != nullptr; }
  // SQLite numbers parameters from 1, so n_ is raised before each bind, and the chained calls must
  // follow the order of the question marks. SQLITE_TRANSIENT makes SQLite copy the bytes, so a
  // temporary such as Sha256Hex(token) need not outlive the call.
  Query& Text(const std::string& v) {
    if (s_) sqlite3_bind_text(s_, ++n_, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Query& Blob(const std::string& v) {
    if (s_) sqlite3_bind_blob(s_, ++n_, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Query& Null() {
    if (s_) sqlite3_bind_null(s_, ++n_);
    return *this;
  }
  Query& Int(int64_t v) {
    if (s_) sqlite3_bind_int64(s_, ++n_, v);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step() { return s_ ? sqlite3_step(s_) : SQLITE_ERROR; }
  // Columns count from 0, unlike parameters, and may be read only after Step returned SQLITE_ROW.
  // NULL and an empty value both come back as ""; IsNull tells them apart.
  std::string Col(int i) const {
    const void* p = sqlite3_column_blob(s_, i);
    int n = sqlite3_column_bytes(s_, i);
    return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
  }
  int64_t ColInt(int i) const { return sqlite3_column_int64(s_, i); }
  bool IsNull(int i) const { return sqlite3_column_type(s_, i) == SQLITE_NULL; }

 private:
  sqlite3_stmt* s_ = nullptr;
  int n_ = 0;
};

// Executed at each open, so the statements must tolerate existing tables. Editing a column here
// does not alter a file that already has the table. A friendship takes two rows in friends, one
// per direction.
constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS accounts (
  id TEXT PRIMARY KEY, name TEXT NOT NULL, plays INTEGER NOT NULL, picture BLOB);
CREATE TABLE IF NOT EXISTS friends (
  a TEXT NOT NULL, b TEXT NOT NULL, PRIMARY KEY (a, b));
CREATE TABLE IF NOT EXISTS tokens (
  digest TEXT PRIMARY KEY, account TEXT NOT NULL, permissions TEXT NOT NULL,
  created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS photos (
  id INTEGER PRIMARY KEY AUTOINCREMENT, account TEXT NOT NULL, message TEXT NOT NULL,
  png BLOB NOT NULL, created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS app_requests (
  id INTEGER PRIMARY KEY AUTOINCREMENT, sender TEXT NOT NULL, message TEXT NOT NULL,
  title TEXT NOT NULL, data TEXT NOT NULL, created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS app_request_to (
  request INTEGER NOT NULL, recipient TEXT NOT NULL, PRIMARY KEY (request, recipient));
)";

int64_t Now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string Hex(const unsigned char* p, size_t n) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; i++) {
    out += d[p[i] >> 4];
    out += d[p[i] & 15];
  }
  return out;
}

// {"a", "b"} becomes "a,b". CheckToken splits the stored text at commas, so a permission name must
// not contain one.
std::string Join(const std::vector<std::string>& v) {
  std::string out;
  for (const auto& s : v) out += (out.empty() ? "" : ",") + s;
  return out;
}

}  // namespace

bool Session::Has(const std::string& p) const {
  for (const auto& q : permissions)
    if (q == p) return true;
  return false;
}

std::string Sha256Hex(const std::string& bytes) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(bytes.data(), bytes.size(), out, &n, EVP_sha256(), nullptr);
  return Hex(out, n);
}

std::unique_ptr<Store> Store::Open(const std::string& path, std::string* error) {
  std::error_code ec;
  auto parent = std::filesystem::path(path).parent_path();
  // A bare file name has an empty parent and needs no directory. A failure lands in ec and is not
  // reported here; the open below then fails if the directory is missing.
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    *error = "cannot open " + path + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
    // SQLite can hand back a connection even when the open fails, and it still has to be closed.
    // Closing null is a no-op.
    sqlite3_close(db);
    return nullptr;
  }
  // Waits up to 5000 ms for a lock held by another connection before a statement fails with
  // SQLITE_BUSY.
  sqlite3_busy_timeout(db, 5000);
  // From here the Store owns the connection, so the early return below closes it through the
  // destructor.
  std::unique_ptr<Store> store(new Store(db));
  if (!store->Exec("PRAGMA journal_mode=WAL") || !store->Exec("PRAGMA synchronous=NORMAL") ||
      !store->Exec(kSchema)) {
    *error = "cannot set up " + path + ": " + sqlite3_errmsg(db);
    return nullptr;
  }
  return store;
}

Store::~Store() {
  // Closing succeeds only when no statement is left open, which holds because each Query is local
  // to a method.
  sqlite3_close(db_);
}

// Takes no lock: callers hold mutex_, except Open, where no one else has the store yet.
bool Store::Exec(const char* sql) {
  return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool Store::LoadFixtures(const std::string& owner, const std::vector<Fixture>& accounts,
                         std::string* error) {
  std::lock_guard lock(mutex_);
  if (!Exec("BEGIN IMMEDIATE")) {
    *error = sqlite3_errmsg(db_);
    return false;
  }
  bool ok = true;
  for (const Fixture& f : accounts) {
    // An existing id is updated in place, so a fixture without a picture clears the one stored
    // before.
    Query q(db_,
            "INSERT INTO accounts (id, name, plays, picture) VALUES (?, ?, ?, ?) "
            "ON CONFLICT (id) DO UPDATE SET name = excluded.name, plays = excluded.plays, "
            "picture = excluded.picture");
    q.Text(f.account.id).Text(f.account.name).Int(f.account.plays);
    if (f.picture)
      q.Blob(*f.picture);
    else
      q.Null();
    ok = q.Step() == SQLITE_DONE;
    // An empty owner means no friendships are added, and the owner's own entry is skipped so that
    // nobody becomes their own friend.
    if (ok && !owner.empty() && f.account.id != owner) {
      for (auto [a, b] : {std::pair{owner, f.account.id}, std::pair{f.account.id, owner}}) {
        // OR IGNORE lets the same fixtures be loaded again without failing on pairs that already
        // exist.
        Query fr(db_, "INSERT OR IGNORE INTO friends (a, b) VALUES (?, ?)");
        ok = ok && fr.Text(a).Text(b).Step() == SQLITE_DONE;
      }
    }
    if (!ok) break;
  }
  if (!ok) {
    *error = sqlite3_errmsg(db_);
    // The message is copied before this call, because a further statement on the connection
    // replaces it.
    Exec("ROLLBACK");
    return false;
  }
  if (!Exec("COMMIT")) {
    *error = sqlite3_errmsg(db_);
    Exec("ROLLBACK");
    return false;
  }
  return true;
}

std::optional<Account> Store::FindAccount(const std::string& id) {
  std::lock_guard lock(mutex_);
  Query q(db_, "SELECT id, name, plays FROM accounts WHERE id = ?");
  if (q.Text(id).Step() != SQLITE_ROW) return std::nullopt;
  return Account{q.Col(0), q.Col(1), q.ColInt(2) != 0};
}

std::optional<std::string> Store::IssueToken(const std::string& account,
                                             const std::vector<std::string>& permissions) {
  // 24 random bytes give a token of 48 hex digits. If the generator fails, no token is issued.
  unsigned char raw[24];
  if (RAND_bytes(raw, sizeof raw) != 1) return std::nullopt;
  std::string token = Hex(raw, sizeof raw);
  std::lock_guard lock(mutex_);
  // Checked under the same lock as the insert; the tokens table itself has no foreign key to
  // accounts.
  Query known(db_, "SELECT 1 FROM accounts WHERE id = ?");
  if (known.Text(account).Step() != SQLITE_ROW) return std::nullopt;
  Query q(db_, "INSERT INTO tokens (digest, account, permissions, created) VALUES (?, ?, ?, ?)");
  if (q.Text(Sha256Hex(token)).Text(account).Text(Join(permissions)).Int(Now()).Step() !=
      SQLITE_DONE)
    return std::nullopt;
  return token;
}

std::optional<Session> Store::CheckToken(const std::string& token) {
  if (token.empty()) return std::nullopt;
  std::lock_guard lock(mutex_);
  Query q(db_, "SELECT account, permissions FROM tokens WHERE digest = ?");
  if (q.Text(Sha256Hex(token)).Step() != SQLITE_ROW) return std::nullopt;
  return Session{q.Col(0), eng::SplitCommas(q.Col(1))};
}

std::vector<Account> Store::Friends(const std::string& account, std::optional<bool> plays) {
  std::lock_guard lock(mutex_);
  Query q(db_,
          "SELECT accounts.id, accounts.name, accounts.plays FROM friends "
          "JOIN accounts ON accounts.id = friends.b WHERE friends.a = ? "
          "AND (? < 0 OR accounts.plays = ?) ORDER BY accounts.id");
  // Turns the optional filter into one number: -1 makes "? < 0" true and keeps all friends, while
  // 1 or 0 must equal the stored plays value. It is bound twice because the SQL has two
  // placeholders for it.
  int64_t p = plays ? (*plays ? 1 : 0) : -1;
  q.Text(account).Int(p).Int(p);
  std::vector<Account> out;
  while (q.Step() == SQLITE_ROW) out.push_back({q.Col(0), q.Col(1), q.ColInt(2) != 0});
  return out;
}

bool Store::AreFriends(const std::string& a, const std::string& b) {
  std::lock_guard lock(mutex_);
  Query q(db_, "SELECT 1 FROM friends WHERE a = ? AND b = ?");
  return q.Text(a).Text(b).Step() == SQLITE_ROW;
}

std::optional<std::string> Store::Picture(const std::string& id) {
  std::lock_guard lock(mutex_);
  Query q(db_, "SELECT picture FROM accounts WHERE id = ?");
  if (q.Text(id).Step() != SQLITE_ROW) return std::nullopt;
  return q.IsNull(0) ? std::string() : q.Col(0);
}

std::optional<int64_t> Store::AddPhoto(const std::string& account, const std::string& message,
                                       const std::string& png) {
  std::lock_guard lock(mutex_);
  Query q(db_, "INSERT INTO photos (account, message, png, created) VALUES (?, ?, ?, ?)");
  if (q.Text(account).Text(message).Blob(png).Int(Now()).Step() != SQLITE_DONE) return std::nullopt;
  // The value belongs to the connection, so it must be read while the lock still keeps other
  // inserts out.
  return sqlite3_last_insert_rowid(db_);
}

std::optional<Store::Photo> Store::FindPhoto(int64_t id) {
  std::lock_guard lock(mutex_);
  Query q(db_, "SELECT account, message, png FROM photos WHERE id = ?");
  if (q.Int(id).Step() != SQLITE_ROW) return std::nullopt;
  return Photo{q.Col(0), q.Col(1), q.Col(2)};
}

// Writes the request and its recipients in one transaction. With id 7 and recipients 1, 2, 1 the
// result is one request row and the pairs (7, 1) and (7, 2); the repeat is ignored. An empty list
// stores a request without recipients.
std::optional<int64_t> Store::AddAppRequest(const std::string& from,
                                            const std::vector<std::string>& to,
                                            const std::string& message, const std::string& title,
                                            const std::string& data) {
  std::lock_guard lock(mutex_);
  if (!Exec("BEGIN IMMEDIATE")) return std::nullopt;
  Query q(db_,
          "INSERT INTO app_requests (sender, message, title, data, created) "
          "VALUES (?, ?, ?, ?, ?)");
  bool ok = q.Text(from).Text(message).Text(title).Text(data).Int(Now()).Step() == SQLITE_DONE;
  // Read before the loop, because inserting into app_request_to also changes the last row id.
  int64_t id = sqlite3_last_insert_rowid(db_);
  for (const auto& r : to) {
    if (!ok) break;
    Query t(db_, "INSERT OR IGNORE INTO app_request_to (request, recipient) VALUES (?, ?)");
    ok = t.Int(id).Text(r).Step() == SQLITE_DONE;
  }
  // The commit is tried only when the inserts succeeded. If it fails, the rollback ends the
  // transaction so that the next BEGIN can work.
  if (!ok || !Exec("COMMIT")) {
    Exec("ROLLBACK");
    return std::nullopt;
  }
  return id;
}

// A table name cannot be bound as a parameter, so it is joined into the SQL only after matching a
// name in this fixed list. Other names and failed queries give -1, which differs from 0 for an
// empty table.
int64_t Store::Count(const std::string& table) {
  std::lock_guard lock(mutex_);
  for (const char* t :
       {"accounts", "friends", "tokens", "photos", "app_requests", "app_request_to"})
    if (table == t) {
      Query q(db_, ("SELECT COUNT(*) FROM " + table).c_str());
      return q.Step() == SQLITE_ROW ? q.ColInt(0) : -1;
    }
  return -1;
}

}  // namespace tts::social
