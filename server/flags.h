// Command-line flags of the small service programs (the social stand-in, the site server):
// "--flag value" and "--flag=value", every flag with a value.
#pragma once

#include <functional>
#include <string>

namespace tts {

// Calls `each` for every flag and its value; it answers "" when it took them, else the
// reason. Returns "" when every flag was taken, "-" for --help or -h, else the first reason
// (a flag without a value included).
std::string ReadFlags(
    int argc, char** argv,
    const std::function<std::string(const std::string& flag, const std::string& value)>& each);

// A whole decimal number from 0 to max.
bool ParseUnsigned(const std::string& s, unsigned max, unsigned* out);

}  // namespace tts
