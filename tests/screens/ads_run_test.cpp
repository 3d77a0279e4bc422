// Skins and rewarded ads played through the real executable, headless, with the input
// scripts under tests/fixtures/ads and the ad stand-ins as configured: the trace shows
// each SDK event and its outcome, and the screenshots are kept for looking at
// (build-test/screens/ads/*.png).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/render/image.h"
#include "engine/store/store.h"
#include "support/game_process.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

// Each test but the last starts the game through Play, which turns the run into a GameTrace, and
// then walks that trace forward: a search usually starts at the index of an earlier match, so
// order is checked along with presence. A failed search gives npos, which is asserted against
// before the index is used to read an event. The settings suite at the end bypasses Play and looks
// only at the exit code and error text. Screenshots go to a directory outside the temporary one,
// and some tests read them back to check pixels or size.
std::string Out(const std::string& name) {
  return std::string(TT_BINARY_DIR) + "/screens/ads/" + name;
}

struct GameTrace {
  // Stays -1 until Play copies the exit code in, so an unfilled trace can't pass for a successful
  // run.
  int code = -1;
  std::string err;
  std::vector<json> trace;

  // Index of the first event at or after `from` with every field of `want`; npos if none.
  size_t Find(const json& want, size_t from = 0) const {
    // A `from` at or past the end, npos included, skips the loop and gives npos, so a failed
    // search can be fed into the next one without reading out of range.
    for (size_t i = from; i < trace.size(); i++) {
      bool ok = true;
      // A subset match: fields that `want` doesn't name are ignored. contains() has to come first,
      // because [] with a missing key is undefined on a const json.
      for (auto& [k, v] : want.items()) ok = ok && trace[i].contains(k) && trace[i][k] == v;
      if (ok) return i;
    }
    return std::string::npos;
  }
  size_t Count(const json& want) const {
    size_t n = 0;
    // Resuming at i + 1 steps past the match just counted; resuming at i would find it again
    // forever.
    for (size_t i = Find(want); i != std::string::npos; i = Find(want, i + 1)) n++;
    return n;
  }
  double T(size_t i) const { return trace[i]["t"].get<double>(); }
};

// Plays `script` (a file under tests/fixtures/ads, or none) with these extra flags.
GameTrace Play(const std::string& script, const std::string& flags, int points = 0) {
  tt::TempDir dir;
  // The store is written and closed before the game starts, at the path that --data-dir leads to.
  // With 0 points no store is made and the game begins without one.
  if (points) {
    eng::Store store;
    // EXPECT, because ASSERT_TRUE returns without a value and won't compile in a function that
    // returns a GameTrace.
    EXPECT_TRUE(store.Open(dir.File("data/store.db")));
    store.SetInt("point", points);
    store.Close();
  }
  std::filesystem::create_directories(Out(""));
  std::string args =
      "--headless --seed 1 --trace t.jsonl --data-dir data"
      " --server http://127.0.0.1:9/ --log-server http://127.0.0.1:9/ " +
      flags;
  if (!script.empty())
    args += " --input '" + std::string(TT_SOURCE_DIR) + "/tests/fixtures/ads/" + script + "'";
  tt::GameRun g = tt::RunGame(TT_GAME_BINARY, dir, args);
  GameTrace r;
  r.code = g.code;
  r.err = g.err;
  std::ifstream in(dir.File("t.jsonl"));
  for (std::string line; std::getline(in, line);) {
    // A malformed line throws here, so a damaged trace fails the test instead of being skipped.
    json e = json::parse(line);
    const std::string& ev = e["ev"].get_ref<const std::string&>();
    // These kinds are dropped, so a search for one gives npos whatever the game did and proves
    // nothing.
    if (ev == "frame" || ev == "fixed" || ev == "contact" || ev == "anim_state" || ev == "drive")
      continue;
    r.trace.push_back(std::move(e));
  }
  return r;
}

// Pixels of a screenshot inside a rectangle that look like the gold skin (yellow, not pink).
int Gold_Pixels(const std::string& file, int x0, int y0, int x1, int y1) {
  eng::Image img = eng::LoadImageFile(file);
  int n = 0;
  // The far edges are exclusive and cut to the image. The near ones aren't cut, so x0 and y0 must
  // not be negative.
  for (int y = y0; y < y1 && y < img.height; y++)
    for (int x = x0; x < x1 && x < img.width; x++) {
      // Four bytes a pixel in packed rows: in a 480-wide image, (120, 600) starts at byte (600 *
      // 480 + 120) * 4 = 1152480.
      const uint8_t* p = &img.rgba[static_cast<size_t>((y * img.width + x) * 4)];
      // (255, 210, 60) counts; a pink (255, 150, 170) fails on green and blue, and white fails on
      // blue.
      if (p[0] > 200 && p[1] > 170 && p[2] < 110) n++;
    }
  return n;
}

