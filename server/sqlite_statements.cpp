/*
 * Caches prepared statements for one SQLite connection, wraps them in bind, step and reset
 * helpers, and brings the database schema up to date. Exec and the Select helpers go through Bind,
 * which gets the statement from Prepare, and finish with Done so that it can be used again. The
 * same SQL text shares one statement, so its use must not be nested. Nothing here locks, so
 * callers must keep concurrent use of the cache away. MigrateSqlite has to run before statements
 * that need its tables.
 */
#include "server/sqlite_statements.h"

#include <cstring>
#include <iterator>

namespace tts {
namespace {

// Schema versions, applied in order; each one runs in its own transaction.
const char* const kMigrations[] = {
    // 1: accounts, runs, social links, reports, and the ranking version.
    R"(CREATE TABLE players (
         uid INTEGER PRIMARY KEY AUTOINCREMENT,
         device_key TEXT NOT NULL UNIQUE,
         ver TEXT NOT NULL,
         platform INTEGER NOT NULL,
         created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now')),
         best_score INTEGER NOT NULL DEFAULT 0,
         best_run INTEGER,
         far_m INTEGER NOT NULL DEFAULT 0,
         far_s INTEGER NOT NULL DEFAULT 0);
       CREATE INDEX players_rank ON players (best_score DESC, best_run) WHERE best_run IS NOT NULL;
       CREATE TABLE runs (
         id INTEGER PRIMARY KEY AUTOINCREMENT,
         uid INTEGER NOT NULL REFERENCES players (uid),
         point INTEGER NOT NULL,
         score INTEGER NOT NULL,
         stage_m INTEGER NOT NULL,
         stage_s INTEGER NOT NULL,
         digest TEXT NOT NULL,
         received_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now')),
         UNIQUE (uid, digest));
       CREATE TABLE social (
         uid INTEGER PRIMARY KEY REFERENCES players (uid),
         fb TEXT NOT NULL,
         fb_name TEXT NOT NULL,
         updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now')));
       CREATE INDEX social_fb ON social (fb);
       CREATE TABLE reports (
         id INTEGER PRIMARY KEY AUTOINCREMENT,
         type INTEGER NOT NULL,
         user_id INTEGER NOT NULL,
         text TEXT NOT NULL,
         ver TEXT NOT NULL,
         address TEXT NOT NULL,
         received_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now')));
       CREATE TABLE rank_state (id INTEGER PRIMARY KEY CHECK (id = 1), version INTEGER NOT NULL);
       INSERT INTO rank_state VALUES (1, 0);)",
};

}  // namespace

// The cache owns the result, so callers release it with Done and do not finalize it. A failed
// prepare returns null and is tried again at the next call. Replacing a slot finalizes its old
// statement.
sqlite3_stmt* SqliteStatements::Prepare(const char* sql) {
  // Found by the text's address (the callers pass literals), checked by its content: no
  // string is built or hashed per statement.
  auto& slot = stmts_[sql];
  if (!slot || !slot->get() || std::strcmp(sqlite3_sql(slot->get()), sql) != 0)
    slot = std::make_unique<Stmt>(db_, sql);
  return slot->get();
}

sqlite3_stmt* SqliteStatements::Bind(const char* sql, std::initializer_list<Value> values) {
  sqlite3_stmt* s = Prepare(sql);
  if (!s) return nullptr;
  int i = 1;
  for (const auto& v : values) {
    if (v.is_text) {
      // SQLITE_STATIC means the text is not copied: the string must stay alive and unchanged until
      // Done clears the binding. Temporaries passed straight to Exec or a Select helper live long
      // enough, but those passed to Bind itself end with that statement.
      sqlite3_bind_text(s, i, v.s->data(), static_cast<int>(v.s->size()), SQLITE_STATIC);
    } else {
      sqlite3_bind_int64(s, i, v.i);
    }
    ++i;
  }
  return s;
}

// A stepped statement must be reset before it can be bound again. The reset also ends its read,
// and clearing the bindings drops pointers to the caller's strings.
void SqliteStatements::Done(sqlite3_stmt* s) {
  sqlite3_reset(s);
  sqlite3_clear_bindings(s);
}

std::string SqliteStatements::ColumnText(sqlite3_stmt* s, int col) {
  // The text is fetched before its length, because the fetch may convert the value and change the
  // byte count.
  auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
  return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(s, col))) : std::string();
}

