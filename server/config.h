// Command-line options of tumbleton-server.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tts {

// A token bucket: `per_second` tokens flow in, at most `burst` are held.
struct RateLimit {
  double per_second = 1.0;
  double burst = 10.0;
};

struct Options {
  std::string listen = "127.0.0.1";
  uint16_t port = 8470;
  std::string port_file;         // when set, the bound port is written there (for --port 0)
  std::string db;                // SQLite path or postgresql:// URL; empty = the data folder
  std::string settings_file;     // empty = the built-in settings document
  std::string check_prefix;      // the 11-character play-log check prefix
  std::string log_file;          // log lines also go here when set
  unsigned threads = 4;          // I/O threads
  unsigned db_pool = 0;          // PostgreSQL connections; 0 = the store's default
  bool sqlite_full_sync = true;  // fsync each SQLite commit; --sqlite-sync normal relaxes it
  unsigned max_connections = 1024;
  unsigned max_per_address = 256;  // concurrent connections from one client address
  double idle_timeout_s = 30.0;
  double drain_timeout_s = 10.0;
  size_t max_target = 16384;            // request target (path and query), in bytes
  size_t max_header = 32768;            // whole request head, in bytes: the target and 16 KiB
  size_t sqlite_wal_limit = 64u << 20;  // write-ahead log size that forces a restart
  size_t max_report = 2048;             // stored length of an error report text
  RateLimit create_rate{2.0, 120.0};
  RateLimit report_rate{5.0, 100.0};
  RateLimit record_rate{1.0, 30.0};
  size_t max_record = 1 << 20;             // largest run record body, in bytes
  bool rank_verified_only = false;         // --rank verified
  std::vector<std::string> allow_origins;  // pages that may call the server cross-origin
};

// The play-log check prefix used when neither --check-prefix nor TT_CHECK_PREFIX is given.
inline constexpr const char* kDefaultCheckPrefix = "tumbleton01";

// The default database file: $XDG_DATA_HOME/tumbleton/server.db or
// ~/.local/share/tumbleton/server.db.
std::string DefaultDbPath();

// Parses argv. On a bad flag returns nullopt with a one-line reason in *error;
// on --help returns nullopt with an empty *error and the usage in *usage.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string* error,
                                    std::string* usage);

}  // namespace tts
