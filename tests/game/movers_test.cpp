// Obstacle movers, each rule as a table of cases through the real loop.
#include <cmath>
#include <numbers>

#include "engine/core/object.h"
#include "engine/physics/collider.h"
#include "engine/platform/random.h"
#include "engine/render/sprite_renderer.h"
#include "frame/common.h"
#include "frame/events.h"
#include "game/movers.h"
#include "game_fixture.h"

namespace game_test {
namespace {

// Puts one or a few movers in a small scene, runs 0.02 s ticks and compares positions, angles,
// alpha or collider state with worked values. Rules with several variants are parameterised
// suites: a struct holds the inputs and the expected result, and the case name becomes the test
// name. Stop, continue and reset messages are broadcast between ticks, so a test can compare the
// state just before and after them. Objects are looked up by name, which must therefore be unique
// among those a test checks.
class MoversTest : public GameTest {
 protected:
  eng::Object* O(const std::string& name) { return Find(name); }
};

TEST_F(MoversTest, AlphaRisesPausesFallsAndHurtsFromItsRange) {
  Load(0, json::array({Object("fade", json::array({{{"type", "SpriteRenderer"}},
                                                   {{"type", "ztAlpha"},
                                                    {"From", 0},
                                                    {"To", 1},
                                                    {"Duration", 1},
                                                    {"Delay", 0.5},
                                                    {"HurtRange", 0.5}}}))}));
  auto* a = O("fade")->Get<ztAlpha>();
  auto* sprite = O("fade")->Get<eng::SpriteRenderer>();
  engine_->Frame(0.0);  // before the first tick: the colour starts at From
  EXPECT_FLOAT_EQ(sprite->GetColor().a, 0);
  std::vector<float> v;
  for (int i = 0; i < 200; i++) {
    // One value is kept per tick, so v[0] is the value after tick 1 and the table below subtracts
    // 1 from its tick numbers.
    Ticks(1);
    v.push_back(a->Value());
    EXPECT_FLOAT_EQ(sprite->GetColor().a, a->Value());
    // The limit itself hurts: the comparison is "at or above" 0.5, and it holds on the way up, on
    // the way down and during the pauses.
    EXPECT_EQ(a->Check_Hurt(), a->Value() >= 0.5f);
  }
  struct Expect {
    int tick;  // 1-based
    float value, tolerance;
  };
  // 0.02 a tick up to 1 at tick 50; half a second at 1; down to 0 at tick 125; half a
  // second at 0; up again. The tick a pause ends on depends on the clock's rounding.
  const Expect table[] = {{1, 0.02f, 2e-4f},   {10, 0.2f, 2e-4f},   {25, 0.5f, 2e-4f},
                          {50, 1.0f, 2e-4f},   {60, 1.0f, 2e-4f},   {74, 1.0f, 2e-4f},
                          {77, 0.96f, 0.021f}, {100, 0.5f, 0.021f}, {126, 0.0f, 2e-4f},
                          {140, 0.0f, 2e-4f},  {149, 0.0f, 2e-4f},  {160, 0.2f, 0.021f}};
  for (const auto& e : table) EXPECT_NEAR(v[e.tick - 1], e.value, e.tolerance) << "tick " << e.tick;
}

TEST_F(MoversTest, AlphaFromAboveToFirstPausesAtTheSmallerValue) {
  Load(0, json::array({Object("fade", json::array({{{"type", "ztAlpha"},
                                                    {"From", 1},
                                                    {"To", 0.2},
                                                    {"Duration", 0.5},
                                                    {"Delay", 0.2}}}))}));
  auto* a = O("fade")->Get<ztAlpha>();
  Ticks(1);
  // With From above To there is no fade down from 1: a single tick already puts the value at the
  // smaller end, and the pause starts there.
  EXPECT_FLOAT_EQ(a->Value(), 0.2f);
  // Ten ticks are now done, and the 0.2 s delay that began on the first lasts ten more steps of
  // 0.02 s. The next five ticks go past its end, so the value must be rising by then.
  Ticks(9);
  EXPECT_FLOAT_EQ(a->Value(), 0.2f) << "the delay after the first turn";
  Ticks(5);
  EXPECT_GT(a->Value(), 0.2f);
}

// first_sign is the direction of the first step, and lo and hi are the extremes, both measured
// from the object's starting place rather than from the origin.
struct SlideCase {
  const char* name;
  const char* kind;
  float range1, range2, speed;
  int first_sign;
  float lo, hi;
};
class Slide : public MoversTest, public testing::WithParamInterface<SlideCase> {};

TEST_P(Slide, PingPongsBetweenItsShiftedRanges) {
  const auto& c = GetParam();
  Load(
      0,
      json::array({Object(
          "m",
          json::array(
              {{{"type", c.kind}, {"Range1", c.range1}, {"Range2", c.range2}, {"Speed", c.speed}}}),
          json::array(), {2, 1})}));
  // The object starts at (2, 1), so the moving axis has its own start subtracted; the other axis
  // must keep its value on every tick.
  bool vertical = std::string(c.kind) == "ztVertical";
  auto axis = [&] {
    return vertical ? O("m")->LocalPosition().y - 1 : O("m")->LocalPosition().x - 2;
  };
  Ticks(1);
  EXPECT_NEAR(axis(), c.first_sign * c.speed, 1e-5);
  float lo = axis(), hi = axis();
  // A range 2 wide takes 40 ticks each way at 0.05 a tick, so 400 ticks hold five full swings and
  // both turning points are met.
  for (int i = 0; i < 400; i++) {
    Ticks(1);
    lo = std::min(lo, axis());
    hi = std::max(hi, axis());
    EXPECT_NEAR(vertical ? O("m")->LocalPosition().x : O("m")->LocalPosition().y, vertical ? 2 : 1,
                1e-6);
  }
  EXPECT_NEAR(lo, c.lo, 1e-3);
  EXPECT_NEAR(hi, c.hi, 1e-3);
}

// The extremes are the ranges shifted by one step against the first move. Going right first, 0 to
// 2 becomes -0.05 to 1.95; going left first, -1 to 1 becomes -0.95 to 1.05. The swapped ranges 1
// and -1 give the same span as -1 and 1 but start upwards, so the shift is downwards: -1.05 to
// 0.95.
INSTANTIATE_TEST_SUITE_P(
    Movers, Slide,
    testing::Values(SlideCase{"right_first", "ztHorizontal", 0, 2, 0.05f, 1, -0.05f, 1.95f},
                    SlideCase{"left_first", "ztHorizontal", -1, 1, 0.05f, -1, -0.95f, 1.05f},
                    SlideCase{"up_first", "ztVertical", 0, 2, 0.05f, 1, -0.05f, 1.95f},
                    SlideCase{"down_first", "ztVertical", -1, 1, 0.05f, -1, -0.95f, 1.05f},
                    SlideCase{"ranges_swapped", "ztVertical", 1, -1, 0.05f, 1, -1.05f, 0.95f}),
    [](const auto& i) { return std::string(i.param.name); });

// A trigger-gated slider waits for the pig in its trigger, and again after a load.
TEST_F(MoversTest, ATriggerWakesItsTargetOncePerLoad) {
  // Its Range1 is negative, so once woken it goes down from y 3, and any value below 3 means it
  // has started.
  json drop =
      Object("drop", json::array({{{"type", "ztVertical"}, {"Trigger", true}, {"Range1", -2}}}),
             json::array(), {5, 3});
  // The gate names its target, and both hang under the same section object. It is tall and narrow
  // at x 5, so an object placed at (5, 0) is inside it.
  json gate =
      Trigger("gate", 5, 0, 0.5f, 10, json::array({{{"type", "ztTrigger"}, {"Target", "drop"}}}));
  json map = Object("Tilemap1_1", json::array(), json::array({drop, gate}));
  json walker = Object("Walker",
                       json::array({{{"type", "Rigidbody2D"}, {"GravityScale", 0}},
                                    {{"type", "CircleCollider2D"}, {"Radius", 0.3}}}),
                       json::array(), {0, 0});
  // The qualifier is needed: in a test body the fixture's own Pig(), which returns the player,
  // hides the function that builds the JSON.
  Load(0, json::array({map, walker, game_test::Pig({}, 0)}));
  // Moved well to the left of the gate before the first tick, so the pig cannot fire it early.
  Find("Player")->SetLocalPosition({-5, 0});
  Ticks(5);
  EXPECT_FLOAT_EQ(O("drop")->LocalPosition().y, 3);
  // Something other than the pig passes: nothing.
  O("Walker")->SetLocalPosition({5, 0});
  Ticks(5);
  EXPECT_FLOAT_EQ(O("drop")->LocalPosition().y, 3);
  O("Player")->SetLocalPosition({5, 0});
  Ticks(5);
  EXPECT_TRUE(O("gate")->Get<ztTrigger>()->Fired());
  EXPECT_LT(O("drop")->LocalPosition().y, 3);
  ztBroadcast(Common::ZT_MSG_RESET);
  // No tick runs between the broadcast and these checks, so the reset puts the mover back and
  // clears the trigger within the call itself.
  EXPECT_FLOAT_EQ(O("drop")->LocalPosition().y, 3);
  EXPECT_FALSE(O("gate")->Get<ztTrigger>()->Fired());
  Ticks(10);  // the pig stays inside: no new entry
  EXPECT_FLOAT_EQ(O("drop")->LocalPosition().y, 3);
}

TEST_F(MoversTest, AFadingParentWakesItsChildrensMovers) {
  // Both children are gated too, and nothing wakes them directly. They show that waking the parent
  // passes on to a slider and to another fade.
  json kids = json::array(
      {Object("a", json::array({{{"type", "SpriteRenderer"}},
                                {{"type", "ztHorizontal"}, {"Trigger", true}}})),
       Object("b", json::array(
                       {{{"type", "SpriteRenderer"}},
                        {{"type", "ztAlpha"}, {"Trigger", true}, {"From", 0}, {"Duration", 1}}}))});
  Load(0, json::array({Object("group",
                              json::array({{{"type", "ztAlpha"},
                                            {"Child", true},
                                            {"Trigger", true},
                                            {"From", 0.5},
                                            {"To", 1},
                                            {"Duration", 1}}}),
                              kids)}));
  Ticks(5);
  EXPECT_FLOAT_EQ(O("a")->LocalPosition().x, 0);
  // The parent drives its children's sprites even while it waits, so they show From, not their own
  // full alpha.
  EXPECT_FLOAT_EQ(O("a")->Get<eng::SpriteRenderer>()->GetColor().a, 0.5f)
      << "children start at From";
  // Called directly in place of a trigger box, since only the passing on of the wake-up is tested
  // here.
  O("group")->Get<ztAlpha>()->Set_Trigger();
  Ticks(5);
  EXPECT_GT(O("a")->LocalPosition().x, 0);
  // This child has a fade of its own besides the parent's, so its own value is read and not the
  // sprite's colour.
  EXPECT_GT(O("b")->Get<ztAlpha>()->Value(), 0);
  EXPECT_FLOAT_EQ(O("a")->Get<eng::SpriteRenderer>()->GetColor().a,
                  O("group")->Get<ztAlpha>()->Value());
}

// Holds the value given in the scene and the value the component's field must hold after a few
// ticks.
struct FrequencyCase {
  const char* name;
  float frequency, corrected;
};
class Frequency : public MoversTest, public testing::WithParamInterface<FrequencyCase> {};

// The correction is written back to the public field, so it can be read there. Values nearer to 0
// than 0.00001 are pushed out to that size.
TEST_P(Frequency, ATooSmallFrequencyIsCorrectedAndKept) {
  Load(0, json::array({Object(
              "ring", json::array({{{"type", "ztCircular"}, {"Frequency", GetParam().frequency}}}),
              json::array({Object("ball")}))}));
  Ticks(3);
  EXPECT_FLOAT_EQ(O("ring")->Get<ztCircular>()->Frequency, GetParam().corrected);
}

// The sign survives the correction, so -0.000005 becomes -0.00001 and still turns the same way.
// Zero has no sign and becomes positive, while 2 and -2 are left alone.
INSTANTIATE_TEST_SUITE_P(Movers, Frequency,
                         testing::Values(FrequencyCase{"zero", 0, 0.00001f},
                                         FrequencyCase{"tiny_positive", 0.000005f, 0.00001f},
                                         FrequencyCase{"tiny_negative", -0.000005f, -0.00001f},
                                         FrequencyCase{"normal", 2, 2},
                                         FrequencyCase{"clockwise", -2, -2}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(MoversTest, CircleChildrenStayEvenlySpacedAndTurnOncePerFrequency) {
  json balls = json::array();
  for (int i = 0; i < 4; i++) balls.push_back(Object("ball" + std::to_string(i)));
  Load(0, json::array({Object(
              "ring", json::array({{{"type", "ztCircular"}, {"Frequency", 2}, {"Radious", 1.5}}}),
              balls, {1, 1})}));
  // Local positions are used, so the ring's own place at (1, 1) does not enter the angle or the
  // radius.
  auto angle = [&](int i) {
    eng::Vec2 p = O("ball" + std::to_string(i))->LocalPosition();
    return std::atan2(p.y, p.x);
  };
  Ticks(1);
  float start = angle(0);
  for (int t = 0; t < 100; t++) {
    for (int i = 0; i < 4; i++) {
      eng::Vec2 p = O("ball" + std::to_string(i))->LocalPosition();
      EXPECT_NEAR(p.Length(), 1.5f, 1e-4);
      // Ball i should be i quarter turns ahead of ball 0. The remainder brings the difference into
      // -pi to pi, without which the jump in atan2 at half a turn would look like an error of 2
      // pi.
      float d = std::remainder(angle(i) - angle(0) - i * std::numbers::pi_v<float> / 2,
                               2 * std::numbers::pi_v<float>);
      EXPECT_NEAR(d, 0, 1e-4) << "90 degrees apart";
    }
    // The tick comes at the end of the loop, so at t 50 exactly 50 ticks, or one second, have
    // passed since the start angle was taken. That is half of the two seconds a turn takes.
    if (t == 50) {
      float half = std::remainder(angle(0) - start - std::numbers::pi_v<float>,
                                  2 * std::numbers::pi_v<float>);
      EXPECT_NEAR(half, 0, 1e-3) << "half a turn in a second";
    }
    Ticks(1);
  }
  // After all 100 ticks the ball is back where it began, so the wrapped difference is 0.
  EXPECT_NEAR(std::remainder(angle(0) - start, 2 * std::numbers::pi_v<float>), 0, 1e-3);
  ztBroadcast(Common::ZT_MSG_RESET);
  float before = angle(0);
  Ticks(1);
  // One tick turns the ring by 2 pi / 100, about 0.063 radians, well above the 0.01 asked for.
  EXPECT_GT(std::fabs(std::remainder(angle(0) - before, 2 * std::numbers::pi_v<float>)), 0.01f)
      << "a reset keeps the phase and the motion";
}

TEST_F(MoversTest, RotationSpinsHundredDegreesASecondAndHaltsOnStop) {
  Load(0, json::array({Object("saw", json::array({{{"type", "ztRotation"}}}))}));
  Ticks(50);
  EXPECT_NEAR(O("saw")->LocalRotation(), 100, 1e-3);
  ztBroadcast(Common::ZT_MSG_STOP);
  Ticks(10);
  EXPECT_NEAR(O("saw")->LocalRotation(), 100, 1e-3);
  ztBroadcast(Common::ZT_MSG_CONTINUE);
  Ticks(10);
  // The ten ticks spent halted are not made up: ten more at 2 degrees each add 20 to the 100
  // already turned.
  EXPECT_NEAR(O("saw")->LocalRotation(), 120, 1e-3);
}

// Every mover halts on "On_Stop" and resumes on "On_Continue".
struct StopCase {
  const char* name;
  json component;
};
// The component is added beside a sprite and above one child, so the same scene serves a mover
// that changes its own place, its alpha or its children.
class Stop : public MoversTest, public testing::WithParamInterface<StopCase> {};

TEST_P(Stop, HaltsAndResumes) {
  Load(0,
       json::array({Object("m", json::array({{{"type", "SpriteRenderer"}}, GetParam().component}),
                           json::array({Object("kid")}))}));
  // Gathers the values that the listed movers change. The kid's position is needed for the
  // circular mover, which moves its children and not itself.
  auto state = [&] {
    eng::Object* m = O("m");
    return std::vector<float>{
        m->LocalPosition().x,        m->LocalPosition().y,
        m->LocalRotation(),          m->Get<eng::SpriteRenderer>()->GetColor().a,
        O("kid")->LocalPosition().x, O("kid")->LocalPosition().y};
  };
  Ticks(3);
  ztBroadcast(Common::ZT_MSG_STOP);
  auto held = state();
  Ticks(10);
  // Compared exactly: a halted mover must not change a value even by a rounding error.
  EXPECT_EQ(state(), held);
  ztBroadcast(Common::ZT_MSG_CONTINUE);
  Ticks(3);
  // A single changed value is enough, since a mover touches just some of these.
  EXPECT_NE(state(), held);
}

INSTANTIATE_TEST_SUITE_P(
    Movers, Stop,
    testing::Values(StopCase{"alpha",
                             {{"type", "ztAlpha"}, {"From", 0}, {"To", 1}, {"Duration", 2}}},
                    StopCase{"horizontal", {{"type", "ztHorizontal"}}},
                    StopCase{"vertical", {{"type", "ztVertical"}}},
                    StopCase{"circular", {{"type", "ztCircular"}}},
                    StopCase{"rotation", {{"type", "ztRotation"}}}),
    [](const auto& i) { return std::string(i.param.name); });

// The name is an owned string because it is joined from the kind and the spot when the cases are
// built; a pointer into that temporary would dangle.
struct RegionCase {
  std::string name;
  const char* kind;
  float x, y;
  bool enabled;
};
class Region : public MoversTest, public testing::WithParamInterface<RegionCase> {};

TEST_P(Region, CollidersFarOffScreenAreSwitchedOff) {
  const auto& c = GetParam();
  Load(0, json::array({Trigger("thing", 0, 0, 1, 1, json::array({{{"type", c.kind}}}))}));
  auto* col = O("thing")->Get<eng::Collider>();
  // Checked in the middle of the screen first, so an "off" seen later comes from the move and not
  // from how the collider was loaded.
  Ticks(1);
  EXPECT_TRUE(col->Enabled());
  O("thing")->SetLocalPosition({c.x, c.y});
  Ticks(1);
  EXPECT_EQ(col->Enabled(), c.enabled);
  // Brought back inside at the end, to show that switching off is not final.
  O("thing")->SetLocalPosition({8.9f, 0});
  Ticks(1);
  EXPECT_TRUE(col->Enabled());
}

std::vector<RegionCase> Region_Cases() {
  struct Spot {
    const char* name;
    float x, y;
    bool enabled;
  };
  // The limits are not symmetrical: x is on up to and including 9 on the right and off at 9.5 on
  // either side, while y is still on at 15.9 above but already off at -6.5 below.
  const Spot spots[] = {{"right", 9.5f, 0, false},  {"just_inside_right", 8.9f, 0, true},
                        {"left", -9.5f, 0, false},  {"edge", 9.0f, 0, true},
                        {"below", 0, -6.5f, false}, {"high_inside", 0, 15.9f, true},
                        {"above", 0, 16.5f, false}};
  std::vector<RegionCase> out;
  // Two kinds at seven spots give 14 cases, so both components are held to the same region.
  for (const char* kind : {"ztCollision", "ztTrigger"})
    for (const auto& s : spots)
      out.push_back({std::string(kind) + "_" + s.name, kind, s.x, s.y, s.enabled});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Movers, Region, testing::ValuesIn(Region_Cases()),
                         [](const auto& i) { return i.param.name; });

class RandomPick : public MoversTest, public testing::WithParamInterface<uint64_t> {};

TEST_P(RandomPick, LeavesExactlyOneChildActive) {
  // Seeded before the scene is loaded, so the choice is drawn from a known state and a failing
  // case can be repeated.
  eng::Random::Global().Seed(GetParam());
  Load(0, json::array({Object("pick", json::array({{{"type", "ztRandom"}}}),
                              json::array({Object("v0"), Object("v1"), Object("v2")}))}));
  Ticks(1);
  int active = 0;
  for (const char* v : {"v0", "v1", "v2"}) active += O(v)->ActiveSelf() ? 1 : 0;
  EXPECT_EQ(active, 1);
  ztBroadcast(Common::ZT_MSG_RESET);
  Ticks(1);
  int after = 0;
  // Counted again after a reset and one more tick: a reset must not show a second child or hide
  // the chosen one without a replacement.
  for (const char* v : {"v0", "v1", "v2"}) after += O(v)->ActiveSelf() ? 1 : 0;
  EXPECT_EQ(after, 1) << "chosen once per lifetime";
}

INSTANTIATE_TEST_SUITE_P(Movers, RandomPick, testing::Values(1u, 2u, 3u, 42u, 1234u));

}  // namespace
}  // namespace game_test
