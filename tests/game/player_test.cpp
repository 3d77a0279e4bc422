// The pig's rules through the real loop: physics contacts and triggers, the game clock,
// the trace of what it asks of the managers.
#include <cmath>

#include "data/char_data.h"
#include "engine/anim/animator.h"
#include "engine/core/object.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "frame/common.h"
#include "frame/events.h"
#include "game/map_manager.h"
#include "game/player.h"
#include "game_fixture.h"

namespace game_test {
namespace {

class PlayerTest : public GameTest {
 protected:
  eng::Collider& ColliderOf(const std::string& name) { return *Find(name)->Get<eng::Collider>(); }
  double Now() const { return engine_->Time(); }
};

// Direct play: the pig starts at (0, 0.5) and falls; landing after the 1.1 s grace kills.
// Landing in the grace only stops it, and it dies when the grace ends if it still lies
// there (no new contact comes).
struct ResetGraceCase {
  const char* name;
  float ground_top;
  bool lying;  // landed in the grace, killed as it ended
};
class ResetGrace : public PlayerTest, public testing::WithParamInterface<ResetGraceCase> {};

TEST_P(ResetGrace, GroundKillsOnlyAfterTheGrace) {
  Load(0, json::array({game_test::Pig()}), GetParam().ground_top);
  ASSERT_TRUE(TicksUntil([&] { return Pig().Is_Dead() || Now() > 1.05; }, 200));
  EXPECT_FALSE(Pig().Is_Dead());
  if (GetParam().lying) {
    // The contact only stopped the pig.
    EXPECT_NEAR(Body().Velocity().y, 0, 0.5);
    EXPECT_EQ(Data().Get_Heart(), 3);
  }
  ASSERT_TRUE(TicksUntil([&] { return Pig().Is_Dead() || Now() > 2.0; }, 200));
  EXPECT_TRUE(Pig().Is_Dead());
  EXPECT_EQ(Data().Get_Heart(), 0);
  EXPECT_EQ(Count("pig_hit_solid", "lying", GetParam().lying), 1);
  if (GetParam().lying) {
    EXPECT_NEAR(Now(), 1.1, 0.03);
  }
}

INSTANTIATE_TEST_SUITE_P(Player, ResetGrace,
                         testing::Values(ResetGraceCase{"lands_at_0_9_s", -4, true},
                                         ResetGraceCase{"lands_at_1_2_s", -7, false}),
                         [](const auto& i) { return std::string(i.param.name); });

// Its last heart lost while it lies on the ground in the grace (a boss shot, say): no new
// contact comes, and the game-over is asked for at once all the same.
TEST_F(PlayerTest, TheLastHeartLostWhileLyingInTheGraceAsksForTheGameOver) {
  Load(0, json::array({game_test::Pig()}));
  ASSERT_TRUE(TicksUntil([&] { return Now() > 1.0; }, 200));
  ASSERT_FALSE(Pig().Is_Dead());
  EXPECT_NEAR(Body().Velocity().y, 0, 0.5);  // landed at 0.9 s, in the grace
  for (int i = 0; i < 3; i++) Pig().Sub_Heart();
  ASSERT_TRUE(Pig().Is_Dead());
  Ticks(1);
  EXPECT_EQ(Count("display_menu"), 1);
  EXPECT_EQ(Count("pig_hit_solid"), 0);  // killed by the hearts, not by the ground
  Ticks(100);
  EXPECT_EQ(Count("display_menu"), 1);
}

// After a Continue the kick 1.9 x VelocityPerJump decides when the pig lands again: in
// the 2 s grace it lies there until the grace ends, after it the landing kills.
struct ContinueCase {
  const char* name;
  float velocity_per_jump;
  bool lying;
};
class ContinueGrace : public PlayerTest, public testing::WithParamInterface<ContinueCase> {};

TEST_P(ContinueGrace, GroundKillsOnlyAfterTwoSeconds) {
  Load(0, json::array({game_test::Pig({{"VelocityPerJump", GetParam().velocity_per_jump}})}));
  // Lying on the ground since 0.9 s; a tap before the grace ends lifts it.
  ASSERT_TRUE(TicksUntil([&] { return Now() > 1.0; }));
  ASSERT_FALSE(Pig().Is_Dead());
  Tap();
  ASSERT_TRUE(TicksUntil([&] { return Pig().Is_Dead(); }, 300));
  EXPECT_EQ(Data().Get_Heart(), 0);
  Ticks(10);
  Pig().Continue();
  double revived = Now();
  EXPECT_EQ(Data().Get_Heart(), Data().Get_MaxHeart());
  EXPECT_EQ(Count("broadcast", "message", "On_Continue"), 1);
  Ticks(1);
  EXPECT_GT(Body().Velocity().y, 0);
  ASSERT_TRUE(TicksUntil([&] { return Pig().Is_Dead() || Now() > revived + 1.95; }, 200));
  EXPECT_FALSE(Pig().Is_Dead());
  Ticks(200);
  EXPECT_TRUE(Pig().Is_Dead());
  EXPECT_EQ(Count("pig_hit_solid", "lying", true), GetParam().lying ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Player, ContinueGrace,
                         testing::Values(ContinueCase{"lands_within_2_s", 2, true},
                                         ContinueCase{"lands_after_2_s", 6, false}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(PlayerTest, BarriersSpareThePigAfterALostHeartAndAfterAContinue) {
  json barrier = Object("barrier", json::array(), json::array({Trigger("spike", 20, 0, 1, 1)}));
  Load(0, json::array({game_test::Pig({}, 0), barrier}));
  Ticks(2);
  eng::Collider& spike = ColliderOf("spike");
  // Lost heart: 1.2 s without hurt.
  Pig().OnTriggerEnter(spike);
  EXPECT_EQ(Data().Get_Heart(), 2);
  Ticks(50);  // 1.0 s
  Pig().OnTriggerEnter(spike);
  EXPECT_EQ(Data().Get_Heart(), 2);
  Ticks(15);  // 1.3 s
  Pig().OnTriggerEnter(spike);
  EXPECT_EQ(Data().Get_Heart(), 1);
  EXPECT_EQ(Sounds(3), 2);
  // Continue: 2 s without hurt.
  Ticks(100);
  Pig().Continue();
  Ticks(90);  // 1.8 s
  Pig().OnTriggerEnter(spike);
  EXPECT_EQ(Data().Get_Heart(), 3);
  Ticks(15);  // 2.1 s
  Pig().OnTriggerEnter(spike);
  EXPECT_EQ(Data().Get_Heart(), 2);
}

TEST_F(PlayerTest, TheLastHeartOnABarrierKillsInTheAirAndTheMenuWaitsForTheLanding) {
  json barrier =
      Object("barrier", json::array(), json::array({Trigger("spike", 0, -1.5f, 2, 0.5f)}));
  Load(0, json::array({game_test::Pig(), barrier}));
  Ticks(1);
  Data().Set_Heart(1);
  ASSERT_TRUE(TicksUntil([&] { return Pig().Is_Dead(); }, 100));
  float y = Pig().GetObject()->LocalPosition().y;
  EXPECT_GT(y, -3.0f) << "killed in the air";
  EXPECT_FALSE(Pig().Is_DeadMenu());
  EXPECT_EQ(Count("display_menu"), 0);
  EXPECT_EQ(Count("broadcast", "message", "On_Stop"), 1);
  EXPECT_EQ(Count("player_dead"), 1);
  EXPECT_EQ(Sounds(4), 1);
  ASSERT_TRUE(TicksUntil([&] { return Pig().Is_DeadMenu(); }, 100));
  EXPECT_LT(Pig().GetObject()->LocalPosition().y, -3.0f) << "requested on landing";
  EXPECT_EQ(Count("display_menu"), 1);
  Ticks(50);
  EXPECT_EQ(Count("display_menu"), 1);
}

TEST_F(PlayerTest, TheCeilingNeverKills) {
  Load(0, json::array({game_test::Pig({}, -1)}));  // falls upwards into "sky"
  Ticks(200);
  EXPECT_FALSE(Pig().Is_Dead());
  EXPECT_GT(Pig().GetObject()->LocalPosition().y, 4.0f);
}

TEST_F(PlayerTest, GroundWithThreeHeartsKillsAtOnce) {
  Load(0, json::array({game_test::Pig()}), -7);
  Ticks(1);
  ASSERT_EQ(Data().Get_Heart(), 3);
  ASSERT_TRUE(TicksUntil([&] { return Pig().Is_Dead(); }, 200));
  EXPECT_EQ(Data().Get_Heart(), 0);
  EXPECT_TRUE(Pig().Is_DeadMenu());
  EXPECT_EQ(Count("display_menu"), 1);
  EXPECT_EQ(Count("pig_hit_solid", "name", "ground"), 1);
}

struct CoinCase {
  const char* order;
  int points;
};
class Coins : public PlayerTest, public testing::WithParamInterface<CoinCase> {};

TEST_P(Coins, TheSameCoinTwiceInARowScoresOnce) {
  json group =
      Object("coin_group", json::array(),
             json::array({Trigger("coin", 20, 0, 0.5f, 0.5f), Trigger("coin", 22, 0, 0.5f, 0.5f)}));
  Load(0, json::array({game_test::Pig({}, 0), group}));
  Ticks(1);
  auto coins = engine_->GetScene().FindAll("coin");
  for (const char* c = GetParam().order; *c; c++)
    Pig().OnTriggerEnter(*coins[*c == 'A' ? 0 : 1]->Get<eng::Collider>());
  EXPECT_EQ(Data().Get_Point(), GetParam().points);
  EXPECT_EQ(Sounds(5), GetParam().points);
}

INSTANTIATE_TEST_SUITE_P(Player, Coins,
                         testing::Values(CoinCase{"AA", 1}, CoinCase{"ABA", 3}, CoinCase{"AAB", 2},
                                         CoinCase{"ABAB", 4}, CoinCase{"AAA", 1}),
                         [](const auto& i) { return std::string(i.param.order); });

TEST_F(PlayerTest, HeartsAndCoinsAreCollectedThroughTheTrigger) {
  json coins = Object("coin_group", json::array(), json::array({Trigger("coin", 0, -1, 1, 1)}));
  json hearts = Object("heart_group", json::array(), json::array({Trigger("heart", 0, -2, 1, 1)}));
  Load(0, json::array({game_test::Pig(), coins, hearts}));
  Ticks(1);
  Data().Set_Heart(2);
  Ticks(50);  // through both to the ground, before the start's grace ends
  EXPECT_EQ(Data().Get_Point(), 1);
  EXPECT_EQ(Data().Get_Heart(), 3);
  EXPECT_EQ(Sounds(6), 1);
}

struct JumpCase {
  const char* name;
  bool hurt;
};
class Jump : public PlayerTest, public testing::WithParamInterface<JumpCase> {};

TEST_P(Jump, SetsTheVelocityButWhileHurtNeitherRunsNorSounds) {
  Load(0, json::array({game_test::Pig({}, 0)}));
  Ticks(2);
  Body().SetVelocity({1.5f, -2});
  if (GetParam().hurt) Pig().Hurt();
  Tap();
  Ticks(1);
  EXPECT_NEAR(Body().Velocity().x, 0, 1e-4);
  EXPECT_NEAR(Body().Velocity().y, 6, 1e-4);
  auto* anim = Pig().GetObject()->Get<eng::Animator>();
  EXPECT_EQ(anim->CurrentState(), GetParam().hurt ? "pig_hurt" : "pig_run");
  EXPECT_EQ(Sounds(2), GetParam().hurt ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Player, Jump,
                         testing::Values(JumpCase{"running", false}, JumpCase{"hurt", true}),
                         [](const auto& i) { return std::string(i.param.name); });

struct ScoreCase {
  const char* name;
  int stage_m, stage_s, score;
};
class TimeScore : public PlayerTest, public testing::WithParamInterface<ScoreCase> {};

TEST_P(TimeScore, TenSecondsScoreByMainStageAndNothingInABossSection) {
  json objects = Stages(4, 5);
  // Level and weightless, so that nothing ends the run for ten seconds.
  objects.push_back(game_test::Pig({{"RotateUpSpeed", 0}, {"RotateDownSpeed", 0}}, 0));
  Load(1, objects);
  Ticks(1);
  Map().Load_Map(GetParam().stage_m, GetParam().stage_s);
  Ticks(1);  // the pig's first tick, after the load showed it
  ztBroadcast(Common::ZT_MSG_PIG_START);
  int s0 = static_cast<int>(std::floor(Now()));
  ASSERT_TRUE(TicksUntil([&] { return std::floor(Now()) >= s0 + 10; }, 600));
  EXPECT_EQ(Data().Get_Score(), GetParam().score);
}

INSTANTIATE_TEST_SUITE_P(Player, TimeScore,
                         testing::Values(ScoreCase{"first_stage", 0, 1, 10},
                                         ScoreCase{"third_stage", 2, 0, 30},
                                         ScoreCase{"boss_section", 1, -1, 0}),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace game_test
