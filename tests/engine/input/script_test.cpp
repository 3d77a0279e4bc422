// The input script format and its player through the real loop.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "engine/core/log.h"
#include "engine/input/script.h"

namespace {

using T = eng::InputEvent::Type;

TEST(InputScript, ParsesEveryCommand) {
  auto s = eng::ParseInputScript(
      "# warm-up\n"
      "\n"
      "0.5 tap\n"
      "1 key escape down   # pause\n"
      "1.25 click 240 400\n"
      "2 click-object BU_01003\n"
      "3 focus lost\n"
      "3.5 focus gained\n"
      "4 touch 7 began 100 200.5\n"
      "0.25 key up up\n"
      "4.5 key left alt down\n"
      "5 pad attach\n"
      "5.5 pad start up\n"
      "5.25 pad a down\n"
      "6 pad detach\n");
  // The message is only evaluated when the check fails, so front() is never called on an empty
  // list.
  EXPECT_TRUE(s.errors.empty()) << s.errors.front();
  struct Row {
    double t;
    int line;
    T type;
    const char* name;
  };
  std::vector<Row> want = {
      {0.25, 10, T::KeyUp, "up"},         {0.5, 3, T::KeyDown, "space"},
      {0.5, 3, T::KeyUp, "space"},        {1, 4, T::KeyDown, "escape"},
      {1.25, 5, T::PointerDown, ""},      {1.25, 5, T::PointerUp, ""},
      {2, 6, T::ClickObject, "BU_01003"}, {3, 7, T::FocusLost, ""},
      {3.5, 8, T::FocusGained, ""},       {4, 9, T::TouchBegan, ""},
      {4.5, 11, T::KeyDown, "left alt"},
  };
  // Guards the indexing below and the fixed positions 4 and 9, the click's pointer down and the
  // touch.
  ASSERT_EQ(s.events.size(), want.size());
  for (size_t i = 0; i < want.size(); i++) {
    EXPECT_DOUBLE_EQ(s.events[i].seconds, want[i].t) << i;
    EXPECT_EQ(s.events[i].line, want[i].line) << i;
    EXPECT_EQ(s.events[i].event.type, want[i].type) << i;
    EXPECT_EQ(s.events[i].event.name, want[i].name) << i;
  }
  EXPECT_EQ(s.events[4].event.pos, (eng::Vec2{240, 400}));
  EXPECT_EQ(s.events[9].event.touch_id, 7);
  EXPECT_EQ(s.events[9].event.pos, (eng::Vec2{100, 200.5f}));
  // The virtual pad's steps keep their own list, in time order.
  using Op = eng::ScriptedPad::Op;
  struct PadRow {
    double t;
    Op op;
    const char* button;
  };
  std::vector<PadRow> pads = {
      {5, Op::Attach, ""}, {5.25, Op::Down, "a"}, {5.5, Op::Up, "start"}, {6, Op::Detach, ""}};
  ASSERT_EQ(s.pads.size(), pads.size());
  for (size_t i = 0; i < pads.size(); i++) {
    EXPECT_DOUBLE_EQ(s.pads[i].seconds, pads[i].t) << i;
    EXPECT_EQ(s.pads[i].op, pads[i].op) << i;
    EXPECT_EQ(s.pads[i].button, pads[i].button) << i;
  }
  // The pad's detach at 6 outlasts the last input event at 4.5, so the duration covers both lists.
  EXPECT_DOUBLE_EQ(s.DurationSeconds(), 6);
}

TEST(InputScript, BadLinesAreNamedAndSkipped) {
  struct Row {
    const char* line;
    const char* error;
  };
  // Each row breaks one rule, and the message quotes the offending word or lists what the command
  // needs. "nan" is refused as a time even though C's number parsing accepts it.
  std::vector<Row> rows = {
      {"soon tap", "expected a time in seconds, not 'soon'"},
      {"-1 tap", "the time must not be negative"},
      {"2", "a command must follow the time"},
      {"2 jump", "unknown command 'jump'"},
      {"2 tap now", "unexpected 'now' after 'tap'"},
      {"2 key space", "'key' needs <name> down|up"},
      {"2 key space pressed", "expected down or up after the key name, not 'pressed'"},
      {"2 click 10", "'click' needs <x> <y>"},
      {"2 click ten 10", "expected a number for x, not 'ten'"},
      {"2 click 10 20 30", "unexpected '30' after 'click'"},
      {"2 click-object", "'click-object' needs <object name>"},
      {"2 focus away", "expected lost or gained, not 'away'"},
      {"2 touch 1.5 began 1 1", "expected a whole touch id, not '1.5'"},
      {"2 touch 1 lifted 1 1", "expected began, moved, ended or canceled, not 'lifted'"},
      {"2 touch 1 began 1", "'touch' needs <id> began|moved|ended|canceled <x> <y>"},
      {"nan tap", "expected a time in seconds, not 'nan'"},
      {"2 pad", "'pad' needs attach, detach or <button> down|up"},
      {"2 pad plug", "'pad' needs attach, detach or <button> down|up"},
      {"2 pad z down", "no pad button 'z'"},
      {"2 pad a pressed", "expected down or up after the button, not 'pressed'"},
  };
  // Good lines stand before and after the bad ones to show that an error drops only its own line.
  std::string text = "0 tap\n";
  for (const Row& r : rows) text += std::string(r.line) + "\n";
  text += "9 tap\n";
  auto s = eng::ParseInputScript(text);
  ASSERT_EQ(s.errors.size(), rows.size());
  for (size_t i = 0; i < rows.size(); i++)
    EXPECT_EQ(s.errors[i], "line " + std::to_string(i + 2) + ": " + rows[i].error);
  // The good lines around them are kept.
  ASSERT_EQ(s.events.size(), 4u);
  EXPECT_EQ(s.events.back().line, static_cast<int>(rows.size()) + 2);
}

TEST(InputScript, LoadLogsErrorsWithTheFileName) {
  std::string path = testing::TempDir() + "taps.txt";
  {
    // The inner scope closes the stream, so the text is on disk before the script is loaded.
    std::ofstream out(path);
    out << "0.1 tap\n0.2 hop\n";
  }
  eng::LogCapture log;
  eng::InputScript s;
  // A bad line does not fail the load: it is logged, and the good tap still gives its two key
  // events.
  ASSERT_TRUE(eng::LoadInputScript(path, s));
  EXPECT_EQ(s.events.size(), 2u);
  EXPECT_TRUE(
      log.Has(eng::LogLevel::Error, "input script '" + path + "': line 2: unknown command 'hop'"));
  std::remove(path.c_str());
  // With the file removed the load returns false, which sets an unreadable file apart from one
  // with bad lines.
  EXPECT_FALSE(eng::LoadInputScript(path, s));
  EXPECT_TRUE(log.Has(eng::LogLevel::Error, "input script '" + path + "': cannot be read"));
}

// Events arrive in the frame in which the real clock reaches their time, also while the
// game is paused; the whole script plays at 60 frames per second.
TEST(InputScript, PlayerFeedsAtRealTimes) {
  eng::Engine engine;
  // Stops the game clock, so events can only arrive if the player goes by real time.
  engine.SetTimeScale(0);
  eng::Input& in = eng::Input::Of(engine);
  auto& player = eng::InputScriptPlayer::Start(
      engine, eng::ParseInputScript("0 tap\n0.5 tap\n1 click 10 20\n1 click-object Play\n"));
  std::vector<int> jump_frames, click_frames, object_frames;
  // Counted from 1, so frame n ends at n/60 seconds: the tap at 0.5 lands in frame 30 and the
  // clicks at 1 in frame 60. The 30 frames after that would show an event fed twice.
  for (int frame = 1; frame <= 90; frame++) {
    engine.Frame(1.0 / 60);
    // The up edge is enough to spot a tap, since its press and release fall in the same frame.
    if (in.GetButtonUp("Jump")) jump_frames.push_back(frame);
    if (in.PointerDown()) click_frames.push_back(frame);
    for (const auto& e : in.FrameEvents())
      if (e.type == T::ClickObject && e.name == "Play") object_frames.push_back(frame);
  }
  EXPECT_EQ(jump_frames, (std::vector<int>{1, 30}));
  EXPECT_EQ(click_frames, (std::vector<int>{60}));
  EXPECT_EQ(object_frames, (std::vector<int>{60}));
  EXPECT_TRUE(player.Finished());
  // Two taps and one click make two events each, and the object click one.
  EXPECT_EQ(player.FedCount(), 7u);
}

// Without SDL's game controllers (a headless run) the pad's steps are refused with a line
// each, and the script plays on.
TEST(InputScript, PadStepsWithoutControllersAreLoggedAndSkipped) {
  // Has to exist before the frames run, as the refusals are logged while the script plays.
  eng::LogCapture log;
  eng::Engine engine;
  auto& player = eng::InputScriptPlayer::Start(
      engine, eng::ParseInputScript("0 pad attach\n0 pad a down\n0 pad detach\n0.1 tap\n"));
  // Ten frames are about 0.167 seconds, past the last step at 0.1.
  for (int frame = 0; frame < 10; frame++) engine.Frame(1.0 / 60);
  // Refused pad steps count as done; they neither hold up the tap after them nor keep the player
  // from finishing.
  EXPECT_TRUE(player.Finished());
  EXPECT_TRUE(log.Has(eng::LogLevel::Error,
                      "virtual pad: no game controllers here (a window run has them)"));
  // The attach failed, so the button press and the detach each find no pad and log a line of their
  // own.
  EXPECT_EQ(log.Count(eng::LogLevel::Error, "virtual pad: not plugged in"), 2);
}

}  // namespace
