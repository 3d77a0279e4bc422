// Small pure helpers shared by the game and the game server (no SDL, no engine state).
// Any thread (no shared state); it calls nothing back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

// Percent-encodes a value for a URL query component: ASCII letters, digits and "-._~"
// stay, every other byte becomes "%XX" with upper-case hex digits.
std::string QueryEncode(std::string_view value);
// Reverses QueryEncode; "+" stays "+". Bad escapes are kept as written.
std::string QueryDecode(std::string_view value);

// MD5 of the bytes, as 32 lower-case hexadecimal digits.
std::string Md5Hex(std::string_view bytes);
// The same digest from our own code (what Md5Hex is where OpenSSL is missing).
std::string Md5HexPortable(std::string_view bytes);

// "{0}x{1}" style formatting with positional arguments, as the game's report texts use.
// A placeholder without an argument is kept as written.
std::string FormatText(std::string_view format, std::initializer_list<std::string_view> args);

// The non-empty items of a comma-separated list ("a,,b" gives a and b).
std::vector<std::string> SplitCommas(std::string_view list);

}  // namespace eng
