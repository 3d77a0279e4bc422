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
      value = flag.substr(eq + 1);
      flag = flag.substr(0, eq);
    } else if (i + 1 < argc) {
      value = argv[++i];
    }
    if (value.empty()) return flag + " needs a value";
    if (std::string e = each(flag, value); !e.empty()) return e;
  }
  return "";
}

bool ParseUnsigned(const std::string& s, unsigned max, unsigned* out) {
  unsigned v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || v > max) return false;
  *out = v;
  return true;
}

}  // namespace tts
