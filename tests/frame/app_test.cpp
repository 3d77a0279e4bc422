// The tumbleton executable, run as a player or a script would run it.
#include <gtest/gtest.h>

#include "engine/render/image.h"

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "support/game_process.h"
#include "support/local_http_server.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

// The path is a macro that the build has to define, so the tests run the executable of their own
// build and search for nothing at run time.
std::string Binary() {
  return TT_GAME_BINARY;
}

using tt::GameRun;

// Runs the game with these arguments (shell words) inside `dir`.
GameRun Game(const tt::TempDir& dir, const std::string& args) {
  return tt::RunGame(Binary(), dir, args);
}

// Expects one JSON value on each line; a blank or half-written line makes json::parse throw and
// fails the test. A missing file gives an empty vector, so tests that go on to use front() or
// back() check for that first.
std::vector<json> ReadTrace(const std::string& path) {
  std::vector<json> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) out.push_back(json::parse(line));
  return out;
}

TEST(App, HeadlessRunTracesManagersInOrderAndEveryTick) {
  tt::TempDir dir;
  tt::LocalHttpServer server;
  GameRun r = Game(
      dir, "--headless --frames 120 --trace t.jsonl --data-dir data --server " + server.BaseUrl());
  ASSERT_EQ(r.code, 0) << r.err;
  auto trace = ReadTrace(dir.File("t.jsonl"));
  ASSERT_FALSE(trace.empty());
  std::vector<std::string> made, created;
  int frames = 0, fixed = 0;
  // first_frame starts one past the last index, so std::min can only lower it to the earliest
  // frame event. With no frame event at all it stays past the end.
  size_t last_create = 0, first_frame = trace.size();
  for (size_t i = 0; i < trace.size(); i++) {
    const json& e = trace[i];
    std::string ev = e["ev"];
    if (ev == "manager_created") made.push_back(e["name"]);
    if (ev == "create") {
      created.push_back(e["name"]);
      last_create = i;
    }
    if (ev == "frame") {
      frames++;
      first_frame = std::min(first_frame, i);
    }
    if (ev == "fixed") fixed++;
  }
  const std::vector<std::string> order = {
      "ztCBManager",    "ztFBManager",     "ztGUIManager",   "ztStrManager",   "ztMapManager",
      "ztCharManager",  "ztSkinManager",   "ztSoundManager", "ztCacheManager", "ztUAdsManager",
      "ztAdMobManager", "ztFriendManager", "ztRecordManager"};
  // Both lists are compared in full, so a missing, extra or swapped manager fails. Making and
  // creating are separate passes that must follow the same order.
  EXPECT_EQ(made, order);
  EXPECT_EQ(created, order);
  EXPECT_LT(last_create, first_frame);  // managers created before the first frame ended
  EXPECT_EQ(frames, 120);
  // The counts differ because ticks have their own step: 100 ticks of 0.02 s cover 2 s, which is
  // what 120 frames cover at 1/60 s each.
  EXPECT_EQ(fixed, 100);
  EXPECT_EQ(trace.back()["ev"], "summary");
  EXPECT_EQ(trace.back()["frames"], 120);
  EXPECT_EQ(trace.back()["fixed_ticks"], 100);
  // The --data-dir path is relative, so finding the store here also shows that it was resolved
  // against the directory the game ran in.
  EXPECT_TRUE(std::ifstream(dir.File("data/store.db")).good());
}

