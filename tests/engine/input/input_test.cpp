// Input state per frame through the real loop: button and pointer edges, touch phases,
// focus.
#include <gtest/gtest.h>

#include "engine/input/input.h"

namespace {

using eng::InputEvent;
using T = eng::InputEvent::Type;

InputEvent Key(const char* k, bool down) {
  return InputEvent::Key(k, down);
}

// The defaulted equality compares all three flags, so one EXPECT_EQ checks the whole state. The
// flags are independent: a press and release inside one frame leaves held false with both down and
// up true.
struct ButtonState {
  bool held, down, up;
  bool operator==(const ButtonState&) const = default;
};

struct ButtonCase {
  const char* name;
  // Must have as many entries as jump. An empty inner list is a frame without input, which is how
  // holding and the end of an edge are checked.
  std::vector<std::vector<InputEvent>> frames;  // events fed before each frame
  std::vector<ButtonState> jump;                // "Jump" after each frame
};

// GoogleTest finds this by argument-dependent lookup and prints the case name on a failure instead
// of the raw bytes of the struct.
void PrintTo(const ButtonCase& c, std::ostream* os) {
  *os << c.name;
}

class Buttons : public testing::TestWithParam<ButtonCase> {};

// Every case builds its own engine, so no key stays held from one case to the next.
TEST_P(Buttons, JumpEdgesPerFrame) {
  const ButtonCase& c = GetParam();
  eng::Engine engine;
  eng::Input& in = eng::Input::Of(engine);
  // Stops here on a badly written case, as the loop indexes jump by the frame number.
  ASSERT_EQ(c.frames.size(), c.jump.size());
  for (size_t i = 0; i < c.frames.size(); i++) {
    // The whole batch goes in before the frame runs, so a press and a release in one batch belong
    // to the same frame.
    for (const auto& e : c.frames[i]) in.Feed(e);
    engine.Frame(1.0 / 60);
    ButtonState got{in.GetButton("Jump"), in.GetButtonDown("Jump"), in.GetButtonUp("Jump")};
    EXPECT_EQ(got, c.jump[i]) << "frame " << i << ": held " << got.held << " down " << got.down
                              << " up " << got.up;
  }
}

// A button is held while at least one of its keys is. In two_keys_one_button, "up" goes down while
// space is held and gives no second down edge; releasing space in frame 2 changes nothing, and the
// up edge comes in frame 3 with the last key. The case name becomes part of the test name, so it
// must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Input, Buttons,
    testing::Values(
        ButtonCase{"press_hold_release",
                   {{Key("space", true)}, {}, {Key("space", false)}, {}},
                   {{true, true, false},
                    {true, false, false},
                    {false, false, true},
                    {false, false, false}}},
        ButtonCase{"tap_within_one_frame",
                   {{Key("space", true), Key("space", false)}, {}},
                   {{false, true, true}, {false, false, false}}},
        ButtonCase{
            "two_keys_one_button",
            {{Key("space", true)}, {Key("up", true)}, {Key("space", false)}, {Key("up", false)}},
            {{true, true, false},
             {true, false, false},
             {true, false, false},
             {false, false, true}}},
        ButtonCase{"gamepad_a", {{Key("gamepad_a", true)}}, {{true, true, false}}},
        ButtonCase{"unmapped_key_ignored", {{Key("a", true)}}, {{false, false, false}}},
        ButtonCase{"key_repeat_is_one_press",
                   {{Key("up", true)}, {Key("up", true)}},
                   {{true, true, false}, {true, false, false}}},
        ButtonCase{"stray_release_ignored", {{Key("space", false)}}, {{false, false, false}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Input, ButtonsCanBeMappedAgain) {
  eng::Engine engine;
  eng::Input& in = eng::Input::Of(engine);
  // Mapping replaces the earlier keys of the button instead of adding to them, so space no longer
  // makes a jump below.
  in.MapButton("Jump", {"w"});
  in.MapButton("Pause", {"escape", "p"});
  in.Feed(Key("space", true));
  in.Feed(Key("p", true));
  engine.Frame(0.016);
  EXPECT_FALSE(in.GetButton("Jump"));
  EXPECT_TRUE(in.GetButtonDown("Pause"));
  // Keys are read by their own name whatever the mapping, so space still reports its press though
  // no longer a jump.
  EXPECT_TRUE(in.GetKeyDown("space"));
  EXPECT_TRUE(in.GetKey("p"));
  // An unknown button name reads as not held rather than failing.
  EXPECT_FALSE(in.GetButton("NoSuchButton"));
}

TEST(Input, PointerEdgesAndPosition) {
  eng::Engine engine;
  eng::Input& in = eng::Input::Of(engine);
  in.Feed(InputEvent::Pointer(T::PointerMove, {10, 20}));
  engine.Frame(0.016);
  EXPECT_EQ(in.PointerPosition(), (eng::Vec2{10, 20}));
  EXPECT_FALSE(in.PointerDown());
  in.Feed(InputEvent::Pointer(T::PointerDown, {240, 400}));
  engine.Frame(0.016);
  EXPECT_TRUE(in.PointerDown());
  EXPECT_TRUE(in.PointerPressed());
  // A frame without events ends the down edge but leaves the pointer pressed.
  engine.Frame(0.016);
  EXPECT_FALSE(in.PointerDown());
  EXPECT_TRUE(in.PointerPressed());
  // Both events land in one frame, and the position after it is that of the last one, the release
  // at 260, 420.
  in.Feed(InputEvent::Pointer(T::PointerMove, {250, 410}));
  in.Feed(InputEvent::Pointer(T::PointerUp, {260, 420}));
  engine.Frame(0.016);
  EXPECT_TRUE(in.PointerUp());
  EXPECT_FALSE(in.PointerPressed());
  EXPECT_EQ(in.PointerPosition(), (eng::Vec2{260, 420}));
}

struct TouchFrame {
  std::vector<InputEvent> events;
  // Compared as a whole, so the order of the touches counts too, and an empty list means no touch
  // may be left.
  std::vector<std::pair<int, eng::TouchPhase>> touches;  // id and phase after the frame
};

TEST(Input, TouchPhasesAcrossFrames) {
  using P = eng::TouchPhase;
  auto touch = [](T t, int id, float x) { return InputEvent::Touch(t, id, {x, 100}); };
  // Each row builds on the touches left by the rows before, so the order matters. A touch without
  // an event turns Stationary, and an ended or canceled one is listed for one more frame: touch 1
  // ends in frame 3 and is gone in frame 4.
  std::vector<TouchFrame> frames = {
      {{touch(T::TouchBegan, 1, 10)}, {{1, P::Began}}},
      {{}, {{1, P::Stationary}}},
      {{touch(T::TouchMoved, 1, 20), touch(T::TouchBegan, 2, 50)}, {{1, P::Moved}, {2, P::Began}}},
      {{touch(T::TouchEnded, 1, 25)}, {{1, P::Ended}, {2, P::Stationary}}},
      {{touch(T::TouchCanceled, 2, 50)}, {{2, P::Canceled}}},
      {{}, {}},
      // Began and ended within one frame: the game still sees the ended touch once.
      {{touch(T::TouchBegan, 3, 5), touch(T::TouchEnded, 3, 5)}, {{3, P::Ended}}},
      {{touch(T::TouchMoved, 9, 5)}, {}},  // a move of an unknown touch
  };
  eng::Engine engine;
  eng::Input& in = eng::Input::Of(engine);
  for (size_t i = 0; i < frames.size(); i++) {
    for (const auto& e : frames[i].events) in.Feed(e);
    engine.Frame(0.016);
    std::vector<std::pair<int, P>> got;
    for (const auto& t : in.Touches()) got.emplace_back(t.id, t.phase);
    EXPECT_EQ(got, frames[i].touches) << "frame " << i;
  }
  // Movement of a frame is its delta.
  in.Feed(touch(T::TouchBegan, 4, 10));
  // The start needs a frame of its own, so that the delta checked below holds only the movement
  // after it.
  engine.Frame(0.016);
  in.Feed(touch(T::TouchMoved, 4, 15));
  // Two moves in one frame add up: from 10 to 15 to 30 gives a delta of 20, not the 15 of the last
  // move.
  in.Feed(touch(T::TouchMoved, 4, 30));
  engine.Frame(0.016);
  ASSERT_NE(in.GetTouch(0), nullptr);
  EXPECT_EQ(in.GetTouch(0)->delta, (eng::Vec2{20, 0}));
  // The argument is an index into the current touches, not an id: the touch with id 4 sits at 0,
  // and an index past the end gives null.
  EXPECT_EQ(in.GetTouch(1), nullptr);
}

// Keeps every call in order, so a missing, repeated or swapped focus call shows up in the final
// comparison.
struct FocusWatcher : eng::ComponentOf<FocusWatcher, eng::Behaviour> {
  static constexpr const char* kKind = "TestFocusWatcher";
  std::vector<bool> seen;
  void OnFocus(bool focused) override { seen.push_back(focused); }
};

TEST(Input, FocusLossReleasesWithoutEdgesAndTellsBehaviours) {
  eng::Engine engine;
  auto* watcher = engine.GetScene().NewObject("main")->Add<FocusWatcher>();
  eng::Input& in = eng::Input::Of(engine);
  in.Feed(Key("space", true));
  in.Feed(InputEvent::Touch(T::TouchBegan, 1, {1, 1}));
  in.Feed(InputEvent::Pointer(T::PointerDown, {1, 1}));
  engine.Frame(0.016);
  // Focus goes while a key, a touch and the pointer are all down, so each kind of input has
  // something to let go of.
  in.Feed(InputEvent::Focus(false));
  engine.Frame(0.016);
  EXPECT_FALSE(in.Focused());
  EXPECT_FALSE(engine.Focused());
  EXPECT_FALSE(in.GetButton("Jump"));
  EXPECT_FALSE(in.GetButtonUp("Jump"));  // a release the player never made is no jump
  EXPECT_FALSE(in.PointerPressed());
  EXPECT_FALSE(in.PointerUp());
  // Unlike buttons and the pointer, a touch is not dropped silently: it stays listed for this
  // frame as Canceled.
  ASSERT_EQ(in.TouchCount(), 1);
  EXPECT_EQ(in.GetTouch(0)->phase, eng::TouchPhase::Canceled);
  in.Feed(InputEvent::Focus(true));
  engine.Frame(0.016);
  EXPECT_TRUE(engine.Focused());
  // One call for each change of focus, and none for the gain of focus at the start.
  EXPECT_EQ(watcher->seen, (std::vector<bool>{false, true}));
}

TEST(Input, ListenersAndFrameEventsSeeEveryEvent) {
  eng::Engine engine;
  eng::Input& in = eng::Input::Of(engine);
  std::vector<std::string> heard;
  int id = in.AddListener([&](const InputEvent& e) {
    heard.push_back(std::string(eng::EventTypeName(e.type)) + ":" + e.name);
  });
  in.Feed(InputEvent::Click("BU_01003"));
  in.Feed(Key("escape", true));
  engine.Frame(0.016);
  // Listeners hear events in the order they were fed, whether or not the event changes a key.
  EXPECT_EQ(heard, (std::vector<std::string>{"click_object:BU_01003", "key_down:escape"}));
  ASSERT_EQ(in.FrameEvents().size(), 2u);
  EXPECT_EQ(in.FrameEvents()[0].name, "BU_01003");
  // A frame without input empties the list, so FrameEvents holds the last frame's events only.
  engine.Frame(0.016);
  EXPECT_TRUE(in.FrameEvents().empty());
  in.RemoveListener(id);
  in.Feed(Key("escape", false));
  engine.Frame(0.016);
  // Still the two from before: the escape release came after the listener was removed.
  EXPECT_EQ(heard.size(), 2u);
}

}  // namespace

namespace {

// While captured, keys, pointer and touches reach the listeners only.
TEST(Input, CapturedEventsChangeNoStateButReachListeners) {
  eng::Engine engine;
  eng::Input& in = eng::Input::Of(engine);
  std::vector<std::string> heard;
  in.AddListener([&](const InputEvent& e) { heard.push_back(eng::EventTypeName(e.type)); });
  in.Feed(Key("space", true));
  engine.Frame(1.0 / 60);
  // The key has to be held before the capture starts, or the release checked next would prove
  // nothing.
  ASSERT_TRUE(in.GetButton("Jump"));
  in.SetCaptured(true);
  // Read without a frame in between: capturing lets go of held buttons at once.
  EXPECT_FALSE(in.GetButton("Jump"));  // let go without an up edge
  in.Feed(Key("space", false));
  in.Feed(Key("space", true));
  in.Feed(InputEvent::Pointer(T::PointerDown, {10, 10}));
  in.Feed(InputEvent::Touch(T::TouchBegan, 1, {10, 10}));
  engine.Frame(1.0 / 60);
  EXPECT_FALSE(in.GetButtonDown("Jump"));
  EXPECT_FALSE(in.GetButtonUp("Jump"));
  EXPECT_FALSE(in.PointerDown());
  EXPECT_EQ(in.TouchCount(), 0);
  // The press before the capture plus the four events fed during it.
  EXPECT_EQ(heard.size(), 5u);
  in.SetCaptured(false);
  // Space was already let go by the capture, so this release does nothing and the press after it
  // counts as a new down edge.
  in.Feed(Key("space", false));
  in.Feed(Key("space", true));
  engine.Frame(1.0 / 60);
  EXPECT_TRUE(in.GetButtonDown("Jump"));
}

}  // namespace
