// The social network's state in one SQLite file: accounts and their pictures, friendships,
// who uses the game, access tokens (kept only as digests), app requests and photos.
// Thread-safe: one connection behind a mutex; every write is committed before it returns.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tts::social {

struct Account {
  std::string id, name;
  bool plays = false;  // uses the game
};

struct Session {
  std::string account;
  std::vector<std::string> permissions;
  bool Has(const std::string& p) const;
};

struct Fixture {
  Account account;
  std::optional<std::string> picture;  // PNG bytes
};

class Store {
 public:
  // Opens (and sets up) the file; null with a one-line reason.
  static std::unique_ptr<Store> Open(const std::string& path, std::string* error);
  ~Store();

  // Adds or updates accounts (pictures too) and makes every listed friend a friend of
  // `owner` both ways. All or nothing.
  bool LoadFixtures(const std::string& owner, const std::vector<Fixture>& accounts,
                    std::string* error);

  std::optional<Account> FindAccount(const std::string& id);
  // A new token for the account with those permissions; nullopt when the account is unknown.
  std::optional<std::string> IssueToken(const std::string& account,
                                        const std::vector<std::string>& permissions);
  std::optional<Session> CheckToken(const std::string& token);
  // Friends in id order; `plays`: only those who use the game (true), who do not (false).
  std::vector<Account> Friends(const std::string& account, std::optional<bool> plays);
  bool AreFriends(const std::string& a, const std::string& b);
  // The picture of an account: nullopt for an unknown account, "" when it has none.
  std::optional<std::string> Picture(const std::string& id);
  // Stores a photo; its id, or nullopt on a database failure.
  std::optional<int64_t> AddPhoto(const std::string& account, const std::string& message,
                                  const std::string& png);
  struct Photo {
    std::string account, message, png;
  };
  std::optional<Photo> FindPhoto(int64_t id);
  std::optional<int64_t> AddAppRequest(const std::string& from, const std::vector<std::string>& to,
                                       const std::string& message, const std::string& title,
                                       const std::string& data);
  // Counts for tests and the operators: rows in a table.
  int64_t Count(const std::string& table);

 private:
  explicit Store(sqlite3* db) : db_(db) {}
  bool Exec(const char* sql);
  sqlite3* db_;
  std::mutex mutex_;
};

// SHA-256 of the bytes as 64 lower-case hex digits.
std::string Sha256Hex(const std::string& bytes);

}  // namespace tts::social
