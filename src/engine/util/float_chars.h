// Floats to and from text as std::from_chars and std::to_chars (general format) define
// them: correctly rounded, "C" locale, no leading space or "+". The web build's libc++ 13
// has only the integer forms; there the same results come from strtof and "%.*g".
// Any thread.
#pragma once

#include <charconv>

namespace eng {

// As std::from_chars(first, last, value): ptr past the number; errc::invalid_argument
// when none starts at `first`; errc::result_out_of_range (value untouched) when it
// overflows or underflows to zero.
std::from_chars_result FloatFromChars(const char* first, const char* last, float& value);
// As std::to_chars(first, last, value, std::chars_format::general, precision).
std::to_chars_result FloatToCharsGeneral(char* first, char* last, float value, int precision);

// The strtof and snprintf forms, used where the library lacks them (and tested against
// the library's forms where it has them).
std::from_chars_result FloatFromCharsPortable(const char* first, const char* last, float& value);
std::to_chars_result FloatToCharsGeneralPortable(char* first, char* last, float value,
                                                 int precision);

}  // namespace eng
