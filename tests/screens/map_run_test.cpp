// The stage map, warp and section screens on the real executable, played by input
// scripts from the title: headless by named buttons, and in a window under Xvfb by mouse
// clicks. The screenshots are kept for looking at (build-test/screens/map/*.png).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "engine/render/image.h"
#include "engine/store/store.h"
#include "support/game_process.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

std::string Out(const std::string& name) {
  return std::string(TT_BINARY_DIR) + "/screens/map/" + name;
}

std::string Fixture(const std::string& name) {
  return std::string(TT_SOURCE_DIR) + "/tests/fixtures/screens/" + name;
}

// Progress at main stage 2, section 3, newly reached, with 10 points: the second main
// stage's continue price in the built-in settings.
void Seed(const tt::TempDir& dir) {
  eng::Store store;
  ASSERT_TRUE(store.Open(dir.File("data/store.db")));
  store.SetInt("stage_m", 1);
  store.SetInt("stage_s", 2);
  store.SetInt("show_path", 1);
  store.SetInt("point", 10);
}

struct MapPlay {
  int code = -1;
  std::string err;
  std::vector<json> trace;  // without the per-frame and per-tick lines
  int point = -1, show_path = -1;
};

using Shots = std::vector<std::pair<std::string, std::string>>;  // name, seconds
const Shots kPaidShots = {{"map", "2.3"}, {"warp", "3.45"}, {"section", "4.25"}, {"play", "5.9"}};

MapPlay Play(const std::string& script, const std::string& prefix, const std::string& shots_tag,
             const std::string& mode, int frames = 380, const Shots& shots = kPaidShots) {
  tt::TempDir dir;
  Seed(dir);
  std::filesystem::create_directories(Out(""));
  std::string args = mode + " --seed 1 --frames " + std::to_string(frames) + " --input '" +
                     Fixture(script) +
                     "' --trace t.jsonl --data-dir data"
                     " --server http://127.0.0.1:9/ --log-server http://127.0.0.1:9/";
  for (const auto& [name, at] : shots)
    args += " --screenshot '" + Out(shots_tag + name) + ".png@" + at + "'";
  tt::GameRun g = tt::RunGame(TT_GAME_BINARY, dir, args, prefix);
  MapPlay r;
  r.code = g.code;
  r.err = g.err;
  std::ifstream in(dir.File("t.jsonl"));
  const std::set<std::string> noise = {"frame", "fixed", "contact", "drive", "anim_state"};
  for (std::string line; std::getline(in, line);) {
    json e = json::parse(line, nullptr, false);
    if (e.is_object() && !noise.count(e.value("ev", ""))) r.trace.push_back(std::move(e));
  }
  eng::Store store;
  if (store.Open(dir.File("data/store.db"))) {
    r.point = store.GetInt("point");
    r.show_path = store.GetInt("show_path");
  }
  return r;
}

// The trace holds these events in this order; an event of `never` comes nowhere after them.
void Expect_Steps(const MapPlay& r, const std::vector<json>& steps, const json& never = {}) {
  size_t at = 0;
  for (const json& s : steps) {
    bool found = false;
    for (; at < r.trace.size() && !found; at++) {
      bool ok = true;
      for (auto& [k, v] : s.items()) ok = ok && r.trace[at].contains(k) && r.trace[at][k] == v;
      found = ok;
    }
    ASSERT_TRUE(found) << "missing, in order: " << s.dump();
  }
  for (; !never.empty() && at < r.trace.size(); at++) {
    bool ok = true;
    for (auto& [k, v] : never.items()) ok = ok && r.trace[at].contains(k) && r.trace[at][k] == v;
    EXPECT_FALSE(ok) << "unexpected: " << r.trace[at].dump();
  }
}

int Loads(const MapPlay& r) {
  int loads = 0;
  for (const json& e : r.trace) loads += e["ev"] == "load_map";
  return loads;
}

// Title, map, second main stage, a section, enter: the section screen is up.
const std::vector<json> kToSection(int section) {
  return {{{"ev", "click"}, {"id", 2}},
          {{"ev", "click"}, {"id", 212}},
          {{"ev", "display"}, {"form", 10200}, {"forward", true}},
          {{"ev", "click"}, {"id", 10203 + section}},
          {{"ev", "click"}, {"id", 10202}},
          {{"ev", "display"}, {"form", 10300}, {"forward", true}}};
}

