/*
 * Splits the command line into flag and value pairs and hands each to a callback, stopping at the
 * first non-empty answer; the service flags are then checked and stored in the options.
 */
#include "server/flags.h"

#include <charconv>

namespace tts {

std::string ReadFlags(
    int argc, char** argv,
    const std::function<std::string(const std::string& flag, const std::string& value)>& each) {
  for (int i = 1; i < argc; i++) {
    std::string flag = argv[i], value;
    if (flag == "--help" || flag == "-h") return "-";
    if (auto eq = flag.find('='); eq != std::string::npos) {
      // Taken before flag is shortened; only the first '=' splits, so "--log=a=b" yields "a=b".
      value = flag.substr(eq + 1);
      flag = flag.substr(0, eq);
    } else if (i + 1 < argc) {
      // Taken even if it looks like a flag: "--log --port" logs to "--port".
      value = argv[++i];
    }
    if (value.empty()) return flag + " needs a value";
    if (std::string e = each(flag, value); !e.empty()) return e;
  }
  return "";
}

std::optional<std::string> ReadServiceFlag(const std::string& flag, const std::string& value,
                                           ServiceOptions* o) {
  unsigned n = 0;
  if (flag == "--listen") {
    o->listen = value;
  } else if (flag == "--port") {
    if (!ParseUnsigned(value, 65535, &n)) return "--port expects 0 to 65535, not '" + value + "'";
    o->port = static_cast<uint16_t>(n);
  } else if (flag == "--port-file") {
    o->port_file = value;
  } else if (flag == "--log") {
    o->log_file = value;
  } else if (flag == "--threads") {
    if (!ParseUnsigned(value, 64, &n) || n == 0)
      return "--threads expects 1 to 64, not '" + value + "'";
    o->threads = n;
  } else {
    return std::nullopt;
  }
  return "";
}

bool ParseUnsigned(const std::string& s, unsigned max, unsigned* out) {
  unsigned v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Empty, signed or overflowing text sets ec; the pointer test rejects a tail, as in "80x". On
  // failure *out stays untouched.
  if (ec != std::errc() || p != s.data() + s.size() || v > max) return false;
  *out = v;
  return true;
}

}  // namespace tts
