// Animator state machines: playing states, state hashes, bool-driven transitions that
// return with their bools cleared, frame sequences, the trace.
#include <gtest/gtest.h>

#include "engine/anim/anim_system.h"
#include "engine/anim/animator.h"
#include "engine/anim/state_hash.h"
#include "engine/core/log.h"
#include "engine/core/trace.h"
#include "engine/loop/engine.h"
#include "engine/render/render_fixture.h"
#include "engine/render/sprite_renderer.h"

namespace {

// The expected values are the unsigned 32-bit hashes cast to int32_t, so a hash of 0x80000000 or
// more must come out negative: 0xe40c292c is 3826002220 unsigned and -468965076 signed.
TEST(StateHash, IsFnv1aAsSignedInt) {
  EXPECT_EQ(eng::StateHash(""), static_cast<int32_t>(2166136261u));
  EXPECT_EQ(eng::StateHash("a"), static_cast<int32_t>(0xe40c292cu));
  EXPECT_EQ(eng::StateHash("foobar"), static_cast<int32_t>(0xbf9cf968u));
  EXPECT_NE(eng::StateHash("Base Layer.pig_hurt"), eng::StateHash("Base Layer.pig_run"));
}

class AnimatorTest : public testing::Test {
 protected:
  // The fixture content has to be in place before a test names a controller such as "fixture_pig",
  // so it is selected here and not in Make.
  void SetUp() override { render_test::UseFixtureContent(); }
  // Builds a "Player" with a renderer and an animator and feeds the controller name through
  // Describe, the way component fields arrive from JSON. The renderer goes on the same object
  // because frames are shown through it. An unknown controller name still gives back an animator.
  eng::Animator* Make(const char* controller) {
    auto* o = engine.GetScene().NewObject("Player");
    o->Add<eng::SpriteRenderer>();
    auto* a = o->Add<eng::Animator>();
    nlohmann::json fields = {{"Controller", controller}};
    eng::JsonFieldSetter set(fields);
    a->Describe(set);
    return a;
  }
  // googletest builds a new fixture for each test, so objects and time scale do not carry over
  // from one test to the next.
  eng::Engine engine;
};

TEST_F(AnimatorTest, StartsInTheDefaultStateWithItsFullPathHash) {
  auto* a = Make("fixture_pig");
  EXPECT_EQ(a->CurrentState(), "pig_idle");
  // CurrentState gives the bare name, but the hash covers the full path with its layer, so hashing
  // "pig_idle" alone would not match.
  EXPECT_EQ(a->CurrentStateHash(), eng::StateHash("Base Layer.pig_idle"));
  EXPECT_TRUE(a->IsName("pig_idle"));
  EXPECT_TRUE(a->IsName("Base Layer.pig_idle"));
  EXPECT_FALSE(a->IsName("Base Layer.pig_run"));
  // A bare name or the full path both match, but a path with another layer's name must fail even
  // though the state part is right.
  EXPECT_FALSE(a->IsName("Other Layer.pig_idle"));
}

TEST_F(AnimatorTest, PlaySwitchesAtOnceAndUnknownStatesChangeNothing) {
  auto* a = Make("fixture_pig");
  a->Play("pig_hurt");
  EXPECT_EQ(a->CurrentStateHash(), eng::StateHash("Base Layer.pig_hurt"));
  eng::LogCapture log;
  // An unknown name costs one warning and leaves the earlier pig_hurt running; it does not fall
  // back to the default state.
  a->Play("pig_flying");
  EXPECT_EQ(log.Count(eng::LogLevel::Warning, "no state 'pig_flying'"), 1);
  EXPECT_TRUE(a->IsName("Base Layer.pig_hurt"));
}

TEST_F(AnimatorTest, PlayingTheCurrentStateKeepsItRunningUnlessRestarted) {
  auto* a = Make("fixture_pig");
  a->Play("pig_run");
  a->Advance(0.25f);
  // Without a start time, playing the running state does nothing, so the 0.25 s already played
  // stay. The explicit 0 further down is what asks for a restart.
  a->Play("pig_run");
  EXPECT_FLOAT_EQ(a->StateTime(), 0.25f);
  a->Play("pig_run", 0);
  EXPECT_FLOAT_EQ(a->StateTime(), 0);
}

TEST_F(AnimatorTest, NonLoopingStateReturnsAtItsEnd) {
  auto* a = Make("fixture_pig");
  a->Play("pig_hurt");  // 3 frames at 10 per second
  a->Advance(0.2f);
  EXPECT_TRUE(a->IsName("pig_hurt"));
  // Three frames at 10 per second last 0.3 s. The first step stops at 0.2 s, inside the state;
  // this one reaches 0.31 s, just past the end, and the state's way out leads to pig_run.
  a->Advance(0.11f);
  EXPECT_TRUE(a->IsName("pig_run"));
  // A state without a way out stays.
  a->Play("pig_dead");
  a->Advance(5);
  EXPECT_TRUE(a->IsName("pig_dead"));
}

TEST_F(AnimatorTest, FramesSetTheSpriteAtTheStateRate) {
  auto* a = Make("fixture_pig");
  auto* r = a->GetObject()->Get<eng::SpriteRenderer>();
  struct Step {
    float dt;
    const char* sprite;
  };
  // A step of zero length puts up the first frame, so sprite and atlas can be checked before any
  // time has passed.
  a->Advance(0);
  EXPECT_EQ(r->SpriteName(), "pig_1_1");
  EXPECT_EQ(r->AtlasName(), "fixture");
  // pig_idle: 4 frames a second, two frames, looping.
  for (Step s : {Step{0.2f, "pig_1_1"}, Step{0.1f, "pig_1_2"}, Step{0.25f, "pig_1_1"},
                 Step{0.25f, "pig_1_2"}}) {
    // A frame lasts 0.25 s, and the steps add up to 0.2, 0.3, 0.55 and 0.8 s. That is frame 0, 1,
    // 2 and 3, and with two frames looping the last two wrap to 0 and 1.
    a->Advance(s.dt);
    EXPECT_EQ(r->SpriteName(), s.sprite) << a->StateTime();
  }
  a->Play("pig_hurt");
  // Play shows the new state's first frame itself; no Advance comes in between.
  EXPECT_EQ(r->SpriteName(), "coin");
  ASSERT_NE(r->GetSprite(), nullptr);
  EXPECT_EQ(r->GetSprite()->name, "coin");
}

// One run of the boss controller: the bools to set, the time steps to take, and the state and
// bools expected at the end.
struct BoolCase {
  const char* name;
  std::vector<std::pair<const char*, bool>> set;  // bools set before advancing
  // Each entry is a separate Advance call, in seconds. The split matters, because a short first
  // step enters a state and the later ones run it.
  std::vector<float> steps;
  const char* state;
  bool attack, hurt;  // bools afterwards
};
// Test names show the case name, not its bytes.
void PrintTo(const BoolCase& c, std::ostream* os) {
  *os << c.name;
}

// Takes Make and the engine from AnimatorTest and adds the case as a parameter.
class BossBools : public AnimatorTest, public testing::WithParamInterface<BoolCase> {};

TEST_P(BossBools, DriveTransitions) {
  const BoolCase& c = GetParam();
  auto* a = Make("fixture_boss");
  // Bools go in before the first step, so the first Advance already sees them.
  for (auto& [k, v] : c.set) a->SetBool(k, v);
  for (float dt : c.steps) a->Advance(dt);
  EXPECT_TRUE(a->IsName(c.state)) << a->CurrentState();
  EXPECT_EQ(a->GetBool("boss_attack"), c.attack);
  EXPECT_EQ(a->GetBool("boss_hurt"), c.hurt);
}

// The attack cases bracket the state's length: 0.3 s after the entering step it still runs with
// its bool set, and 0.25 s more brings it back to idle with the bool cleared. The last argument
// names each test after its case, so case names must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Animator, BossBools,
    testing::Values(
        BoolCase{"idle_without_bools", {}, {0.1f, 2.0f}, "boss_idle", false, false},
        BoolCase{"attack_starts", {{"boss_attack", true}}, {0.01f}, "boss_attack", true, false},
        BoolCase{"attack_returns_and_clears",
                 {{"boss_attack", true}},
                 {0.01f, 0.3f, 0.25f},
                 "boss_idle",
                 false,
                 false},
        BoolCase{"attack_runs_its_length",
                 {{"boss_attack", true}},
                 {0.01f, 0.3f},
                 "boss_attack",
                 true,
                 false},
        BoolCase{"hurt_returns_and_clears",
                 {{"boss_hurt", true}},
                 {0.01f, 0.31f},
                 "boss_idle",
                 false,
                 false},
        BoolCase{
            "unknown_bool_reads_false", {{"other", true}}, {0.01f}, "boss_idle", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AnimatorTest, HurtDuringAttackClearsAttackOnTheWay) {
  auto* a = Make("fixture_boss");
  a->SetBool("boss_attack", true);
  a->Advance(0.01f);
  ASSERT_TRUE(a->IsName("boss_attack"));
  // The attack has barely begun and its bool is still set, so the switch on the next step shows
  // that hurt interrupts it instead of waiting for its end.
  a->SetBool("boss_hurt", true);
  a->Advance(0.01f);
  EXPECT_TRUE(a->IsName("Base Layer.boss_hurt"));
  EXPECT_FALSE(a->GetBool("boss_attack"));
  // Running out the hurt state clears its own bool too, so the boss ends in idle with both bools
  // false and nothing left to start a transition.
  a->Advance(0.3f);
  EXPECT_TRUE(a->IsName("boss_idle"));
  EXPECT_FALSE(a->GetBool("boss_hurt"));
}

TEST_F(AnimatorTest, LoopAdvancesWithScaledTimeAndTracesStateChanges) {
  // From here on the test never calls Advance itself; engine.Frame moves the animators through
  // this system.
  eng::AnimSystem anims(engine);
  auto* a = Make("fixture_pig");
  std::vector<nlohmann::json> events;
  eng::Trace::SetSink([&](const nlohmann::json& e) {
    if (e["ev"] == "anim_state") events.push_back(e);
  });
  a->Play("pig_hurt");
  engine.SetTimeScale(0);
  // Ten frames of 0.1 s would be 1 s, well past the 0.3 s of pig_hurt, so only the zero time scale
  // can keep the state.
  for (int i = 0; i < 10; i++) engine.Frame(0.1);
  EXPECT_TRUE(a->IsName("pig_hurt")) << "paused";
  engine.SetTimeScale(1);
  for (int i = 0; i < 4; i++) engine.Frame(0.1);
  EXPECT_TRUE(a->IsName("pig_run"));
  a->GetObject()->SetActive(false);
  // Play still switches the state of an inactive object and is traced; only the passing of time
  // stops. The four frames after it would otherwise be enough to leave pig_hurt.
  a->Play("pig_hurt");
  for (int i = 0; i < 4; i++) engine.Frame(0.1);
  EXPECT_TRUE(a->IsName("pig_hurt")) << "inactive animators stand still";
  // The sink holds a reference to the local events, so it is removed before the ASSERT below,
  // which can leave the test early.
  eng::Trace::SetSink(nullptr);
  // The three events are the Play, the return to pig_run at the state's end, and the Play on the
  // inactive object. Frames that change no state add none.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0]["state"], "pig_hurt");
  EXPECT_EQ(events[1]["state"], "pig_run");
  EXPECT_EQ(events[1]["obj"], "Player");
}

TEST_F(AnimatorTest, InlineDataAndBadDataAreReported) {
  auto* o = engine.GetScene().NewObject("Coin");
  auto* a = o->Add<eng::Animator>();
  nlohmann::json fields = {
      {"Data",
       {{"states", {{{"name", "coin_idle"}}, {{"name", "coin_get"}, {"loop", false}}}},
        {"transitions", {{{"from", "coin_get"}, {"to", "nowhere"}}}}}}};
  eng::JsonFieldSetter set(fields);
  a->Describe(set);
  // The capture opens after Describe and still sees the error, so the inline data is parsed on
  // first use, here by CurrentState. The bad transition is dropped while both states stay usable.
  eng::LogCapture log;
  EXPECT_EQ(a->CurrentState(), "coin_idle");
  EXPECT_EQ(log.Count(eng::LogLevel::Error, "unknown state"), 1);
  auto* none = engine.GetScene().NewObject("x")->Add<eng::Animator>();
  // Zero stands for having no state at all, as with an animator that was never given a controller.
  EXPECT_EQ(none->CurrentStateHash(), 0);
  none->Play("a");  // safe without a controller
  none->Advance(1);
  auto* missing = Make("no_such_controller");
  EXPECT_EQ(missing->CurrentState(), "");
  EXPECT_EQ(log.Count(eng::LogLevel::Error, "no_such_controller"), 1);
}

}  // namespace