// Paid in points: the map goes, the section loads and its pig is readied.
void Expect_Paid(const MapPlay& r) {
  std::vector<json> steps = kToSection(2);
  for (const json& s : {json{{"ev", "click"}, {"id", 10302}},
                        json{{"ev", "display"}, {"form", 200}, {"forward", false}},
                        json{{"ev", "load_map"}, {"stage_m", 1}, {"stage_s", 2}},
                        json{{"ev", "broadcast"}, {"message", "On_PigReady"}}})
    steps.push_back(s);
  Expect_Steps(r, steps);
  EXPECT_EQ(Loads(r), 1);
}

// Watched to its end: the section loads with nothing paid.
void Expect_Watched(const MapPlay& r) {
  std::vector<json> steps = kToSection(1);
  for (const json& s : {json{{"ev", "click"}, {"id", 10303}},
                        json{{"ev", "display"}, {"form", 200}, {"forward", false}},
                        json{{"ev", "load_map"}, {"stage_m", 1}, {"stage_s", 1}},
                        json{{"ev", "broadcast"}, {"message", "On_PigReady"}}})
    steps.push_back(s);
  Expect_Steps(r, steps);
  EXPECT_EQ(Loads(r), 1);
  EXPECT_EQ(r.point, 10);
}

// Each screenshot differs from the one before: every screen really showed.
void Expect_Shots(const std::string& tag) {
  eng::Image prev;
  for (const char* name : {"map", "warp", "section", "play"}) {
    SCOPED_TRACE(name);
    eng::Image shot = eng::LoadImageFile(Out(tag + name) + ".png");
    ASSERT_EQ(shot.width, 480);
    ASSERT_EQ(shot.height, 800);
    if (prev.width) {
      EXPECT_GT(eng::CompareImages(prev, shot, 8).fraction, 0.1);
    }
    prev = std::move(shot);
  }
}

TEST(MapRun, HeadlessThePaidSectionFromTheTitle) {
  MapPlay r = Play("map_run.txt", "", "", "--headless");
  ASSERT_EQ(r.code, 0) << r.err;
  Expect_Paid(r);
  EXPECT_EQ(r.point, 0);      // the price was exactly the balance
  EXPECT_EQ(r.show_path, 0);  // the map showed the new section
  Expect_Shots("");
}

TEST(MapRun, InAWindowUnderXvfbByMouseClicks) {
  if (std::system("command -v xvfb-run > /dev/null") != 0) GTEST_SKIP() << "no xvfb-run";
  // X's own libraries keep a few allocations to the end.
  MapPlay r = Play("map_window.txt", "ASAN_OPTIONS=detect_leaks=0 SDL_VIDEODRIVER=x11 " + tt::XvfbRun(),
                   "window_", "");
  ASSERT_EQ(r.code, 0) << r.err;
  Expect_Paid(r);
  EXPECT_EQ(r.point, 0);
  Expect_Shots("window_");
}

TEST(MapRun, HeadlessAWarpVideoWatchedToItsEndLandsInTheSection) {
  MapPlay r = Play("map_video.txt", "", "", "--headless", 660,
                   {{"video", "5.5"}, {"video_play", "10.5"}});
  ASSERT_EQ(r.code, 0) << r.err;
  Expect_Watched(r);
}

TEST(MapRun, HeadlessAWarpVideoClosedEarlyLeavesTheMapUp) {
  MapPlay r = Play("map_video_close.txt", "", "", "--headless", 420,
                   {{"video_map", "1.95"}, {"video_closing", "4.8"}, {"video_closed", "6.8"}});
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<json> steps = kToSection(1);
  steps.push_back({{"ev", "click"}, {"id", 10303}});
  Expect_Steps(r, steps, {{"ev", "display"}, {"form", 200}});
  EXPECT_EQ(Loads(r), 0);
  EXPECT_EQ(r.point, 10);
  eng::Image closed = eng::LoadImageFile(Out("video_closed.png"));
  eng::Image map = eng::LoadImageFile(Out("video_map.png"));
  ASSERT_EQ(closed.width, 480);
  EXPECT_LT(eng::CompareImages(map, closed, 8).fraction, 0.1);  // the map, as it was
}

TEST(MapRun, InAWindowUnderXvfbAWarpVideoByMouseClicks) {
  if (std::system("command -v xvfb-run > /dev/null") != 0) GTEST_SKIP() << "no xvfb-run";
  MapPlay r =
      Play("map_window_video.txt", "ASAN_OPTIONS=detect_leaks=0 SDL_VIDEODRIVER=x11 " + tt::XvfbRun(),
           "window_", "", 660, {{"video", "5.5"}, {"video_play", "10.5"}});
  ASSERT_EQ(r.code, 0) << r.err;
  Expect_Watched(r);
}

}  // namespace
