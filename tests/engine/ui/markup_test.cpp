/*
 * Checks how text with colour tags is split into runs of one colour, and how the tags are
 * stripped. Each table row gives a text and the runs expected from ParseMarkup with white as the
 * base colour.
 */
#include <gtest/gtest.h>

#include "engine/ui/markup.h"

namespace {

using eng::Color;
using eng::TextRun;

const Color kWhite{1, 1, 1, 1};
const Color kRed = Color::FromRgba(0xff4c4cff);
const Color kGreen = Color::FromRgba(0x00ff00ff);

// The name becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores.
struct MarkupCase {
  const char* name;
  const char* text;
  std::vector<TextRun> runs;
};

class Markup : public testing::TestWithParam<MarkupCase> {};

TEST_P(Markup, Parses) {
  EXPECT_EQ(eng::ParseMarkup(GetParam().text, kWhite), GetParam().runs);
}

// Colours nest like a stack: in "a[00ff00]b[-]c[-]d" after a red tag, the first [-] returns to red
// and the second to white. A [-] with nothing open is plain text.
INSTANTIATE_TEST_SUITE_P(
    Texts, Markup,
    testing::Values(MarkupCase{"plain", "Score 12", {{"Score 12", kWhite}}},
                    MarkupCase{"coloured", "[ff4c4c]Best[-] 3", {{"Best", kRed}, {" 3", kWhite}}},
                    MarkupCase{"nested_returns_to_outer",
                               "[ff4c4c]a[00ff00]b[-]c[-]d",
                               {{"a", kRed}, {"b", kGreen}, {"c", kRed}, {"d", kWhite}}},
                    MarkupCase{"unterminated_colour_runs_to_end", "[ff4c4c]red", {{"red", kRed}}},
                    MarkupCase{
                        "literal_brackets", "[x] [12345] [-]", {{"[x] [12345] [-]", kWhite}}},
                    MarkupCase{"unclosed_tag", "[ff4c4c", {{"[ff4c4c", kWhite}}},
                    MarkupCase{"alpha_tag", "[ff4c4c80]h", {{"h", Color::FromRgba(0xff4c4c80)}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Markup, StripKeepsLiteralText) {
  EXPECT_EQ(eng::StripMarkup("[ff4c4c]9[-] / [x]"), "9 / [x]");
}

}  // namespace
