// Colour markup in label texts: "[ff4c4c]red[-] plain". "[rrggbb]" or "[rrggbbaa]" pushes
// a colour, "[-]" returns to the one outside it. Anything else in brackets, an unclosed
// bracket or a stray "[-]" stays literal text.
// Any thread (no shared state); it calls nothing back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

namespace eng {

struct TextRun {
  std::string text;
  Color color;
  bool operator==(const TextRun&) const = default;
};

// Splits `text` into runs; `base` is the label's own colour. Adjacent runs of one colour
// are merged.
std::vector<TextRun> ParseMarkup(std::string_view text, Color base);
// The text without markup.
std::string StripMarkup(std::string_view text);

}  // namespace eng
