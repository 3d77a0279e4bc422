/*
 * Splits text into coloured runs with a stack of colours: a colour tag pushes, "[-]" pops, and
 * other characters go to the run of the top colour. StripMarkup joins the texts of those runs, so
 * both agree on what counts as a tag.
 */
#include "engine/ui/markup.h"

namespace eng {
namespace {

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Reads "[rrggbb]" / "[rrggbbaa]" at text[i]; returns the tag length or 0.
size_t ColorTag(std::string_view text, size_t i, Color& out) {
  for (size_t len : {8u, 6u}) {
    if (i + len + 1 >= text.size() || text[i + len + 1] != ']') continue;
    bool ok = true;
    for (size_t k = 1; k <= len; k++) ok &= IsHex(text[i + k]);
    if (!ok) continue;
    uint32_t v =
        static_cast<uint32_t>(std::stoul(std::string(text.substr(i + 1, len)), nullptr, 16));
    // Six digits get full alpha: ff4c4c becomes ff4c4cff.
    if (len == 6) v = (v << 8) | 0xff;
    out = Color::FromRgba(v);
    return len + 2;
  }
  return 0;
}

}  // namespace

std::vector<TextRun> ParseMarkup(std::string_view text, Color base) {
  std::vector<TextRun> runs;
  std::vector<Color> stack{base};
  auto emit = [&](char c) {
    if (runs.empty() || !(runs.back().color == stack.back())) runs.push_back({"", stack.back()});
    runs.back().text.push_back(c);
  };
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] == '[') {
      // The size check keeps the base colour at the bottom, so stack.back() always exists.
      if (text.substr(i, 3) == "[-]" && stack.size() > 1) {
        stack.pop_back();
        i += 2;
        continue;
      }
      Color c;
      if (size_t n = ColorTag(text, i, c)) {
        // The tag's alpha multiplies the label's own.
        c.a *= base.a;
        stack.push_back(c);
        // The loop's own i++ steps over the tag's last character.
        i += n - 1;
        continue;
      }
    }
    emit(text[i]);
  }
  return runs;
}

std::string StripMarkup(std::string_view text) {
  std::string out;
  for (const auto& r : ParseMarkup(text, Color{})) out += r.text;
  return out;
}

}  // namespace eng
