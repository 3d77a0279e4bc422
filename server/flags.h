// Command-line flags of the small service programs (the social stand-in, the site server):
// "--flag value" and "--flag=value", every flag with a value.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tts {

// Calls `each` for every flag and its value; it answers "" when it took them, else the
// reason. Returns "" when every flag was taken, "-" for --help or -h, else the first reason
// (a flag without a value included).
std::string ReadFlags(
    int argc, char** argv,
    const std::function<std::string(const std::string& flag, const std::string& value)>& each);

// What every small service takes: where it listens and logs, and its I/O threads.
struct ServiceOptions {
  std::string listen = "127.0.0.1", port_file, log_file;
  uint16_t port = 0;
  unsigned threads = 2;
};

// Takes --listen, --port, --port-file, --log and --threads: "" when taken, the reason when
// the value is bad, nothing when `flag` is none of them.
std::optional<std::string> ReadServiceFlag(const std::string& flag, const std::string& value,
                                           ServiceOptions* o);

// A whole decimal number from 0 to max.
bool ParseUnsigned(const std::string& s, unsigned max, unsigned* out);

}  // namespace tts
