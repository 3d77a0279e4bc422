// The committed tap scripts fly the pig through each section of the first main stage in
// headless direct play of the real executable; the trace shows the walk out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "support/game_process.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

using tt::GameRun;

GameRun Game(const tt::TempDir& dir, const std::string& args) {
  return tt::RunGame(TT_GAME_BINARY, dir, args);
}

// The trace holds one JSON value per line. A malformed or blank line makes json::parse throw,
// which fails the calling test; a file that cannot be opened gives an empty list, so a caller has
// to check that the events it needs were there.
std::vector<json> ReadTrace(const std::string& path) {
  std::vector<json> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) out.push_back(json::parse(line));
  return out;
}

struct ReplayCase {
  std::string section;
  int stage;         // main stage index
  int next_section;  // section index loaded after the walk out (-1: the boss section)
};
// GoogleTest finds this by argument-dependent lookup and prints the section name when a case
// fails.
void PrintTo(const ReplayCase& c, std::ostream* os) {
  *os << c.section;
}
class SectionReplay : public testing::TestWithParam<ReplayCase> {};

// Every section with a committed tap script (content/replays/Tilemap{M}_{S}.txt); after
// the last section of a main stage comes its boss section.
std::vector<ReplayCase> Sections() {
  namespace fs = std::filesystem;
  // This runs while the parameterized tests are being registered, so a missing replays directory
  // throws outside any single test.
  std::vector<ReplayCase> out;
  std::string content = std::string(TT_SOURCE_DIR) + "/content";
  for (const auto& e : fs::directory_iterator(content + "/replays")) {
    std::string stem = e.path().stem().string();
    int m = 0, s = 0;
    // The extra %c catches trailing text: "Tilemap1_2" converts two fields and is kept,
    // "Tilemap1_2x" converts three and is skipped, "Tilemap1_B" converts only one.
    char rest = 0;
    if (e.path().extension() != ".txt" ||
        std::sscanf(stem.c_str(), "Tilemap%d_%d%c", &m, &s, &rest) != 2)
      continue;
    // File names count from 1 and the indices from 0, so s is already the index of the following
    // section. For Tilemap1_2 the map looked for is Tilemap1_3.tmj; if it exists the case is
    // {"Tilemap1_2", 0, 2}, otherwise its last field is -1.
    std::string next = "Tilemap" + std::to_string(m) + "_" + std::to_string(s + 1);
    bool more = fs::exists(content + "/maps/" + next + ".tmj");
    out.push_back({stem, m - 1, more ? s : -1});
  }
  // Directory iteration has no specified order; sorting keeps the order of the cases the same from
  // run to run.
  std::sort(out.begin(), out.end(),
            [](const ReplayCase& a, const ReplayCase& b) { return a.section < b.section; });
  return out;
}

TEST_P(SectionReplay, ThePigWalksOutWithoutDying) {
  std::string section = GetParam().section;
  std::string script = std::string(TT_SOURCE_DIR) + "/content/replays/" + section + ".txt";
  tt::TempDir dir;
  // 75 seconds at most; the run stops a little after the walk out.
  GameRun r =
      Game(dir, "--headless --seed 1 --frames 4600 --direct " + section + " --input '" + script +
                    "' --trace t.jsonl --data-dir data --server http://127.0.0.1:9/");
  ASSERT_EQ(r.code, 0) << r.err;
  auto trace = ReadTrace(dir.File("t.jsonl"));
  int exits = 0, deaths = 0, barriers = 0, coins = 0;
  // This doubles as the phase flag. While it is negative, events count towards the section under
  // test; once the walk out sets it, only the first load_map matters, so a death in the following
  // section cannot fail this one.
  double walked_out = -1;
  // -9 differs from every expected index, including -1 for the boss section, so a run that loads
  // nothing after the walk out fails the comparison.
  int next = -9;
  for (const auto& e : trace) {
    if (walked_out >= 0) {  // the next section plays on without taps
      if (e["ev"] == "load_map") {
        EXPECT_EQ(e["stage_m"], GetParam().stage);
        next = e["stage_s"].get<int>();
        break;
      }
      continue;
    }
    if (e["ev"] == "pig_exit") exits++;
    if (e["ev"] == "pig_dead") deaths++;
    if (e["ev"] == "barrier") barriers++;
    if (e["ev"] == "coin") coins++;
    if (e["ev"] == "pig_walked_out") walked_out = e["t"].get<double>();
  }
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(deaths, 0);
  ASSERT_GE(walked_out, 0) << "no walk out";
  EXPECT_GE(walked_out, 45.0);
  EXPECT_LE(walked_out, 75.0);
  EXPECT_GT(coins, 50) << "the script follows the coins' line";
  EXPECT_EQ(next, GetParam().next_section) << "the next section loads";
  RecordProperty("walked_out_seconds", std::to_string(walked_out));
  // Barrier hits are recorded but not asserted: a script may cost hearts as long as the pig
  // survives.
  RecordProperty("barrier_hits", barriers);
}

INSTANTIATE_TEST_SUITE_P(Shipped, SectionReplay, testing::ValuesIn(Sections()),
                         [](const auto& i) { return i.param.section; });

TEST(DirectPlay, AnUnknownSectionListsTheSectionsThereAre) {
  tt::TempDir dir;
  GameRun r = Game(dir, "--headless --frames 5 --direct Tilemap1_9 --data-dir data");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("tumbleton: no section 'Tilemap1_9'; the sections are: Tilemap1_1, "
                       "Tilemap1_2, Tilemap1_3, Tilemap1_4, Tilemap1_B"),
            std::string::npos)
      << r.err;
}

TEST(DirectPlay, PlaysTheSectionAtOnceWithoutScreens) {
  tt::TempDir dir;
  GameRun r = Game(dir,
                   "--headless --frames 120 --direct Tilemap1_3 --trace t.jsonl --data-dir "
                   "data --server http://127.0.0.1:9/");
  ASSERT_EQ(r.code, 0) << r.err;
  int displays = 0, resets = 0;
  bool started = false;
  for (const auto& e : ReadTrace(dir.File("t.jsonl"))) {
    if (e["ev"] == "display") displays++;
    if (e["ev"] == "pig_reset") {
      resets++;
      started = e["start"].get<bool>();
    }
  }
  EXPECT_EQ(displays, 0);
  // With exactly one reset, the flag kept from the loop belongs to that reset, so the run began
  // playing without a second one.
  EXPECT_EQ(resets, 1);
  EXPECT_TRUE(started);
}

}  // namespace