// Steps once and discards any row, so a statement that returns one, such as an INSERT with
// RETURNING, also counts as success.
bool SqliteStatements::Exec(const char* sql, std::initializer_list<Value> values) {
  sqlite3_stmt* s = Bind(sql, values);
  if (!s) return false;
  int rc = sqlite3_step(s);
  Done(s);
  return rc == SQLITE_DONE || rc == SQLITE_ROW;
}

// Returns false only for a database error; no match is true with found left false. The row must be
// fresh, since found and null_mask are set but not cleared, and cols may be at most 8, the size of
// v. Columns 5, NULL, 9 give v = 5, 0, 9 and null_mask = 2.
bool SqliteStatements::SelectRow(const char* sql, std::initializer_list<Value> values, int cols,
                                 Row* row) {
  sqlite3_stmt* s = Bind(sql, values);
  if (!s) return false;
  int rc = sqlite3_step(s);
  if (rc == SQLITE_ROW) {
    row->found = true;
    for (int c = 0; c < cols; ++c) {
      if (sqlite3_column_type(s, c) == SQLITE_NULL) row->null_mask |= 1u << c;
      row->v[c] = sqlite3_column_int64(s, c);
    }
  }
  Done(s);
  return rc == SQLITE_ROW || rc == SQLITE_DONE;
}

SqliteStatements::IntResult SqliteStatements::SelectInt(const char* sql,
                                                        std::initializer_list<Value> values) {
  Row row;
  IntResult r;
  r.ok = SelectRow(sql, values, 1, &row);
  r.found = row.found;
  // The null mask is dropped here, so a NULL, such as MAX over an empty table, reads as found with
  // value 0.
  r.value = row.v[0];
  return r;
}

SqliteStatements::TextResult SqliteStatements::SelectText(const char* sql,
                                                          std::initializer_list<Value> values) {
  TextResult r;
  sqlite3_stmt* s = Bind(sql, values);
  if (!s) return r;
  int rc = sqlite3_step(s);
  if (rc == SQLITE_ROW) {
    r.found = true;
    // Copied before Done, because the reset invalidates the column's memory.
    r.value = ColumnText(s, 0);
  }
  Done(s);
  r.ok = rc == SQLITE_ROW || rc == SQLITE_DONE;
  return r;
}

bool MigrateSqlite(sqlite3* db_, bool full_sync, std::string* error) {
  auto run = [&](const char* sql) {
    char* msg = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &msg) == SQLITE_OK) return true;
    *error = msg ? msg : sqlite3_errmsg(db_);
    sqlite3_free(msg);
    return false;
  };
  // These run outside a transaction, where SQLite would refuse the switch to WAL and ignore
  // foreign_keys. Foreign key enforcement belongs to the connection, so it is turned on at each
  // call.
  if (!run(full_sync ? "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;"
                     : "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;") ||
      !run("PRAGMA foreign_keys = ON;"
           "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, "
           "applied_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now')))"))
    return false;
  int64_t have = 0;
  {
    // The inner scope finalizes this read before the migrations start. An empty table gives
    // version 0.
    Stmt s(db_, "SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
    if (!s.get() || sqlite3_step(s.get()) != SQLITE_ROW) {
      *error = sqlite3_errmsg(db_);
      return false;
    }
    have = sqlite3_column_int64(s.get(), 0);
  }
  int64_t known = static_cast<int64_t>(std::size(kMigrations));
  if (have > known) {
    *error = "database schema version " + std::to_string(have) + " is newer than this server (" +
             std::to_string(known) + ")";
    return false;
  }
  // Version v is entry v - 1: a new file has 0, so entry 0 runs and is recorded as version 1.
  // Applied entries do not run again, so schema changes go in as new entries at the end.
  for (int64_t v = have + 1; v <= known; ++v) {
    if (!run("BEGIN IMMEDIATE")) return false;
    // The version row is written in the migration's own transaction, so a failure leaves neither,
    // while earlier versions stay committed.
    std::string sql = std::string(kMigrations[v - 1]) +
                      ";INSERT INTO schema_migrations (version) VALUES (" + std::to_string(v) + ")";
    if (!run(sql.c_str()) || !run("COMMIT")) {
      std::string keep = *error;
      // Called directly and not through run, so a failed rollback cannot replace the reason for
      // the failure.
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      *error = "migration " + std::to_string(v) + ": " + keep;
      return false;
    }
  }
  return true;
}

}  // namespace tts
