// Recorded runs: a recording in the window or headless plays back headless to the same
// final state; a replay of other content or with a changed end is refused or reported.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "support/game_process.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using tt::GameRun;

std::string ReadAll(const std::string& path) {
  return tt::ReadFile(path);
}

// Runs `prefix tumbleton args` inside `dir`.
GameRun Game(const tt::TempDir& dir, const std::string& args, const std::string& prefix = "") {
  return tt::RunGame(TT_GAME_BINARY, dir, args, prefix);
}

// Taps, clicks on the title screen, a pause and its release.
constexpr const char* kScript =
    "0.2 tap\n0.5 click 240 560\n0.9 tap\n1.3 key escape down\n1.4 key escape up\n"
    "1.8 click 240 400\n2.2 tap\n";

const char* kQuiet = "--data-dir data --server http://127.0.0.1:1/";

json EndOf(const std::string& replay) {
  std::istringstream in(ReadAll(replay));
  json end;
  for (std::string line; std::getline(in, line);)
    if (json j = json::parse(line, nullptr, false); j.is_object() && j.contains("end"))
      end = j["end"];
  return end;
}

TEST(ReplayRun, HeadlessRecordingPlaysBackToTheSameState) {
  tt::TempDir dir;
  std::ofstream(dir.File("in.txt")) << kScript;
  GameRun rec =
      Game(dir, std::string("--headless --frames 180 --input in.txt --record r.jsonl ") + kQuiet);
  ASSERT_EQ(rec.code, 0) << rec.err;
  json end = EndOf(dir.File("r.jsonl"));
  ASSERT_TRUE(end.contains("hash")) << ReadAll(dir.File("r.jsonl"));
  EXPECT_EQ(end["state"]["frames"], 180);
  GameRun play = Game(dir, "--headless --replay r.jsonl");
  ASSERT_EQ(play.code, 0) << play.err;
  EXPECT_NE(play.out.find("same final state " + end["hash"].get<std::string>()), std::string::npos)
      << play.out;
}

// The window's frames take whatever the display gives; the file keeps each step.
TEST(ReplayRun, WindowRecordingUnderXvfbPlaysBackHeadless) {
  if (std::system("command -v xvfb-run > /dev/null") != 0) GTEST_SKIP() << "no xvfb-run";
  tt::TempDir dir;
  std::ofstream(dir.File("in.txt")) << kScript;
  // X's own libraries keep a few allocations to the end.
  GameRun rec = Game(dir, std::string("--frames 180 --input in.txt --record w.jsonl ") + kQuiet,
                     "ASAN_OPTIONS=detect_leaks=0 SDL_VIDEODRIVER=x11 " + tt::XvfbRun());
  ASSERT_EQ(rec.code, 0) << rec.err;
  std::string text = ReadAll(dir.File("w.jsonl"));
  EXPECT_NE(text.find("\"key_down\""), std::string::npos);
  GameRun play = Game(dir, "--headless --replay w.jsonl");
  ASSERT_EQ(play.code, 0) << play.err;
  EXPECT_NE(
      play.out.find("same final state " + EndOf(dir.File("w.jsonl"))["hash"].get<std::string>()),
      std::string::npos)
      << play.out;
}

TEST(ReplayRun, OtherContentIsRefusedAndAChangedEndIsReported) {
  tt::TempDir dir;
  std::ofstream(dir.File("in.txt")) << kScript;
  ASSERT_EQ(
      Game(dir, std::string("--headless --frames 60 --input in.txt --record r.jsonl ") + kQuiet)
          .code,
      0);
  // The same content in another folder plays; one changed byte does not.
  fs::copy(TT_CONTENT_DIR, dir.File("content"), fs::copy_options::recursive);
  EXPECT_EQ(Game(dir, "--headless --content content --replay r.jsonl").code, 0);
  std::ofstream(dir.File("content/scenes/extra.json")) << "{}";
  GameRun other = Game(dir, "--headless --content content --replay r.jsonl");
  EXPECT_EQ(other.code, 2);
  EXPECT_NE(other.err.find("tumbleton: replay r.jsonl was recorded with other content (content "
                           "hash "),
            std::string::npos)
      << other.err;
  EXPECT_NE(other.err.find("): not played"), std::string::npos);
  EXPECT_EQ(other.out, "");

  std::string text = ReadAll(dir.File("r.jsonl"));
  std::string hash = EndOf(dir.File("r.jsonl"))["hash"];
  text.replace(text.find(hash), hash.size(), std::string(32, '0'));
  std::ofstream(dir.File("bad.jsonl")) << text;
  GameRun bad = Game(dir, "--headless --replay bad.jsonl");
  EXPECT_EQ(bad.code, 1);
  EXPECT_NE(bad.err.find("tumbleton: replay bad.jsonl: final state differs: recorded "),
            std::string::npos)
      << bad.err;
}

// Header fields of the wrong kind aborted the game through the JSON library; a snapshot
// may set only the keys a replay records, with 32-bit integers.
TEST(ReplayRun, MalformedHeadersAreRefusedWithALine) {
  struct Case {
    const char* name;
    const char* header;
    const char* error;
  } cases[] = {
      {"scene as a number", R"({"replay":1,"scene":5})",
       "header field 'scene' has the wrong kind: 5"},
      {"content as a list", R"({"replay":1,"content":[1]})", "header field 'content'"},
      {"settings frame as a text", R"({"replay":1,"settings":{"text":"{}","frame":"x"}})",
       "header field 'settings' must be"},
      {"store value of 1e11", R"({"replay":1,"store":{"max_heart":100000000000}})",
       "store snapshot value of 'max_heart' is not a text or a 32-bit integer"},
      {"store key of the account", R"({"replay":1,"store":{"devicekey":"x"}})",
       "store snapshot key 'devicekey' is not one a replay may set"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tt::TempDir dir;
    std::ofstream(dir.File("h.jsonl")) << c.header << "\n{\"dt\":0.02,\"n\":3}\n";
    GameRun r = Game(dir, "--headless --replay h.jsonl");
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find(std::string("tumbleton: replay h.jsonl: ") + c.error), std::string::npos)
        << r.err;
  }
}

// Committed runs (a title-screen run and the level checker's solutions for every
// section) still end where they ended when they were recorded.
std::vector<std::string> CommittedRuns() {
  std::vector<std::string> out;
  for (const auto& e :
       fs::directory_iterator(std::string(TT_SOURCE_DIR) + "/tests/fixtures/replays"))
    if (e.path().extension() == ".jsonl") out.push_back(e.path().stem().string());
  std::sort(out.begin(), out.end());
  return out;
}

class CommittedRun : public testing::TestWithParam<std::string> {};

TEST_P(CommittedRun, EndsInItsRecordedState) {
  tt::TempDir dir;
  std::string file =
      std::string(TT_SOURCE_DIR) + "/tests/fixtures/replays/" + GetParam() + ".jsonl";
  GameRun r = Game(dir, "--headless --replay '" + file + "'");
  EXPECT_EQ(r.code, 0) << r.err << "(after a content or gameplay change: scripts/record-replays)";
  EXPECT_NE(r.out.find("same final state"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(ReplayRun, CommittedRun, testing::ValuesIn(CommittedRuns()),
                         [](const auto& info) { return info.param; });

}  // namespace
