/*
 * Encodes and decodes URL query values, fills numbered placeholders and splits comma lists. Each
 * function makes one pass over its input and builds a new result; malformed escapes and
 * placeholders are copied through as ordinary text.
 */
#include "engine/util/text.h"

#include <vector>

namespace eng {

std::string QueryEncode(std::string_view value) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size() * 3);
  // Unsigned, so that bytes from 0x80 up give table indexes 0 to 15: C3 becomes "%C3".
  for (unsigned char c : value) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                c == '-' || c == '.' || c == '_' || c == '~';
    if (keep) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

static int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string QueryDecode(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); i++) {
    // Both digits must lie inside the text; a trailing "%4" is copied as it is.
    if (value[i] == '%' && i + 2 < value.size()) {
      int hi = HexDigit(value[i + 1]), lo = HexDigit(value[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        // With the loop's own step this passes all three characters: "%41" gives 4 * 16 + 1 = 65,
        // "A".
        i += 2;
        continue;
      }
    }
    out.push_back(value[i]);
  }
  return out;
}

std::string FormatText(std::string_view format, std::initializer_list<std::string_view> args) {
  std::vector<std::string_view> list(args);
  std::string out;
  for (size_t i = 0; i < format.size(); i++) {
    if (format[i] == '{') {
      size_t close = format.find('}', i);
      // Leaves "{}" as written, since it holds no index.
      if (close != std::string_view::npos && close > i + 1) {
        std::string_view digits = format.substr(i + 1, close - i - 1);
        bool numeric = digits.find_first_not_of("0123456789") == std::string_view::npos;
        if (numeric) {
          size_t index = std::stoul(std::string(digits));
          if (index < list.size()) {
            out.append(list[index]);
            // Resumes after the brace, so braces inside an inserted argument are not expanded.
            i = close;
            continue;
          }
        }
      }
    }
    // Only this one character is copied, so a later "{" still gets its turn: "{a{0}}" with "x"
    // gives "{ax}".
    out.push_back(format[i]);
  }
  return out;
}

std::vector<std::string> SplitCommas(std::string_view list) {
  std::vector<std::string> out;
  size_t start = 0;
  // When start equals the size, after a trailing comma or for an empty list, the last round adds
  // nothing and ends the loop.
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string_view::npos) comma = list.size();
    if (comma > start) out.emplace_back(list.substr(start, comma - start));
    start = comma + 1;
  }
  return out;
}

}  // namespace eng
