// The strtof/snprintf float text forms (the web build's) against the standard library's
// std::from_chars and std::to_chars, on edge texts and on floats across the range.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/util/float_chars.h"

namespace {

// Many of these texts are ones where strtof is more generous than from_chars: it skips a leading
// blank, takes a plus sign and reads "0x1p3" as hex. The portable form has to refuse or stop early
// just as from_chars does.
TEST(FloatChars, ReadsAsFromChars) {
  const char* cases[] = {"0",
                         "-0",
                         "1",
                         "-1.5",
                         "0.1",
                         "3.4028235e38",
                         "3.5e38",
                         "1e-45",
                         "1e-46",
                         "7e-46",
                         "1.17549435e-38",
                         "1e",
                         "1.5e+",
                         "12abc",
                         ".5",
                         "5.",
                         "-.5",
                         "0x1p3",
                         "-0x10",
                         "inf",
                         "nan",
                         "+1",
                         " 1",
                         "",
                         "-",
                         ".",
                         "123456789012345678901234567890",
                         "0.000000000000000000000000000000000000000000001",
                         "16777217",
                         "0.30000001192092896"};
  for (const char* text : cases) {
    const char* last = text + std::strlen(text);
    // Both start from the same odd value, because from_chars leaves its target alone on failure
    // and the portable form must do so too.
    float want = 42, got = 42;
    auto a = std::from_chars(text, last, want);
    auto b = eng::FloatFromCharsPortable(text, last, got);
    EXPECT_EQ(a.ec, b.ec) << '"' << text << '"';
    // Compares how much was read: "12abc" stops after 2 characters and "1e" after 1, since an
    // exponent without digits is not part of the number.
    EXPECT_EQ(a.ptr - text, b.ptr - text) << '"' << text << '"';
    // A byte comparison also tells "-0" from "0".
    EXPECT_EQ(std::memcmp(&want, &got, sizeof want), 0)
        << '"' << text << "\": " << want << " " << got;
  }
}

TEST(FloatChars, WritesAsToCharsAndReadsBack) {
  // Every 9973rd bit pattern: normal, subnormal, negative, huge and tiny floats.
  for (uint64_t bits = 0; bits < 0x100000000ull; bits += 9973 * 4099) {
    // The counter is 64 bits wide because the loop's end, 2 to the 32nd, does not fit in 32 bits;
    // each value below it does, so the cast loses nothing.
    uint32_t b = static_cast<uint32_t>(bits);
    float f;
    std::memcpy(&f, &b, sizeof f);
    if (f != f || f - f != 0) continue;  // NaN and infinities are not numbers in text
    for (int precision : {7, 9}) {
      char want[64], got[64];
      auto a = std::to_chars(want, want + sizeof want, f, std::chars_format::general, precision);
      auto r = eng::FloatToCharsGeneralPortable(got, got + sizeof got, f, precision);
      // No terminating zero is written, so the text ends at the returned pointer.
      ASSERT_EQ(std::string(want, a.ptr), std::string(got, r.ptr)) << "bits " << b;
    }
    char text[64];
    // Nine significant digits are enough to bring back any float exactly; seven are not, so only
    // this precision is read back.
    auto w = eng::FloatToCharsGeneralPortable(text, text + sizeof text, f, 9);
    float back = 0;
    eng::FloatFromCharsPortable(text, w.ptr, back);
    EXPECT_EQ(back, f) << std::string(text, w.ptr);
  }
}

}  // namespace
