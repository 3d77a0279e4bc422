/*
 * Converts floats to and from text, either through the standard library or through strtof and
 * snprintf. The preprocessor test at the end picks which pair the public functions forward to; the
 * portable pair is compiled in both cases.
 */
#include "engine/util/float_chars.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace eng {

std::from_chars_result FloatFromCharsPortable(const char* first, const char* last, float& value) {
  // strtof takes more than from_chars does: leading space, "+" and hex.
  auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  const char* p = first;
  if (p != last && *p == '-') p++;
  // Matches a prefix regardless of case: | 0x20 lowers ASCII letters, so w must be lower-case.
  auto word = [&](const char* w) {
    size_t n = std::strlen(w);
    if (static_cast<size_t>(last - p) < n) return false;
    for (size_t k = 0; k < n; k++)
      if ((p[k] | 0x20) != w[k]) return false;
    return true;
  };
  // A lone "-" or "." fails here, as do a leading space and "+", before strtof could accept them.
  bool starts = p != last && (is_digit(*p) || (*p == '.' && p + 1 != last && is_digit(p[1])) ||
                              word("inf") || word("nan"));
  bool hex_or_word = p != last && p + 1 != last && p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
  if (!starts) return {first, std::errc::invalid_argument};
  // The copy ends in a null and stops strtof from reading past last.
  std::string text(first, last);
  // For "-0x1f" the text is cut to "-0", and the returned pointer stops at the "x".
  if (hex_or_word) text.resize(static_cast<size_t>(p - first) + 1);  // "0x1" reads as 0
  char* end = nullptr;
  // strtof does not clear errno on success, so an old ERANGE would look like a failure.
  errno = 0;
  float v = std::strtof(text.c_str(), &end);
  const char* ptr = first + (end - text.c_str());
  // ERANGE can also come with a subnormal result, which is kept; only overflow to infinity or
  // underflow to zero is an error.
  if (errno == ERANGE && (std::isinf(v) || v == 0)) return {ptr, std::errc::result_out_of_range};
  value = v;
  return {ptr, std::errc()};
}

std::to_chars_result FloatToCharsGeneralPortable(char* first, char* last, float value,
                                                 int precision) {
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%.*g", precision, static_cast<double>(value));
  // n leaves out the terminating null, which is not copied, so a number that exactly fills the
  // range fits.
  if (n < 0 || n > last - first) return {last, std::errc::value_too_large};
  std::memcpy(first, buf, static_cast<size_t>(n));
  return {first + n, std::errc()};
}

#if defined(__cpp_lib_to_chars) || !defined(_LIBCPP_VERSION)
std::from_chars_result FloatFromChars(const char* first, const char* last, float& value) {
  return std::from_chars(first, last, value);
}
std::to_chars_result FloatToCharsGeneral(char* first, char* last, float value, int precision) {
  return std::to_chars(first, last, value, std::chars_format::general, precision);
}
#else
std::from_chars_result FloatFromChars(const char* first, const char* last, float& value) {
  return FloatFromCharsPortable(first, last, value);
}
std::to_chars_result FloatToCharsGeneral(char* first, char* last, float value, int precision) {
  return FloatToCharsGeneralPortable(first, last, value, precision);
}
#endif

}  // namespace eng
