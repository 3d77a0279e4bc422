// The persistent key-value store of integers and texts, on SQLite (WAL, synchronous
// NORMAL, set on every open): every write is durable when the call returns, in the sense
// that the process may be killed right afterwards and nothing is lost. A missing key
// reads 0 or "".
//
// A key holds one value, an integer or a text: SetInt replaces a text under the same key
// and SetString replaces an integer. Reading the other kind gives the missing value, so
// after SetInt("a", 5) GetString("a") is "" (and after SetString("b", "7") GetInt("b") is
// 0): nothing is converted.
//
// A file that is not a readable store (not SQLite, corrupt, or a foreign table layout) is
// moved aside to "<file>.bad-<YYYYMMDD-HHMMSS>" (with its -wal/-shm companions) with an
// error line, and a fresh store is started; nothing is deleted. The rows of a damaged
// store that can still be read (all of them when only an index is lost) are copied into
// the fresh one first, and the line says how many. A store that exists but cannot be
// written (a read-only folder) is opened read-only with one error line: reads find what
// it holds, writes are dropped without further lines.
//
// Failures never throw: they log an error line; reads then give 0 or "".
// Main thread only; Transaction runs its writes within the call.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace eng {

class Store {
 public:
  Store();
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Opens (or creates) the file, making its folder if needed; closes any file open
  // before. False with an error line when it cannot.
  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const;
  const std::string& Path() const { return path_; }

  // 0 when missing or when the key holds a text.
  int GetInt(std::string_view key) const;
  // "" when missing or when the key holds an integer.
  std::string GetString(std::string_view key) const;
  // Durable on return; an error line when the store is not open or the write failed.
  void SetInt(std::string_view key, int value);
  void SetString(std::string_view key, std::string_view value);
  // Runs `writes` (SetInt, SetString, Delete on this store) as one transaction: after a
  // crash either all of them or none are in the file. False, with nothing written, when
  // a write or the commit failed (each failure is logged). Not nested.
  bool Transaction(const std::function<void()>& writes);
  // True when the key holds a value of either kind.
  bool Has(std::string_view key) const;
  void Delete(std::string_view key);
  void DeleteAll();

  // The store the game uses (opened by the executable; tests open it on a temp file).
  static Store& Default();
  // "$XDG_DATA_HOME/tumbleton" or "~/.local/share/tumbleton".
  static std::string DefaultDataDir();
  // DefaultDataDir() + "/store.db": the file the executable opens unless told otherwise.
  static std::string DefaultPath();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string path_;
};

}  // namespace eng
