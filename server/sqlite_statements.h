// Prepared-statement helpers over one SQLite connection, and its schema migrations.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

namespace tts {

// One prepared statement, finalized with its owner.
class Stmt {
 public:
  Stmt(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) != SQLITE_OK)
      stmt_ = nullptr;
  }
  ~Stmt() { sqlite3_finalize(stmt_); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// Statements are prepared once per connection and kept; values are bound by position.
class SqliteStatements {
 public:
  explicit SqliteStatements(sqlite3* db) : db_(db) {}

 protected:
  struct Value {
    bool is_text;
    int64_t i;
    const std::string* s;
  };
  static Value Int(int64_t v) { return {false, v, nullptr}; }
  static Value Text(const std::string& v) { return {true, 0, &v}; }
  struct IntResult {
    bool ok = false, found = false;
    int64_t value = 0;
  };
  struct TextResult {
    bool ok = false, found = false;
    std::string value;
  };
  struct Row {
    bool found = false;
    int64_t v[8] = {};
    unsigned null_mask = 0;
  };

  sqlite3_stmt* Prepare(const char* sql);
  sqlite3_stmt* Bind(const char* sql, std::initializer_list<Value> values);
  static void Done(sqlite3_stmt* s);
  static std::string ColumnText(sqlite3_stmt* s, int col);
  bool Exec(const char* sql, std::initializer_list<Value> values);
  bool SelectRow(const char* sql, std::initializer_list<Value> values, int cols, Row* row);
  IntResult SelectInt(const char* sql, std::initializer_list<Value> values);
  TextResult SelectText(const char* sql, std::initializer_list<Value> values);

  sqlite3* db_;
  std::unordered_map<const char*, std::unique_ptr<Stmt>> stmts_;
};

// Sets the connection up (WAL, sync level, foreign keys) and applies the missing schema
// versions. False with a reason, also when the file comes from a newer server.
bool MigrateSqlite(sqlite3* db, bool full_sync, std::string* error);

}  // namespace tts
