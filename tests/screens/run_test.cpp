// The committed run through the screens (tests/fixtures/screens/run.txt, written by
// tt_screens_pilot) on the real executable, headless from the title screen: the trace
// shows every screen in its turn, and the screenshots of each are kept for looking at
// (build-test/screens/run/*.png; copies in tests/fixtures/screens/shots).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "engine/render/image.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

// The moments (seconds of real time) at which each screen stands in the run.
const std::pair<const char*, const char*> kShots[] = {
    {"title", "0.91"},  {"ready", "4.11"},  {"play", "6.83"},   {"dead1", "9.99"},
    {"pause", "12.81"}, {"dead2", "17.06"}, {"dead3", "22.81"}, {"title_again", "24.32"}};

std::string Out(const std::string& name) {
  return std::string(TT_BINARY_DIR) + "/screens/run/" + name;
}

class ScreensRun : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::filesystem::create_directories(Out(""));
    std::string args = "--headless --seed 1 --frames 1480 --input '" + std::string(TT_SOURCE_DIR) +
                       "/tests/fixtures/screens/run.txt' --trace t.jsonl --data-dir data"
                       " --server http://127.0.0.1:9/ --log-server http://127.0.0.1:9/";
    for (auto& [name, at] : kShots) args += " --screenshot '" + Out(name) + ".png@" + at + "'";
    std::string cmd = "cd '" + dir_->Path() + "' && '" + std::string(TT_GAME_BINARY) + "' " + args +
                      " 2> stderr.txt > /dev/null";
    int status = std::system(cmd.c_str());
    code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The trace without the per-frame and per-tick lines, also kept beside the pictures.
    std::ifstream in(dir_->File("t.jsonl"));
    std::ofstream digest(Out("trace.jsonl"));
    const std::set<std::string> noise = {"frame", "fixed", "contact", "drive", "anim_state"};
    for (std::string line; std::getline(in, line);) {
      json e = json::parse(line);
      if (noise.count(e["ev"].get<std::string>())) continue;
      digest << line << "\n";
      trace_.push_back(std::move(e));
    }
  }
  static void TearDownTestSuite() {
    trace_.clear();
    delete dir_;
    dir_ = nullptr;
  }

  // Index of the first event at or after `from` that has every field of `want`.
  static size_t Find(const json& want, size_t from = 0) {
    for (size_t i = from; i < trace_.size(); i++) {
      bool ok = true;
      for (auto& [k, v] : want.items()) ok = ok && trace_[i].contains(k) && trace_[i][k] == v;
      if (ok) return i;
    }
    return std::string::npos;
  }
  static double T(size_t i) { return trace_[i]["t"].get<double>(); }

  static inline tt::TempDir* dir_ = new tt::TempDir;
  static inline int code_ = -1;
  static inline std::vector<json> trace_;
};

TEST_F(ScreensRun, EveryScreenInItsTurn) {
  ASSERT_EQ(code_, 0);
  // Each step: what happens, found after the previous one.
  const json steps[] = {
      {{"ev", "display"}, {"form", 0}, {"forward", true}},
      {{"ev", "click"}, {"id", 1}},
      {{"ev", "load_map"}, {"stage_m", 0}, {"stage_s", 0}},
      {{"ev", "broadcast"}, {"message", "On_PigReady"}},
      {{"ev", "display"}, {"form", 1100}, {"forward", true}},
      {{"ev", "click"}, {"id", 1102}},
      {{"ev", "broadcast"}, {"message", "On_PigStart"}},
      {{"ev", "coin"}, {"point", 5}},
      {{"ev", "pig_dead"}},
      {{"ev", "display"}, {"form", 10100}, {"forward", true}},
      {{"ev", "click"}, {"id", 10102}},
      {{"ev", "broadcast"}, {"message", "On_Continue"}},
      {{"ev", "click"}, {"id", 1001}},
      {{"ev", "click"}, {"id", 1200}},
      {{"ev", "pig_dead"}},
      {{"ev", "display"}, {"form", 10100}, {"forward", true}},
      {{"ev", "click"}, {"id", 10103}},
      {{"ev", "load_map"}, {"stage_m", 0}, {"stage_s", 0}},
      {{"ev", "broadcast"}, {"message", "On_PigReady"}},
      {{"ev", "display"}, {"form", 1100}, {"forward", true}},
      {{"ev", "click"}, {"id", 1102}},
      {{"ev", "pig_dead"}},
      {{"ev", "display"}, {"form", 10100}, {"forward", true}},
      {{"ev", "click"}, {"id", 10105}},
      {{"ev", "display"}, {"form", 0}, {"forward", true}},
      {{"ev", "display"}, {"form", 1000}, {"forward", false}},
  };
  size_t at = 0;
  std::vector<size_t> found;
  for (const json& s : steps) {
    at = Find(s, at);
    ASSERT_NE(at, std::string::npos) << "missing, in order: " << s.dump();
    found.push_back(at++);
  }
  // The points continue comes 200 ms after its click; the pause holds the game clock.
  EXPECT_GE(T(found[11]) - T(found[10]), 0.19);
  size_t pause = found[12], resume = found[13];
  EXPECT_NEAR(T(resume), T(pause), 0.05);  // game time barely moves while paused
  EXPECT_EQ(Find({{"ev", "pig_dead"}}, found[8] + 1), found[14]);  // died once in between
}

TEST_F(ScreensRun, ScreenshotsOfEveryScreen) {
  ASSERT_EQ(code_, 0);
  eng::Image title = eng::LoadImageFile(Out("title.png"));
  ASSERT_EQ(title.width, 480);
  ASSERT_EQ(title.height, 800);
  for (auto& [name, at] : kShots) {
    SCOPED_TRACE(name);
    eng::Image shot = eng::LoadImageFile(Out(std::string(name) + ".png"));
    ASSERT_EQ(shot.width, 480);
    double changed = eng::CompareImages(title, shot, 8).fraction;
    if (std::string(name).rfind("title", 0) == 0)
      EXPECT_LT(changed, 0.05);  // the title again as at the start
    else
      EXPECT_GT(changed, 0.2);
  }
}

// The same start by mouse, touch and space bar reaches the same screens at the same times.
TEST(ScreensInput, MouseTouchAndSpaceBarPlayTheScreens) {
  tt::TempDir dir;
  std::string cmd = "cd '" + dir.Path() + "' && '" + std::string(TT_GAME_BINARY) +
                    "' --headless --seed 1 --frames 700 --input '" + std::string(TT_SOURCE_DIR) +
                    "/tests/fixtures/screens/window_input.txt' --trace t.jsonl --data-dir data"
                    " --server http://127.0.0.1:9/ --log-server http://127.0.0.1:9/"
                    " 2> stderr.txt > /dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::vector<std::pair<int, std::string>> got;  // clicks by id, and deaths
  std::ifstream in(dir.File("t.jsonl"));
  for (std::string line; std::getline(in, line);) {
    json e = json::parse(line);
    if (e["ev"] == "click" && e.contains("id")) got.emplace_back(e["id"].get<int>(), "");
    if (e["ev"] == "pig_dead") got.emplace_back(0, "dead");
    if (e["ev"] == "broadcast" && e["message"] == "On_Continue") got.emplace_back(0, "continue");
  }
  const std::vector<std::pair<int, std::string>> want = {
      {1, ""}, {1102, ""}, {0, "dead"}, {10102, ""}, {0, "continue"}};
  EXPECT_EQ(got, want);
}

}  // namespace
