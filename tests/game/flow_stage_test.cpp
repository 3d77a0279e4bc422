// The committed stage script flies the pig through the whole first main stage and its
// boss in one headless direct-play run of the real executable.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "support/temp_dir.h"

namespace {

using nlohmann::json;

TEST(StageReplay, TheFirstMainStageAndItsBossAreBeatenWithTheCommittedTaps) {
  tt::TempDir dir;
  std::string script = std::string(TT_SOURCE_DIR) + "/content/replays/Stage1.txt";
  std::string cmd = "cd '" + dir.Path() + "' && '" + std::string(TT_GAME_BINARY) +
                    "' --headless --seed 1 --frames 17400 --direct Tilemap1_1 --input '" + script +
                    "' --trace t.jsonl --data-dir data --server http://127.0.0.1:9/ 2> err.txt";
  int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;
  std::ifstream in(dir.File("t.jsonl"));
  int loads = 0;
  int deaths = 0, boss_hits = 0, boss_shots = 0, hearts_lost = 0, boss_dead = 0;
  double win_at = -1, boss_dead_at = -1;
  for (std::string line; std::getline(in, line);) {
    json e = json::parse(line);
    if (win_at >= 0) break;
    if (e["ev"] == "pig_dead") deaths++;
    // Every section load shows the score bar: sections 2 to 4 and the boss map.
    if (e["ev"] == "display" && e["form"] == 1000) loads++;
    if (e["ev"] == "boss_attack") boss_shots++;
    if (e["ev"] == "sound" && e["index"] == 10) boss_hits++;
    if (e["ev"] == "sound" && e["index"] == 3) hearts_lost++;
    if (e["ev"] == "sound" && e["index"] == 11) {
      boss_dead++;
      boss_dead_at = e["t"].get<double>();
    }
    // The boss-beaten step: the pig landed after the win.
    if (e["ev"] == "display" && e["form"] == 1400 && e["forward"] == true) win_at = e["t"];
  }
  EXPECT_EQ(deaths, 0);
  EXPECT_EQ(loads, 4);
  ASSERT_GE(win_at, 0) << "the boss-beaten screen never came";
  EXPECT_EQ(boss_dead, 1);
  EXPECT_GT(win_at, boss_dead_at);
  EXPECT_EQ(boss_hits, 8);  // the boss's hit points
  EXPECT_GE(boss_shots, 8) << "the boss fights back";
  RecordProperty("hearts_lost", hearts_lost);
  RecordProperty("boss_shots", boss_shots);
  RecordProperty("win_seconds", std::to_string(win_at));
}

}  // namespace