TEST(AdsRun, BuyAndWearTheSecondSkinAndTheNextRunWearsIt) {
  GameTrace r = Play("skins.txt",
                     "--frames 480 --screenshot '" + Out("skin_shop.png") + "@4.0' --screenshot '" +
                         Out("skin_worn.png") + "@7.5'",
                     250);
  ASSERT_EQ(r.code, 0) << r.err;
  // 250 seeded points less the price of 100 leave 150.
  size_t buy = r.Find({{"ev", "buy_skin"}, {"skin", 1}, {"price", 100}, {"points", 150}});
  ASSERT_NE(buy, std::string::npos);
  // Starting at the purchase rules out a skin load from before it.
  size_t load = r.Find({{"ev", "skin"}, {"op", "Load_Skin"}, {"skin", 1}}, buy);
  ASSERT_NE(load, std::string::npos);
  EXPECT_NE(r.Find({{"ev", "skin"}, {"path", "Pig/pig_skin_02"}, {"applied", true}}, load),
            std::string::npos);
  // The pig waits at its run-in point, bottom left, in gold.
  EXPECT_GT(Gold_Pixels(Out("skin_worn.png"), 120, 600, 280, 740), 1500);
}

TEST(AdsRun, TheSecondMainStagesBossWearsItsSheet) {
  GameTrace r =
      Play("", "--direct Tilemap2_B --frames 160 --screenshot '" + Out("boss_2.png") + "@2.5'");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.Find({{"ev", "boss_skin"}, {"path", "Boss/boss_map_02"}, {"applied", true}}),
            std::string::npos);
  EXPECT_EQ(eng::LoadImageFile(Out("boss_2.png")).width, 480);
}

struct FreeCase {
  // Becomes part of the test name and the screenshot names, so it must be unique and hold only
  // letters, digits and underscores.
  const char* name;
  const char* flags;
  const char* provider;
};

class FreeWatched : public testing::TestWithParam<FreeCase> {};

TEST_P(FreeWatched, TheRunContinuesWithTheAdPoints) {
  const FreeCase& c = GetParam();
  std::string shots = " --screenshot '" + Out(std::string(c.name) + "_video.png") +
                      "@12.2' --screenshot '" + Out(std::string(c.name) + "_after.png") + "@16.6'";
  GameTrace r = Play("free_watch.txt", std::string("--frames 1020 ") + c.flags + shots);
  ASSERT_EQ(r.code, 0) << r.err;
  size_t dead = r.Find({{"ev", "display"}, {"form", 10100}, {"forward", true}});
  ASSERT_NE(dead, std::string::npos);
  // Searching from the game over screen on ignores ad events from earlier in the run.
  size_t show = r.Find({{"ev", "ads"}, {"provider", c.provider}, {"op", "show"}}, dead);
  ASSERT_NE(show, std::string::npos);
  size_t watched = r.Find({{"ev", "house_ad"}, {"op", "watched"}, {"network", c.provider}}, show);
  ASSERT_NE(watched, std::string::npos);
  EXPECT_NEAR(r.T(watched) - r.T(show), 5.0, 0.05);
  // A reports the reward and the close in either order; the later one starts the delay.
  size_t close =
      std::string(c.provider) == "A"
          ? std::max(r.Find({{"ev", "ads"}, {"provider", "A"}, {"op", "closed"}}, show),
                     r.Find({{"ev", "ads"}, {"provider", "A"}, {"op", "rewarded"}}, show))
          : r.Find({{"ev", "ads"}, {"provider", "B"}, {"result", "finished"}}, show);
  // npos is the largest size_t, so if either of A's two events is missing, max yields npos and
  // this assert catches it.
  ASSERT_NE(close, std::string::npos);
  size_t hide = r.Find({{"ev", "display"}, {"form", 10100}, {"forward", false}}, close);
  size_t cont = r.Find({{"ev", "broadcast"}, {"message", "On_Continue"}}, close);
  size_t paid = r.Find({{"ev", "add_point"}}, cont);
  ASSERT_NE(hide, std::string::npos);
  ASSERT_NE(cont, std::string::npos);
  ASSERT_NE(paid, std::string::npos);
  // The 1e-6 absorbs rounding in the subtraction of two times.
  EXPECT_GE(r.T(cont) - r.T(hide), 0.2 - 1e-6);
  if (std::string(c.provider) == "A") {
    // A's reward delay of 0.5, which the restart test also checks, plus the 0.2 after the hide
    // gives 0.7.
    EXPECT_GE(r.T(cont) - r.T(watched), 0.7 - 1e-6);
  }
  int points = r.trace[paid]["points"].get<int>();
  EXPECT_GE(points, 3);
  EXPECT_LE(points, 5);
  // Counted over the whole trace: a reward and a close that arrive separately must not each
  // continue the run.
  EXPECT_EQ(r.Count({{"ev", "broadcast"}, {"message", "On_Continue"}}), 1u);
}

