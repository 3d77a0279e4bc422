// The comforts of a desktop window, through the real executable in a window under Xvfb:
// fullscreen by F11, Alt+Enter and the settings; a game controller plugged in and pulled
// out while the game runs (SDL's virtual pad, opened as real ones are); and the keys-only
// way through the game with screenshots of the focus and the settings panel, kept for
// looking at (build-test/feel/*.png).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "engine/render/image.h"
#include "engine/store/store.h"
#include "game/feel_support.h"
#include "support/game_process.h"
#include "support/temp_dir.h"

namespace {

using feel::Find;
using feel::Fixture;
using nlohmann::json;

std::string Out(const std::string& name) {
  return std::string(TT_BINARY_DIR) + "/feel/" + name;
}

class FeelWindow : public testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v xvfb-run > /dev/null") != 0) GTEST_SKIP() << "no xvfb-run";
    std::filesystem::create_directories(Out(""));
  }
  // X's own libraries keep a few allocations to the end.
  std::vector<json> Run(const std::string& args) {
    tt::GameRun r =
        tt::RunGame(TT_GAME_BINARY, dir_,
                    args +
                        " --seed 1 --trace t.jsonl --data-dir data"
                        " --server http://127.0.0.1:9/ --log-server http://127.0.0.1:9/",
                    "ASAN_OPTIONS=detect_leaks=0 SDL_VIDEODRIVER=x11 " + tt::XvfbRun());
    EXPECT_EQ(r.code, 0) << r.err;
    err_ = r.err;
    return feel::ReadTrace(dir_.File("t.jsonl"));
  }
  std::vector<bool> Fullscreen(const std::vector<json>& trace) {
    std::vector<bool> out;
    for (const json& e : trace)
      if (e["ev"] == "window") out.push_back(e["fullscreen"].get<bool>());
    return out;
  }
  tt::TempDir dir_;
  std::string err_;
};

// The window's own flag follows F11, Alt+Enter (which presses no button) and the settings'
// button; the choice is stored, and the next start opens fullscreen.
TEST_F(FeelWindow, FullscreenFollowsF11AltEnterAndTheSettingsAndHoldsAfterARestart) {
  auto trace = Run("--frames 330 --input '" + Fixture("fullscreen.txt") + "'");
  EXPECT_EQ(Fullscreen(trace), (std::vector<bool>{false, true, false, true}));
  EXPECT_EQ(Find(trace, {{"ev", "click"}, {"id", 1}}), std::string::npos) << "Alt+Enter started";
  ASSERT_NE(Find(trace, {{"ev", "click"}, {"id", 10710}}), std::string::npos);
  {
    eng::Store store;
    ASSERT_TRUE(store.Open(dir_.File("data/store.db")));
    json o = json::parse(store.GetString("options"), nullptr, false);
    ASSERT_TRUE(o.is_object());
    EXPECT_EQ(o["Fullscreen"], true);
  }
  auto next = Run("--frames 30");
  EXPECT_EQ(Fullscreen(next), (std::vector<bool>{true}));
}

// A virtual game controller plugged in while the title shows: SDL reports it, the game
// opens it, and its buttons play: A starts, takes the ready card and jumps, Start pauses
// and resumes. Pulled out, it is closed and presses nothing more.
TEST_F(FeelWindow, AGameControllerPluggedInWhileTheGameRunsPlaysAndIsLetGo) {
  auto trace = Run("--frames 420 --input '" + Fixture("pad.txt") + "'");
  feel::ExpectSteps(trace, {
                               {{"ev", "gamepad"}, {"op", "added"}, {"name", "Virtual pad"}},
                               {{"ev", "click"}, {"id", 1}},     // A: start
                               {{"ev", "click"}, {"id", 1102}},  // A: the ready card
                               {{"ev", "jump"}},                 // A
                               {{"ev", "click"}, {"id", 1001}},  // Start: pause
                               {{"ev", "click"}, {"id", 1200}},  // Start: resume
                               {{"ev", "gamepad"}, {"op", "removed"}},
                           });
  size_t removed = Find(trace, {{"ev", "gamepad"}, {"op", "removed"}});
  ASSERT_NE(removed, std::string::npos);
  EXPECT_EQ(Find(trace, {{"ev", "jump"}}, removed), std::string::npos);
  EXPECT_NE(err_.find("virtual pad: not plugged in"), std::string::npos);
}

// The same way with the virtual controller's buttons, through SDL's controller events.
TEST_F(FeelWindow, AVirtualControllerFromTheTitleThroughTheGameAndTheSettingsBack) {
  auto trace = Run("--frames 1080 --input '" + Fixture("pad_full.txt") + "'");
  ASSERT_NE(Find(trace, {{"ev", "gamepad"}, {"op", "added"}}), std::string::npos);
  feel::ExpectSteps(trace, feel::KeySteps());
}

// Keys only, in a window: the same way as headless, with screenshots of the game-over's
// focus, the title's focus on the gear and the settings panel.
TEST_F(FeelWindow, KeysOnlyFromTheTitleThroughTheGameAndTheSettingsBack) {
  const std::pair<const char*, const char*> shots[] = {{"window_game_over_focus", "7.2"},
                                                       {"window_title_focus", "16.2"},
                                                       {"window_settings", "16.7"}};
  std::string args = "--frames 1080 --input '" + Fixture("keys.txt") + "'";
  for (auto [name, at] : shots) args += " --screenshot '" + Out(name) + ".png@" + at + "'";
  auto trace = Run(args);
  feel::ExpectSteps(trace, feel::KeySteps());
  eng::Image title = eng::LoadImageFile(Out("window_title_focus.png"));
  eng::Image settings = eng::LoadImageFile(Out("window_settings.png"));
  eng::Image over = eng::LoadImageFile(Out("window_game_over_focus.png"));
  ASSERT_EQ(title.width, 480);
  ASSERT_EQ(settings.width, 480);
  ASSERT_EQ(over.width, 480);
  EXPECT_GT(eng::CompareImages(title, settings, 8).fraction, 0.2);  // the panel covers the title
}

}  // namespace
