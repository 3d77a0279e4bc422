/*
 * Turns the server's command line and environment into one checked Options value, or into an error
 * message or the help text. ParseOptions keeps a table from flag name to setter; each setter
 * parses its text with the small strict parsers above it, checks the range and writes straight
 * into the Options being built. The argument loop only splits names from values and stops at the
 * first failure. Values that depend on others, or that fall back to a default, are settled after
 * the loop, when every flag has been seen.
 */
#include "server/config.h"

#include <charconv>
#include <cstdlib>
#include <functional>
#include <map>

#include "server/http_server.h"

namespace tts {
namespace {

// Plain text that nothing ties to the flag table in ParseOptions: a new flag, default or limit has
// to be changed here as well.
const char* kUsage =
    "usage: tumbleton-server [flags]\n"
    "  --listen ADDR          address to bind (default 127.0.0.1)\n"
    "  --port N               port (default 8470; 0 picks a free one)\n"
    "  --port-file FILE       write the bound port to FILE\n"
    "  --db PATH|URL          SQLite file or postgresql:// URL\n"
    "                         (default $XDG_DATA_HOME/tumbleton/server.db)\n"
    "  --settings FILE        JSON object served as server.txt (re-read on change)\n"
    "  --check-prefix TEXT    11-character play-log check prefix (or TT_CHECK_PREFIX)\n"
    "  --log FILE             also append log lines to FILE\n"
    "  --threads N            I/O threads (default 4)\n"
    "  --db-pool N            PostgreSQL connections: one syncing, half the rest writing\n"
    "                         (default: 4 writing and one reading per thread)\n"
    "  --sqlite-sync MODE     full (default: every commit reaches the disk) or normal\n"
    "  --rank all|verified    rank.txt ranks every run, verified ones marked (default),\n"
    "                         or verified runs only\n"
    "  --record-rate R/B      run records per second per address / burst (1/30)\n"
    "  --max-record BYTES     largest run record accepted (default 1048576)\n"
    "  --max-connections N    concurrent connections (default 1024)\n"
    "  --max-per-address N    concurrent connections from one address (default 256)\n"
    "  --idle-timeout SEC     idle and read time-out per connection (default 30)\n"
    "  --drain-timeout SEC    time in-flight requests get on SIGTERM (default 10)\n"
    "  --max-target BYTES     longest request path and query (default 16384, at most 32768)\n"
    "  --sqlite-wal-limit MB  write-ahead log size that makes SQLite start it over (default 64)\n"
    "  --max-report BYTES     stored length of an error report (default 2048)\n"
    "  --create-rate R/B      account creations per second per address / burst (2/120)\n"
    "  --report-rate R/B      error reports per second per address / burst (5/100)\n"
    "  --allow-origin ORIGIN  a web page's origin (http://127.0.0.1:8480) whose cross-origin\n"
    "                         requests are answered; repeatable (default: none)\n";

constexpr uint64_t kMaxTarget = 32768;

// Accepts decimal digits only: from_chars takes no sign or leading space for an unsigned type,
// reports empty and overflowing input as errors, and stops early on "12x", which the end check
// catches. The output is untouched on failure.
bool ParseUnsigned(const std::string& s, uint64_t max, uint64_t* out) {
  uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || v > max) return false;
  *out = v;
  return true;
}

bool ParseDouble(const std::string& s, double* out) {
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  // Empty text needs its own test, because strtod then stops at the start, which is also the end.
  // Writing !(v >= 0) instead of v < 0 refuses NaN too, and the upper bound refuses infinity.
  if (s.empty() || end != s.c_str() + s.size() || !(v >= 0) || v > 1e9) return false;
  *out = v;
  return true;
}

// Reads "1/30" as 1 per second with a burst of 30. The rate may be 0 but the burst must be at
// least 1. "1/2/3" fails because "2/3" is not a number. Both halves go into a local first, so a
// bad second half leaves the output as it was.
bool ParseRate(const std::string& s, RateLimit* out) {
  auto slash = s.find('/');
  if (slash == std::string::npos) return false;
  RateLimit r;
  if (!ParseDouble(s.substr(0, slash), &r.per_second) ||
      !ParseDouble(s.substr(slash + 1), &r.burst) || r.burst < 1)
    return false;
  *out = r;
  return true;
}

}  // namespace

// An empty variable counts as unset. With neither XDG_DATA_HOME nor HOME the result is relative to
// the working directory: ./.local/share/tumbleton/server.db. Only the path is formed; no directory
// is created.
std::string DefaultDbPath() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  std::string base;
  if (xdg && *xdg) {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && *home ? home : ".") + "/.local/share";
  }
  return base + "/tumbleton/server.db";
}

