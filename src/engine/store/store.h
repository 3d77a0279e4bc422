// The persistent key-value store of integers and texts, on SQLite (WAL, synchronous
// NORMAL): every write is durable when the call returns. A missing key reads 0 or "".
// A file that is not a readable store is moved aside under a new name with an error line
// and a fresh store is started; nothing is deleted.
#pragma once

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

  // Opens (or creates) the file; false with an error line when it cannot.
  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const;
  const std::string& Path() const { return path_; }

  int GetInt(std::string_view key) const;
  std::string GetString(std::string_view key) const;
  void SetInt(std::string_view key, int value);
  void SetString(std::string_view key, std::string_view value);
  bool Has(std::string_view key) const;
  void Delete(std::string_view key);
  void DeleteAll();

  // The store the game uses (opened by the executable; tests open it on a temp file).
  static Store& Default();
  // "$XDG_DATA_HOME/tumbleton" or "~/.local/share/tumbleton".
  static std::string DefaultDataDir();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string path_;
};

}  // namespace eng
