/*
 * Checks that UI tweens move, fade and scale their objects as frames pass, and that alpha
 * multiplies down the hierarchy. The fixture puts a position tween, an alpha tween and a
 * TweenPlayer on one panel; the player starts the tweens and Run advances the engine until they
 * should be done. Tweens don't advance without frames, so values read straight after Play show the
 * starting state.
 */
#include <gtest/gtest.h>

#include "engine/loop/engine.h"
#include "engine/ui/tween.h"
#include "engine/ui/ui_root.h"
#include "engine/ui/widget.h"

namespace {

using eng::Object;

class TweenTest : public testing::Test {
 protected:
  void SetUp() override {
    // Called for its effect, as the result is not kept: the tweens are advanced by the UI system.
    eng::UISystem::Of(engine);
    panel = engine.GetScene().NewObject("IT_01100");
    panel->Add<eng::Panel>();
    move = panel->Add<eng::TweenPosition>();
    move->From = {-600, 0};
    move->To = {0, 0};
    // Twice as long as the fade, so a run has to outlast 0.5 s for both tweens to finish.
    move->Duration = 0.5f;
    fade = panel->Add<eng::TweenAlpha>();
    fade->From = 0;
    fade->To = 1;
    fade->Duration = 0.25f;
    player = panel->Add<eng::TweenPlayer>();
  }
  // Advances in steps of 0.02 s: Run(0.6) is about 30 frames, which leaves 0.1 s to spare after
  // the 0.5 s slide.
  void Run(double seconds) {
    for (double t = 0; t < seconds; t += 0.02) engine.Frame(0.02);
  }
  eng::Engine engine;
  Object* panel;
  eng::TweenPosition* move;
  eng::TweenAlpha* fade;
  eng::TweenPlayer* player;
};

TEST_F(TweenTest, ForwardThenBackwardEndAtTheirValues) {
  player->Play(true);
  Run(0.6);
  EXPECT_EQ(panel->LocalPosition(), eng::Vec2(0, 0));
  EXPECT_FLOAT_EQ(panel->Get<eng::Panel>()->Alpha, 1);
  EXPECT_FALSE(move->Playing());
  // Backward starts from where the forward run ended and finishes at From.
  player->Play(false);
  Run(0.6);
  EXPECT_EQ(panel->LocalPosition(), eng::Vec2(-600, 0));
  EXPECT_FLOAT_EQ(fade->Value(), 0);
}

TEST_F(TweenTest, RunsWhileTheGameIsPaused) {
  // Frames still get 0.02 s each, but game time stands still, so the tweens must run on unscaled
  // time.
  engine.SetTimeScale(0);
  player->Play(true);
  Run(0.6);
  EXPECT_EQ(panel->LocalPosition(), eng::Vec2(0, 0));
}

TEST_F(TweenTest, ResetOnPlayStartsFromTheBeginning) {
  player->Play(true);
  Run(0.6);
  player->ResetOnPlay = true;
  player->Play(true);
  // No frame has run since Play, so the jump back to From happens inside Play itself.
  EXPECT_EQ(panel->LocalPosition(), eng::Vec2(-600, 0));
  engine.Frame(0.02);
  EXPECT_GT(panel->LocalPosition().x, -600);
  EXPECT_LT(panel->LocalPosition().x, 0);
}

TEST_F(TweenTest, PlayerEnablesAnInactiveTargetAndCanIncludeChildren) {
  Object* child = engine.GetScene().NewObject("child", panel);
  auto* grow = child->Add<eng::TweenScale>();
  grow->From = {0, 0};
  grow->To = {1, 1};
  // Set by hand, so that a scale of 0 after the first run shows the child's tween was left alone.
  child->SetLocalScale({0, 0});
  panel->SetActive(false);
  player->Play(true);
  EXPECT_TRUE(panel->ActiveSelf());
  Run(0.6);
  EXPECT_EQ(child->LocalScale(), eng::Vec2(0, 0));  // children not included
  player->IncludeChildren = true;
  player->Play(true);
  Run(0.6);
  EXPECT_EQ(child->LocalScale(), eng::Vec2(1, 1));
}

TEST_F(TweenTest, PingPongAndLoopStayInRange) {
  move->Style = "pingpong";
  player->Play(true);
  // 0.7 s is 0.2 s into the way back of a 0.5 s slide, so the panel is strictly between its two
  // ends.
  Run(0.7);  // past the end: coming back
  EXPECT_FALSE(move->Forward());
  EXPECT_TRUE(move->Playing());
  EXPECT_GT(panel->LocalPosition().x, -600);
  EXPECT_LT(panel->LocalPosition().x, 0);
}

// The UI keeps its list of tweens between frames: tweens made later still run, and ones
// destroyed are dropped (the sanitizers catch a freed one being advanced).
TEST_F(TweenTest, TweensMadeOrDestroyedLaterAreSeen) {
  // Lets the UI build its list of tweens before the new one is made.
  Run(0.1);
  Object* late = engine.GetScene().NewObject("late");
  auto* slide = late->Add<eng::TweenPosition>();
  slide->From = {0, 0};
  slide->To = {100, 0};
  slide->Duration = 0.2f;
  slide->Play(true);
  Run(0.1);
  EXPECT_GT(late->LocalPosition().x, 0);
  // One tween goes and one comes late in the same frame, after the UI ran: the count of
  // components is the same at the next frame.
  Object* later = engine.GetScene().NewObject("later");
  bool swap = true;
  // The callback holds references to locals of this test, so no frame may run after the test body
  // ends. The swap flag makes it act in one frame.
  engine.OnFrame([&] {
    if (!swap) return;
    swap = false;
    engine.GetScene().Destroy(late);
    auto* grow = later->Add<eng::TweenScale>();
    grow->To = {2, 2};
    grow->Play(true);
  });
  Run(0.5);
  EXPECT_EQ(later->LocalScale(), eng::Vec2(2, 2));
}

TEST(Alpha, MultipliesDownTheHierarchy) {
  eng::Scene scene;
  Object* a = scene.NewObject("a");
  Object* b = scene.NewObject("b", a);
  Object* c = scene.NewObject("c", b);  // no widget of its own in between
  Object* d = scene.NewObject("d", c);
  a->Add<eng::Panel>()->Alpha = 0.5f;
  b->Add<eng::Widget>()->Alpha = 0.5f;
  auto* label = d->Add<eng::Label>();
  label->Alpha = 0.8f;
  // 0.5 * 0.5 * 0.8 = 0.2; the object without a widget passes the alpha through unchanged.
  EXPECT_FLOAT_EQ(label->FinalAlpha(), 0.2f);
  a->Get<eng::Panel>()->Alpha = 0;
  EXPECT_FLOAT_EQ(label->FinalAlpha(), 0);
}

}  // namespace

namespace {

TEST_F(TweenTest, PlayOnEnablePlaysForwardEachTimeTheObjectComesBack) {
  Object* parent = engine.GetScene().NewObject("Screen");
  panel->SetParent(parent);
  player->PlayOnEnable = true;
  // Without the reset, the second activation would find the tweens at their end rather than at the
  // beginning.
  player->ResetOnPlay = true;
  parent->SetActive(false);
  EXPECT_FALSE(move->Playing());
  parent->SetActive(true);  // through the parent
  EXPECT_TRUE(move->Playing());
  Run(0.6);
  EXPECT_FLOAT_EQ(move->Factor(), 1);
  parent->SetActive(false);
  parent->SetActive(true);  // again from the beginning
  EXPECT_TRUE(move->Playing());
  // No frame has run since the parent came back, so the factor is still near 0.
  EXPECT_LT(move->Factor(), 0.1f);
}

}  // namespace