// One bad command line: `args` is appended to a valid headless run, and `line` is the complete
// expected error output without its newline.
struct BadRun {
  const char* name;
  std::string args;
  std::string line;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in failures instead
// of the raw bytes of the struct.
void PrintTo(const BadRun& c, std::ostream* os) {
  *os << c.name;
}

class AppRefuses : public testing::TestWithParam<BadRun> {};

TEST_P(AppRefuses, WithOneLineAndExitCodeTwo) {
  tt::TempDir dir;
  // The case's arguments must come last. The missing_value case ends in a bare --trace, and
  // anything after it could be taken as its value.
  GameRun r = Game(dir, "--headless --frames 5 --data-dir data " + GetParam().args);
  EXPECT_EQ(r.code, 2);
  // Comparing the whole error output, not searching in it, is what holds the game to a single
  // line: a second message would fail the case.
  EXPECT_EQ(r.err, GetParam().line + "\n");
}

// The lambda turns `name` into part of the test name, so names must be unique and use only
// letters, digits and underscores. Note that --fast=1 is reported as --fast, without its value.
INSTANTIATE_TEST_SUITE_P(
    App, AppRefuses,
    testing::Values(BadRun{"unknown_flag", "--x", "tumbleton: unknown flag --x"},
                    BadRun{"unknown_flag_with_value", "--fast=1", "tumbleton: unknown flag --fast"},
                    BadRun{"frames_not_a_number", "--frames ten",
                           "tumbleton: --frames expects a whole number, not 'ten'"},
                    BadRun{"missing_value", "--trace", "tumbleton: --trace needs a value"},
                    BadRun{"unreadable_scene", "--scene nope.json",
                           "tumbleton: nope.json: cannot read the scene file"},
                    BadRun{"bad_check_prefix", "--check-prefix short",
                           "tumbleton: check_prefix: expected 11 characters, not 'short'"},
                    BadRun{"bad_server", "--server 127.0.0.1:1",
                           "tumbleton: server_url: expected an http:// or https:// address, not "
                           "'127.0.0.1:1'"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(App, SceneProblemsAreReportedAndTheRestRuns) {
  tt::TempDir dir;
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the game is started to read it.
  std::ofstream(dir.File("s.json"))
      << R"({"version":1,"objects":[{"name":"Main","components":[{"type":"ztMain","Mode":"x"}]},)"
         R"({"name":"Odd","components":[{"type":"ztNothing"}]}]})";
  GameRun r = Game(dir,
                   "--headless --frames 3 --data-dir data --trace t.jsonl --scene s.json "
                   "--server http://127.0.0.1:1/");
  // Scene problems are reported but do not fail the run, unlike bad arguments or an unreadable
  // scene file, which end with code 2.
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.err.find("s.json: object 'Main': component 'ztMain': field 'Mode': expected an "
                       "integer"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("s.json: object 'Odd': unknown component kind 'ztNothing'"),
            std::string::npos);
  int created = 0;
  // The comparison yields 0 or 1, so this counts create events. Thirteen is the full set of
  // managers: ztMain still ran although its Mode field was rejected.
  for (auto& e : ReadTrace(dir.File("t.jsonl"))) created += e["ev"] == "create";
  EXPECT_EQ(created, 13);
}

}  // namespace

namespace {

TEST(App, HeadlessScreenshotsArePngsOfTheDesignSize) {
  tt::TempDir dir;
  // The server address points at a port where no test server listens, so the run also has to reach
  // its end without one.
  GameRun r = Game(dir,
                   "--headless --frames 30 --data-dir data --server http://127.0.0.1:1/ "
                   "--screenshot a.png@0.1 --screenshot b.png@0.4");
  ASSERT_EQ(r.code, 0) << r.err;
  for (const char* name : {"a.png", "b.png"}) {
    eng::Image img = eng::LoadImageFile(dir.File(name));
    EXPECT_EQ(img.width, 480) << name;
    EXPECT_EQ(img.height, 800) << name;
  }
  // The same option without an @ part is a bad argument and gets the same exit code as the other
  // refused command lines.
  GameRun bad = Game(dir, "--headless --screenshot nowhen.png");
  EXPECT_EQ(bad.code, 2);
}

// Without --headless the game opens its window (SDL's dummy video driver here) and runs
// the same loop on real time.
TEST(App, AWindowRunRunsTheSameLoop) {
  tt::TempDir dir;
  GameRun r = Game(dir,
                   "--frames 6 --seed 42 --data-dir data --trace t.jsonl --server "
                   "http://127.0.0.1:1/");
  EXPECT_EQ(r.code, 0) << r.err;
  auto trace = ReadTrace(dir.File("t.jsonl"));
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.front()["ev"], "start");
  EXPECT_EQ(trace.front()["headless"], false);
  EXPECT_EQ(trace.front()["seed"], 42);
  // Only the frame count is checked. In real time the number of physics ticks depends on how long
  // the frames took, so it cannot be fixed here.
  EXPECT_EQ(trace.back()["frames"], 6);
}

}  // namespace
