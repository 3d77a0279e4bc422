// The pig's run-in, exit walk, tilt and hold-x rules through the real loop.
#include <cmath>

#include "data/char_data.h"
#include "engine/core/object.h"
#include "engine/physics/rigidbody.h"
#include "frame/common.h"
#include "frame/events.h"
#include "game/map_manager.h"
#include "game/player.h"
#include "game/tile_move.h"
#include "game_fixture.h"

namespace game_test {
namespace {

// Drives the pig through complete stretches of play: the run-in after a load, the walk out at an
// exit, and the tilt and sideways hold while flying. The helper adds the pig to a scene with its
// own player fields and, by default, no gravity, so height does not disturb the x checks. The
// tests broadcast the ready and start messages themselves where the flow waits for them, then run
// ticks and read the player, its body and the trace. The naming test needs no scene, because the
// functions it calls are static.
json With_Pig(json objects, json player_fields = json::object(), float gravity = 0) {
  objects.push_back(game_test::Pig(std::move(player_fields), gravity));
  return objects;
}

// stop_x is where the run-in should end, which depends on the kind of section.
struct RunInCase {
  const char* name;
  int stage_m, stage_s;
  float stop_x;
  int form;  // the screen asked for on arrival; -1: play starts at once
};
class RunIn : public GameTest, public testing::WithParamInterface<RunInCase> {};

TEST_P(RunIn, StopsAtItsMarkAndThenWaitsOrStarts) {
  const auto& c = GetParam();
  Load(1, With_Pig(Stages(4, 5)));
  Ticks(1);
  Map().Load_Map(c.stage_m, c.stage_s);
  EXPECT_FLOAT_EQ(Pig().GetObject()->LocalPosition().x, -4.5f);
  // Thirty ticks are 0.6 s, far beyond the 100 ms after which a stage end sends On_PigReady.
  // Load_Map by itself sends none, so the test does it next.
  Ticks(30);
  EXPECT_FLOAT_EQ(Pig().GetObject()->LocalPosition().x, -4.5f) << "waits for On_PigReady";
  ztBroadcast(Common::ZT_MSG_PIG_READY);
  Ticks(150);
  float x = Pig().GetObject()->LocalPosition().x;
  EXPECT_GE(x, c.stop_x);
  // The pig may go slightly past its mark: for -0.6 anything from -0.6 to just under -0.559 is
  // accepted.
  EXPECT_LT(x, c.stop_x + 0.041f);
  if (c.form >= 0) {
    EXPECT_FALSE(Pig().Is_Started());
    // The count on arrival depends on how long the run took, so it is kept as a base and five more
    // ticks must add exactly five.
    int asked = Displays(c.form);
    EXPECT_GT(asked, 10) << "asked again on every tick";
    Ticks(5);
    EXPECT_EQ(Displays(c.form), asked + 5);
    ztBroadcast(Common::ZT_MSG_PIG_START);
    Ticks(5);
    EXPECT_EQ(Displays(c.form), asked + 5) << "the start ends the requests";
  } else {
    // The test sends no start message in this branch, so the one counted comes from the game on
    // arrival.
    EXPECT_EQ(Count("broadcast", "message", "On_PigStart"), 1);
    EXPECT_TRUE(Pig().Is_Started());
  }
  EXPECT_TRUE(Pig().Is_Started());
}

// The ready screen belongs to the very first section alone: section 0 of the second stage starts
// at once, like any later section. A boss stops further left and asks for the danger screen.
INSTANTIATE_TEST_SUITE_P(
    Player, RunIn,
    testing::Values(RunInCase{"first_section", 0, 0, -0.6f, Common::ZT_FORM_READY},
                    RunInCase{"boss_section", 0, -1, -3.2f, Common::ZT_FORM_DANGER},
                    RunInCase{"other_section", 0, 2, -0.6f, -1},
                    RunInCase{"later_stage", 1, 0, -0.6f, -1}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(PlayerStatic, SectionNamesAndIndexes) {
  EXPECT_EQ(ztMapManager::Section_Name(0, 0), "Tilemap1_1");
  EXPECT_EQ(ztMapManager::Section_Name(2, -1), "Tilemap3_B");
  EXPECT_EQ(ztMapManager::Section_Index(0, "Tilemap1_3"), 2);
  EXPECT_EQ(ztMapManager::Section_Index(0, "Tilemap1_B"), -1);
  // -1 already means the boss, so a name from another stage or one that is no section needs a
  // separate value, kNoSection.
  EXPECT_EQ(ztMapManager::Section_Index(0, "Tilemap2_1"), ztMapManager::kNoSection);
  EXPECT_EQ(ztMapManager::Section_Index(0, "Canvas"), ztMapManager::kNoSection);
}

class ExitWalk : public GameTest {};

TEST_F(ExitWalk, LandsStopsTheTilesWalksOutAndTheNextSectionLoads) {
  // Exit, spike and coin lie in that order along the pig's way, at x 1.5, 3.6 and 4.2, with the
  // last two near the ground. The pig meets them only while it walks out.
  json section = Object(
      "Tilemap1_1", json::array({{{"type", "ztTileMove"}}}),
      json::array(
          {Trigger("exit", 1.5f, 0, 0.5f, 10),
           Object("barrier", json::array(), json::array({Trigger("spike", 3.6f, -3.5f, 0.5f, 1)})),
           Object("coin_group", json::array(),
                  json::array({Trigger("coin", 4.2f, -3.5f, 0.5f, 0.5f)}))}));
  json stage =
      Object("Stage_1", json::array(),
             json::array({section, Object("Tilemap1_2", json::array({{{"type", "ztTileMove"}}})),
                          Object("Tilemap1_B")}));
  Load(0, json::array({stage, game_test::Pig()}));
  // The last two stages stay absent; the first is what the scene has active.
  Find("Tilemap1_2")->SetActive(false);
  // Hidden before the first tick, so that Tilemap1_1 is the active section when the map manager
  // works out where play starts.
  Find("Tilemap1_B")->SetActive(false);
  Ticks(1);
  ASSERT_EQ(Map().Get_StageS(), 0);
  // Gravity is on here, so the steps are awaited with a limit instead of at fixed ticks; a failed
  // wait ends the test, as later steps depend on it.
  ASSERT_TRUE(TicksUntil([&] { return Pig().Is_Exit(); }, 100));
  EXPECT_NEAR(Body().Velocity().y, 0, 0.3) << "the exit stops the pig";
  ASSERT_TRUE(TicksUntil([&] { return Pig().Exit_Loc() > 0; }, 100));
  EXPECT_EQ(Count("broadcast", "kind", "ztTileMove"), 1);
  EXPECT_TRUE(Find("Tilemap1_1")->Get<ztTileMove>()->Is_Stopped());
  ASSERT_TRUE(TicksUntil([&] { return Count("pig_walked_out") == 1; }, 300));
  EXPECT_EQ(Data().Get_Heart(), 3) << "barriers spare the pig after the exit";
  EXPECT_EQ(Data().Get_Point(), 1) << "coins are still collected";
  EXPECT_FALSE(Pig().Is_Dead());
  auto loads = Events("load_map");
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_EQ(loads[0]["stage_s"], 1);
  EXPECT_FALSE(Find("Tilemap1_1")->ActiveSelf());
  EXPECT_TRUE(Find("Tilemap1_2")->ActiveSelf());
  // In mode 0 the pig is put back at x 0, not at the -4.5 from which a run-in begins.
  EXPECT_FLOAT_EQ(Pig().GetObject()->LocalPosition().x, 0);
  Ticks(10);
  EXPECT_EQ(Count("broadcast", "message", "On_PigReady"), 1) << "100 ms after the load";
}

// The first tick (no vertical speed) already tilts the nose down by 3 x RotateDownSpeed.
struct TiltCase {
  const char* name;
  float vy, up, down;
  int ticks;
  float tilt;
};
// up and down are the two rotate speeds, vy is the speed held during the ticks, and tilt is the
// stored angle at the end.
class Tilt : public GameTest, public testing::WithParamInterface<TiltCase> {};

TEST_P(Tilt, StepsTheStoredAngleWithTheVerticalSpeed) {
  const auto& c = GetParam();
  Load(0, json::array({game_test::Pig({{"RotateUpSpeed", c.up}, {"RotateDownSpeed", c.down}}, 0)}));
  Ticks(1);
  for (int i = 0; i < c.ticks; i++) {
    // Set again before each tick, so the angle always steps with the same vertical speed.
    Body().SetVelocity({0, c.vy});
    Ticks(1);
  }
  EXPECT_NEAR(Pig().Tilt(), c.tilt, 1e-3);
  float z = Pig().GetObject()->LocalRotation();
  // The stored angle is signed but the object's rotation runs from 0 to 360, so -33 reads as 327.
  EXPECT_NEAR(z, c.tilt < 0 ? c.tilt + 360 : c.tilt, 1e-3);
}

// A rising tick adds 6 x up and any other takes 3 x down, a vertical speed of 0 included. For up_5
// that is -3 + 5 x 6 = 27. For down_double_speed the first tick gives -6, then 5 x 6 more make
// -36. The angle is held between -75 and 45.
INSTANTIATE_TEST_SUITE_P(Player, Tilt,
                         testing::Values(TiltCase{"up_5", 1, 1, 1, 5, 27},
                                         TiltCase{"up_clamped", 1, 1, 1, 20, 45},
                                         TiltCase{"down_10", -1, 1, 1, 10, -33},
                                         TiltCase{"down_clamped", 0, 1, 1, 40, -75},
                                         TiltCase{"up_half_speed", 1, 0.5f, 1, 4, 9},
                                         TiltCase{"down_double_speed", -1, 1, 2, 5, -36}),
                         [](const auto& i) { return std::string(i.param.name); });

struct HoldCase {
  const char* name;
  bool boss;
  float start_x;
  int ticks;
  float end_x;
};
class HoldX : public GameTest, public testing::WithParamInterface<HoldCase> {};

TEST_P(HoldX, PushedBackAtFourHundredthsATick) {
  const auto& c = GetParam();
  // No tilt (both speeds 0), so the pig's own x is the scene's.
  Load(0, json::array({game_test::Pig(
              {{"RotateUpSpeed", 0}, {"RotateDownSpeed", 0}, {"Boss", c.boss}}, 0)}));
  Ticks(1);
  // Placed after the first tick, so the ticks counted below all start from start_x.
  Pig().GetObject()->SetLocalPosition({c.start_x, 0});
  Ticks(c.ticks);
  EXPECT_NEAR(Pig().GetObject()->LocalPosition().x, c.end_x, 1e-3);
}

// Outside its band the pig moves back by 0.04 a tick: -1.2 + 3 x 0.04 = -1.08. Normal play leaves
// it alone between -1 and 0; a boss fight uses a band further left, where -3 is inside and -2 is
// pushed left. The cases stop before the band is reached.
INSTANTIATE_TEST_SUITE_P(Player, HoldX,
                         testing::Values(HoldCase{"left_of_minus_1", false, -1.2f, 3, -1.08f},
                                         HoldCase{"right_of_0", false, 0.2f, 3, 0.08f},
                                         HoldCase{"inside", false, -0.5f, 10, -0.5f},
                                         HoldCase{"boss_left", true, -4.0f, 5, -3.8f},
                                         HoldCase{"boss_right", true, -2.0f, 5, -2.2f},
                                         HoldCase{"boss_inside", true, -3.0f, 5, -3.0f}),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace game_test
