// Animation clips: key frames of position, scale, alpha and sprite over time.
#include <gtest/gtest.h>

#include "engine/anim/anim_system.h"
#include "engine/anim/animation.h"
#include "engine/core/log.h"
#include "engine/loop/engine.h"
#include "engine/render/render_fixture.h"
#include "engine/render/sprite_renderer.h"

namespace {

// The widget has a sprite and a child named "spark", because the clip "coin_add_effect" changes
// all three: the widget's scale, the sprite's alpha and picture, and the child's position.
class AnimationTest : public testing::Test {
 protected:
  void SetUp() override {
    render_test::UseFixtureContent();
    widget = engine.GetScene().NewObject("PN_01009");
    sprite = widget->Add<eng::SpriteRenderer>();
    sprite->SetAtlas("fixture");
    spark = engine.GetScene().NewObject("spark", widget);
    anim = widget->Add<eng::Animation>();
    // "Clips" takes both forms: a name, which refers to a clip from the fixture content, and a
    // whole clip written in place. "spin" turns from 0 to 360 degrees in one second.
    nlohmann::json fields = {
        {"Clips",
         {"coin_add_effect",
          {{"name", "spin"},
           {"wrap", "loop"},
           {"tracks", {{{"property", "rotation"}, {"keys", {{0, 0}, {1, 360}}}}}}}}}};
    eng::JsonFieldSetter set(fields);
    anim->Describe(set);
  }
  eng::Engine engine;
  eng::Object* widget;
  eng::Object* spark;
  eng::SpriteRenderer* sprite;
  eng::Animation* anim;
};

// The expected state at time t, counted from the start of the clip.
struct Sample {
  float t;
  float scale, alpha, spark_y;
  const char* sprite;
};

TEST_F(AnimationTest, KeysInterpolateLinearlyAndSpritesStep) {
  ASSERT_TRUE(anim->Play("coin_add_effect"));
  float now = 0;
  // At 0.1 the scale is halfway from 1 to 2, and alpha has dropped by 0.25. Sprite names cannot be
  // blended: at 0.1 the picture is still "coin", and from 0.2 it is "pig_1_1".
  for (Sample s : {Sample{0.1f, 1.5f, 0.75f, 0.5f, "coin"}, Sample{0.2f, 2, 0.5f, 1, "pig_1_1"},
                   Sample{0.3f, 1.5f, 0.25f, 1.5f, "pig_1_1"}}) {
    // Advance takes the time since the last call and not the clip time, so the difference is
    // passed.
    anim->Advance(s.t - now);
    now = s.t;
    EXPECT_NEAR(widget->LocalScale().x, s.scale, 1e-4) << s.t;
    EXPECT_NEAR(widget->LocalScale().y, s.scale, 1e-4) << s.t;
    EXPECT_NEAR(sprite->Alpha(), s.alpha, 1e-4) << s.t;
    EXPECT_NEAR(spark->LocalPosition().y, s.spark_y, 1e-4) << s.t;
    EXPECT_EQ(sprite->SpriteName(), s.sprite) << s.t;
    EXPECT_TRUE(anim->IsPlaying("coin_add_effect"));
  }
}

TEST_F(AnimationTest, OnceHoldsTheLastKeyAndStops) {
  anim->Play("coin_add_effect");
  // Goes well past the end; the values must stop at the last key and not run on beyond it.
  anim->Advance(1.0f);
  EXPECT_FALSE(anim->IsPlaying());
  EXPECT_NEAR(widget->LocalScale().x, 1, 1e-5);
  EXPECT_NEAR(sprite->Alpha(), 0, 1e-5);
  // Playing again starts from the first key.
  anim->Play("coin_add_effect");
  // No Advance since Play: Play itself applies the first key, so no old picture is left for a
  // frame.
  EXPECT_NEAR(sprite->Alpha(), 1, 1e-5);
  EXPECT_EQ(sprite->SpriteName(), "coin");
}

TEST_F(AnimationTest, LoopWrapsAndStopLeavesValues) {
  anim->Play("spin");
  anim->Advance(1.25f);
  EXPECT_TRUE(anim->IsPlaying("spin"));
  // 1.25 s in a loop of 1 s is 0.25 s into the second turn, and a quarter of 360 is 90.
  EXPECT_NEAR(widget->LocalRotation(), 90, 1e-3);
  anim->Stop();
  // Time that passes after Stop must not move the rotation.
  anim->Advance(0.5f);
  EXPECT_FALSE(anim->IsPlaying());
  EXPECT_NEAR(widget->LocalRotation(), 90, 1e-3);
}

TEST_F(AnimationTest, UnknownClipsAreReported) {
  eng::LogCapture log;
  EXPECT_FALSE(anim->Play("danger_disappear_ani"));
  EXPECT_EQ(log.Count(eng::LogLevel::Warning, "no clip 'danger_disappear_ani'"), 1);
  EXPECT_FALSE(anim->IsPlaying());
  auto bad = eng::AnimationClip::Parse(
      {{"name", "x"}, {"tracks", {{{"property", "colour"}, {"keys", {{0, 1}}}}}}}, "x");
  ASSERT_NE(bad, nullptr);
  // An unknown property drops its track with an error, but the clip itself is still made.
  EXPECT_TRUE(bad->tracks.empty());
  EXPECT_EQ(log.Count(eng::LogLevel::Error, "bad track"), 1);
}

TEST_F(AnimationTest, TheLoopPlaysClipsInScaledTime) {
  // Not used by name, but it has to exist: it connects the animations to engine.Frame, so no test
  // code calls Advance here.
  eng::AnimSystem anims(engine);
  anim->Play("coin_add_effect");
  engine.SetTimeScale(0);
  engine.Frame(0.2);
  // With time scale 0 the frame of 0.2 s counts as 0 s, so alpha stays at the first key.
  EXPECT_NEAR(sprite->Alpha(), 1, 1e-5);
  engine.SetTimeScale(1);
  engine.Frame(0.2);
  EXPECT_NEAR(sprite->Alpha(), 0.5f, 1e-4);
  // Now 0.5 s of scaled time have passed in all, which is beyond the end of the clip.
  engine.Frame(0.3);
  EXPECT_FALSE(anim->IsPlaying());
}

TEST_F(AnimationTest, PlayOnStartBeginsWithTheFirstFrame) {
  eng::AnimSystem anims(engine);
  // This object has neither a sprite nor a "spark" child, yet the clip must play and change the
  // scale.
  auto* o = engine.GetScene().NewObject("icon");
  auto* a = o->Add<eng::Animation>();
  nlohmann::json fields = {{"Clips", {"coin_add_effect"}}, {"PlayOnStart", "coin_add_effect"}};
  eng::JsonFieldSetter set(fields);
  a->Describe(set);
  engine.Frame(0.1);
  EXPECT_TRUE(a->IsPlaying("coin_add_effect"));
  // The first frame both starts the clip and advances it: 1.5 is the scale at 0.1 s, not the 1 of
  // the first key.
  EXPECT_NEAR(o->LocalScale().x, 1.5f, 1e-4);
}

}  // namespace