// With no flags B serves the video; b_fill=no_fill makes A take over. The last case also swaps the
// order of A's close and reward.
INSTANTIATE_TEST_SUITE_P(
    Ads, FreeWatched,
    testing::Values(FreeCase{"network_b", "", "B"},
                    FreeCase{"network_a", "--ads b_fill=no_fill", "A"},
                    FreeCase{"network_a_closed_first",
                             "--ads b_fill=no_fill --ads a_events=closed_first", "A"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AdsRun, FreeClosedEarlyLeavesTheGameOverScreenAndPaysNothing) {
  // The first pass is served by B, the second by A. `*flags` tells them apart below, since an
  // empty string starts with its terminator, which is false.
  for (const char* flags : {"", "--ads b_fill=no_fill"}) {
    SCOPED_TRACE(flags);
    std::string shot = std::string(*flags ? "a" : "b") + "_closed.png";
    GameTrace r = Play("free_close.txt", std::string("--frames 900 ") + flags + " --screenshot '" +
                                             Out(shot) + "@13.0'");
    ASSERT_EQ(r.code, 0) << r.err;
    size_t closed = r.Find({{"ev", "house_ad"}, {"op", "closed_early"}});
    ASSERT_NE(closed, std::string::npos);
    EXPECT_EQ(r.Find({{"ev", "display"}, {"form", 10100}, {"forward", false}}, closed),
              std::string::npos);
    EXPECT_EQ(r.Find({{"ev", "broadcast"}, {"message", "On_Continue"}}), std::string::npos);
    EXPECT_EQ(r.Find({{"ev", "add_point"}}), std::string::npos);
    // A ends with the op "closed" and B with "result", so the expected word follows the pass.
    EXPECT_NE(r.Find({{"ev", "ads"}, {"op", *flags ? "closed" : "result"}}, closed),
              std::string::npos);
  }
}

TEST(AdsRun, RestartDuringTheRewardDelayRevivesNothingOnTheNewRun) {
  GameTrace r = Play("free_restart.txt", "--frames 1100 --ads b_fill=no_fill");
  ASSERT_EQ(r.code, 0) << r.err;
  // A reward of 1 marks a close after the reward was earned, so a continue is pending when restart
  // is clicked.
  size_t closed = r.Find({{"ev", "ads"}, {"provider", "A"}, {"op", "closed"}, {"reward", 1}});
  ASSERT_NE(closed, std::string::npos);
  size_t restart = r.Find({{"ev", "click"}, {"id", 10103}}, closed);
  ASSERT_NE(restart, std::string::npos);
  size_t dropped = r.Find({{"ev", "ads"}, {"provider", "A"}, {"op", "dropped"}}, restart);
  ASSERT_NE(dropped, std::string::npos);
  // The pending continue is dropped when its delay runs out, not at the click.
  EXPECT_GE(r.T(dropped) - r.T(closed), 0.5 - 1e-6);
  EXPECT_EQ(r.Find({{"ev", "broadcast"}, {"message", "On_Continue"}}), std::string::npos);
  EXPECT_NE(r.Find({{"ev", "load_map"}, {"stage_m", 0}, {"stage_s", 0}}, restart),
            std::string::npos);
}

TEST(AdsRun, ReplaysAndChecksRunWithTheSilentNetworks) {
  GameTrace r = Play("", "--direct Tilemap1_1 --frames 120 --record rec.json");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.Find({{"ev", "ads_a"}}), std::string::npos);
  EXPECT_EQ(r.Find({{"ev", "ads_b"}}), std::string::npos);
}

}  // namespace

namespace {

struct BadAdsCase {
  const char* name;
  const char* flags;
  const char* config;  // the config file's text; "" for the content's own
  const char* line;    // what the one error line says
};

class BadAdsSettings : public testing::TestWithParam<BadAdsCase> {};

TEST_P(BadAdsSettings, RefusedWithOneLine) {
  const BadAdsCase& c = GetParam();
  tt::TempDir dir;
  std::string args = std::string("--headless --frames 1 --data-dir data ") + c.flags;
  if (*c.config) {
    // The temporary stream is destroyed at the end of this statement, which closes the file before
    // the game reads it.
    std::ofstream(dir.File("config.json")) << c.config;
    args += " --config config.json";
  }
  tt::GameRun g = tt::RunGame(TT_GAME_BINARY, dir, args);
  EXPECT_EQ(g.code, 2);
  EXPECT_NE(g.err.find(c.line), std::string::npos) << g.err;
}

// The first three cases fail through the flag. The last passes none and fails through the config
// file, where 100 is below the minimum of 500.
INSTANTIATE_TEST_SUITE_P(
    Ads, BadAdsSettings,
    testing::Values(BadAdsCase{"no_equals", "--ads a_fill", "",
                               "--ads expects KEY=VALUE, not 'a_fill'"},
                    BadAdsCase{"bad_value", "--ads a_fill=sometimes", "",
                               "--ads a_fill: expected fill, no_fill or error, not 'sometimes'"},
                    BadAdsCase{"unknown_key", "--ads speed=2", "", "ads: unknown setting 'speed'"},
                    BadAdsCase{"bad_block", "", R"({"ads":{"video_ms":100}})",
                               "config.json: video_ms: a video runs at least 500 ms"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