// An empty result has two meanings, which the caller tells apart by the error text: empty with the
// usage filled in for help, non-empty for a bad command line. A repeated flag overwrites its
// earlier value, except --allow-origin, which adds to a list.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string* error,
                                    std::string* usage) {
  Options o;
  // Read before the flags, so --check-prefix overrides it.
  if (const char* env = std::getenv("TT_CHECK_PREFIX")) o.check_prefix = env;
  using Setter = std::function<bool(const std::string&)>;
  // Parses in 64 bits and then narrows to the field's own type, so the upper bound given must fit
  // that type.
  auto unsigned_into = [](auto* field, uint64_t lo, uint64_t hi) {
    return Setter([field, lo, hi](const std::string& v) {
      uint64_t n = 0;
      if (!ParseUnsigned(v, hi, &n) || n < lo) return false;
      *field = static_cast<std::remove_reference_t<decltype(*field)>>(n);
      return true;
    });
  };
  // Stores first and then judges: an empty value such as "--db=" is refused, which ends the whole
  // parse.
  auto text_into = [](std::string* field) {
    return Setter([field](const std::string& v) {
      *field = v;
      return !v.empty();
    });
  };
  auto seconds_into = [](double* field) {
    return Setter([field](const std::string& v) { return ParseDouble(v, field) && *field > 0; });
  };
  // The setters hold pointers and references into the local Options, so the table must not outlive
  // this call.
  std::map<std::string, Setter> flags = {
      {"--listen", text_into(&o.listen)},
      {"--port", unsigned_into(&o.port, 0, 65535)},
      {"--port-file", text_into(&o.port_file)},
      {"--db", text_into(&o.db)},
      {"--settings", text_into(&o.settings_file)},
      {"--check-prefix", text_into(&o.check_prefix)},
      {"--log", text_into(&o.log_file)},
      {"--threads", unsigned_into(&o.threads, 1, 256)},
      {"--db-pool", unsigned_into(&o.db_pool, 1, 1024)},
      {"--max-connections", unsigned_into(&o.max_connections, 1, 1000000)},
      {"--idle-timeout", seconds_into(&o.idle_timeout_s)},
      {"--drain-timeout", seconds_into(&o.drain_timeout_s)},
      {"--max-per-address", unsigned_into(&o.max_per_address, 1, 1000000)},
      // The head limit follows the target's; no field may reach 64 KiB.
      {"--max-target", unsigned_into(&o.max_target, 64, kMaxTarget)},
      {"--sqlite-wal-limit",
       [&o](const std::string& v) {
         uint64_t mb = 0;
         if (!ParseUnsigned(v, 1 << 20, &mb) || mb < 1) return false;
         // Megabytes to bytes: 64 becomes 67108864. The cast comes before the shift so that the
         // shift is done in the wider type.
         o.sqlite_wal_limit = static_cast<size_t>(mb) << 20;
         return true;
       }},
      {"--max-report", unsigned_into(&o.max_report, 16, 1 << 20)},
      {"--sqlite-sync",
       [&o](const std::string& v) {
         if (v != "full" && v != "normal") return false;
         o.sqlite_full_sync = v == "full";
         return true;
       }},
      {"--rank",
       [&o](const std::string& v) {
         if (v != "all" && v != "verified") return false;
         o.rank_verified_only = v == "verified";
         return true;
       }},
      {"--record-rate", [&o](const std::string& v) { return ParseRate(v, &o.record_rate); }},
      {"--max-record",
       [&o](const std::string& v) {
         // At most nine digits, so stoul gets nothing it could throw on; zero is refused
         // afterwards.
         if (v.empty() || v.size() > 9 || v.find_first_not_of("0123456789") != std::string::npos)
           return false;
         o.max_record = std::stoul(v);
         return o.max_record > 0;
       }},
      {"--create-rate", [&o](const std::string& v) { return ParseRate(v, &o.create_rate); }},
      {"--report-rate", [&o](const std::string& v) { return ParseRate(v, &o.report_rate); }},
      {"--allow-origin",
       [&o](const std::string& v) {
         if (!IsOrigin(v)) return false;
         o.allow_origins.push_back(v);
         return true;
       }},
  };
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::string value;
    bool has_value = false;
    // Help is recognised only where a flag name is expected. It ends the parse at once, so later
    // arguments go unchecked, while an earlier bad one has already failed.
    if (name == "--help" || name == "-h") {
      error->clear();
      *usage = kUsage;
      return std::nullopt;
    }
    // Splits at the first equals sign only, so a database URL may contain more of them.
    if (auto eq = name.find('='); eq != std::string::npos && name.rfind("--", 0) == 0) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      has_value = true;
    }
    auto it = flags.find(name);
    if (it == flags.end()) {
      *error = "unknown flag '" + name + "' (see --help)";
      return std::nullopt;
    }
    if (!has_value) {
      if (i + 1 >= args.size()) {
        *error = "flag " + name + " needs a value";
        return std::nullopt;
      }
      // Takes the next argument whatever it looks like, even one starting with dashes, and
      // advances the index so it is not read again as a flag.
      value = args[++i];
    }
    if (!it->second(value)) {
      // The prefix is a secret: never echo its value.
      std::string shown = name == "--check-prefix" ? "(hidden)" : "'" + value + "'";
      *error = "bad value " + shown + " for " + name;
      return std::nullopt;
    }
  }
  if (o.check_prefix.empty()) o.check_prefix = kDefaultCheckPrefix;
  // Also covers the environment value, which passed through no setter. The length is in bytes, so
  // a non-ASCII UTF-8 character counts more than once.
  if (o.check_prefix.size() != 11) {
    *error = "the play-log check prefix must be exactly 11 bytes long";
    return std::nullopt;
  }
  // Must follow the loop, since --max-target can change the base. At the largest target this gives
  // 32768 + 16384 = 49152, still below 65536.
  o.max_header = o.max_target + 16384;
  if (o.db.empty()) o.db = DefaultDbPath();
  return o;
}

}  // namespace tts
