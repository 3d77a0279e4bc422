// Input replays: recorded frames played back land on the same frames with the same steps,
// and the file form survives a round trip and rejects what is not a replay.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/input/replay.h"
#include "engine/input/script.h"

namespace {

using T = eng::InputEvent::Type;

// What one run saw: every applied event with its frame number and the game clock.
struct Seen {
  std::vector<std::string> events;
  double time = 0;
  uint64_t fixed = 0;
};

void Watch(eng::Engine& engine, Seen& seen) {
  eng::Input::Of(engine).AddListener([&engine, &seen](const eng::InputEvent& e) {
    seen.events.push_back(std::to_string(engine.FrameCount()) + " " + eng::EventToJson(e).dump() +
                          " " + std::to_string(engine.Time()));
  });
}

// A window-like run: uneven frame steps and scripted input of every kind.
std::vector<double> UnevenSteps() {
  std::vector<double> steps;
  for (int i = 0; i < 200; i++) steps.push_back(0.004 + 0.031 * ((i * 7919) % 13) / 13.0);
  return steps;
}

TEST(Replay, PlaybackFeedsTheSameEventsOnTheSameFramesWithTheSameSteps) {
  auto script = eng::ParseInputScript(
      "0.1 tap\n0.5 click 240 400\n0.5 tap\n1.2 touch 3 began 10 20.25\n1.3 touch 3 ended 11 "
      "22\n2 focus lost\n2.1 focus gained\n2.5 click-object BU_01102\n3 key escape down\n");
  ASSERT_TRUE(script.errors.empty());
  Seen recorded;
  eng::ReplayLog log;
  {
    eng::Engine engine;
    Watch(engine, recorded);
    eng::ReplayRecorder recorder(engine);
    eng::InputScriptPlayer::Start(engine, script);
    for (double dt : UnevenSteps()) engine.Frame(dt);
    log.frames = recorder.Frames();
    recorded.time = engine.Time();
    recorded.fixed = engine.FixedTickCount();
  }
  ASSERT_EQ(log.frames.size(), 200u);
  EXPECT_EQ(recorded.events.size(), 12u);

  eng::ReplayLog read;
  std::string error;
  ASSERT_TRUE(read.Read(log.Write(), error)) << error;
  ASSERT_EQ(read.frames.size(), log.frames.size());

  Seen played;
  eng::Engine engine;
  Watch(engine, played);
  auto& player = eng::ReplayPlayer::Start(engine, read.frames);
  for (size_t i = 0; i < player.FrameCount(); i++) engine.Frame(player.Dt(i));
  played.time = engine.Time();
  played.fixed = engine.FixedTickCount();
  EXPECT_EQ(played.events, recorded.events);
  EXPECT_EQ(played.time, recorded.time);  // exactly: the steps are written in full
  EXPECT_EQ(played.fixed, recorded.fixed);
}

// An outside answer (an SDK's) is recorded in the frame it was applied in; while the
// record plays, the live answers are dropped and the recorded one lands on its frame.
TEST(Replay, OutsideEventsComeFromTheRecordWhileItPlays) {
  auto run = [](bool replaying, const std::vector<eng::ReplayFrame>* frames, Seen& seen) {
    eng::Engine engine;
    Watch(engine, seen);
    eng::ReplayRecorder recorder(engine);
    if (frames) eng::ReplayPlayer::Start(engine, *frames);
    EXPECT_EQ(eng::Input::Of(engine).Replaying(), replaying);
    for (int i = 0; i < 30; i++) {
      // The live SDK answers before frame 10 here, before frame 20 in the replay.
      if (i == (frames ? 20 : 10)) eng::Input::Of(engine).FeedOutside("sdk:done");
      engine.Frame(1 / 60.0);
    }
    return recorder.Frames();
  };
  Seen recorded, played;
  auto frames = run(false, nullptr, recorded);
  ASSERT_EQ(recorded.events.size(), 1u);
  EXPECT_EQ(recorded.events[0].rfind("10 {\"k\":\"sdk:done\",\"t\":\"outside\"}", 0), 0u)
      << recorded.events[0];
  eng::ReplayLog log, read;
  log.frames = frames;
  std::string error;
  ASSERT_TRUE(read.Read(log.Write(), error)) << error;
  run(true, &read.frames, played);
  EXPECT_EQ(played.events, recorded.events);
}

TEST(Replay, FileKeepsHeaderEndAndRunsOfQuietFrames) {
  eng::ReplayLog log;
  log.header = {{"seed", 7}, {"content", "abc"}};
  log.end = {{"hash", "f00"}};
  for (int i = 0; i < 50; i++) log.frames.push_back({1.0 / 60, {}});
  log.frames.push_back({1.0 / 30, {eng::InputEvent::Touch(T::TouchMoved, 2, {1.5f, 2.25f})}});
  log.frames.push_back({1.0 / 60, {}});
  std::string text = log.Write();
  // Header, one line for the 50 quiet frames, the touch, the last frame, the end.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);
  eng::ReplayLog back;
  std::string error;
  ASSERT_TRUE(back.Read(text, error)) << error;
  EXPECT_EQ(back.header["seed"], 7);
  EXPECT_EQ(back.header["replay"], eng::ReplayLog::kVersion);
  EXPECT_EQ(back.end["hash"], "f00");
  ASSERT_EQ(back.frames.size(), 52u);
  EXPECT_EQ(back.frames[49].dt, 1.0 / 60);
  ASSERT_EQ(back.frames[50].events.size(), 1u);
  const eng::InputEvent& e = back.frames[50].events[0];
  EXPECT_EQ(e.type, T::TouchMoved);
  EXPECT_EQ(e.touch_id, 2);
  EXPECT_EQ(e.pos, eng::Vec2(1.5f, 2.25f));
}

struct BadFile {
  const char* name;
  const char* text;
  const char* error;
};

class ReplayRejects : public testing::TestWithParam<BadFile> {};

TEST_P(ReplayRejects, WithTheLineAndReason) {
  eng::ReplayLog log;
  std::string error;
  EXPECT_FALSE(log.Read(GetParam().text, error));
  EXPECT_EQ(error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Replay, ReplayRejects,
    testing::Values(BadFile{"empty", "", "line 0: empty file"},
                    BadFile{"not_json", "tap tap\n", "line 1: not a JSON object"},
                    BadFile{"no_version", "{\"seed\":1}\n",
                            "line 1: not a replay (no \"replay\" version field)"},
                    BadFile{"other_version", "{\"replay\":2}\n",
                            "line 1: replay version 2, this build reads 1"},
                    BadFile{"negative_step", "{\"replay\":1}\n{\"dt\":-1}\n",
                            "line 2: expected a frame with a step \"dt\" of 0 or more seconds"},
                    BadFile{"bad_event",
                            "{\"replay\":1}\n{\"dt\":0.1,\"ev\":[{\"t\":\"pointer_down\"}]}\n",
                            "line 2: bad input event {\"t\":\"pointer_down\"}"},
                    BadFile{"unknown_event",
                            "{\"replay\":1}\n{\"dt\":0.1,\"ev\":[{\"t\":\"jump\"}]}\n",
                            "line 2: bad input event {\"t\":\"jump\"}"},
                    BadFile{"after_end", "{\"replay\":1}\n{\"end\":{}}\n{\"dt\":0.1}\n",
                            "line 3: frames after the end record"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
