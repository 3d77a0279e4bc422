// The level checker on fixture sections: a wall from ground to sky is reported as not
// passable with the place where every path dies; a section with gaps is passed, and the
// way found plays back as a replay that completes it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "support/game_process.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

using CheckRun = tt::GameRun;

CheckRun Game(const tt::TempDir& dir, const std::string& args) {
  return tt::RunGame(TT_GAME_BINARY, dir, args);
}

std::string Fixture(const std::string& name) {
  return std::string(TT_SOURCE_DIR) + "/tests/fixtures/level-check/" + name;
}

TEST(LevelCheck, AWallFromGroundToSkyIsNotPassableAndSaysWhereEveryPathDies) {
  tt::TempDir dir;
  CheckRun r = Game(dir, "--check --scene '" + Fixture("wall.json") + "' --solution s.jsonl");
  ASSERT_EQ(r.code, 1) << r.out << r.err;
  json j = json::parse(r.out);
  EXPECT_EQ(j["passable"], false);
  // The wall stands 8 units in; the pig's edge meets it after 7.2 units of scrolling.
  EXPECT_EQ(j["dies_at"]["killer"], "wall");
  EXPECT_NEAR(j["dies_at"]["x"].get<double>(), 7.2, 0.15);
  EXPECT_GT(j["states"].get<int>(), 100) << "many paths were tried";
  EXPECT_FALSE(std::ifstream(dir.File("s.jsonl")).good()) << "no solution is written";
}

TEST(LevelCheck, FindsAWayThroughGapsThatPlaysBackToTheNextSection) {
  tt::TempDir dir;
  CheckRun r = Game(dir, "--check --scene '" + Fixture("pillars.json") + "' --solution s.jsonl");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  json j = json::parse(r.out);
  EXPECT_EQ(j["passable"], true);
  EXPECT_GT(j["taps"].get<int>(), 0);
  EXPECT_GT(j["difficulty"].get<double>(), 0);
  EXPECT_GE(j["narrowest"]["width"].get<int>(), 1);

  CheckRun play = Game(dir, "--headless --replay s.jsonl");
  ASSERT_EQ(play.code, 0) << play.err;
  size_t brace = play.out.find('{');
  ASSERT_NE(brace, std::string::npos) << play.out;
  json state = json::parse(play.out.substr(brace));
  // The pig walked out of Tilemap1_1 alive and the next section was loaded.
  EXPECT_EQ(state["stage_s"], 1);
  EXPECT_EQ(state["pig"]["dead"], false);
  EXPECT_EQ(state["hearts"], 3);
}

}  // namespace
