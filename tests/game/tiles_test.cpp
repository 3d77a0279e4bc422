// Scrolling tiles: speed, stop and resume, reset, width and the recycle of pickups.
#include "engine/anim/animator.h"
#include "engine/core/object.h"
#include "frame/common.h"
#include "frame/events.h"
#include "game/bullet.h"
#include "game/movers.h"
#include "game/tile_move.h"
#include "game_fixture.h"

namespace game_test {
namespace {

// Builds an Animator component whose states have names and nothing else, which is enough for Play
// and CurrentState.
json Anim(std::initializer_list<const char*> states) {
  json list = json::array();
  for (const char* s : states) list.push_back({{"name", s}});
  return {{"type", "Animator"}, {"Data", {{"version", 1}, {"states", list}}}};
}

// Both helpers look the map up by name on each call and dereference the result, so Load must have
// created a "Tilemap1_1" first.
class TilesTest : public GameTest {
 protected:
  ztTileMove& Tiles() { return *Find("Tilemap1_1")->Get<ztTileMove>(); }
  float X() { return Find("Tilemap1_1")->LocalPosition().x; }
};

struct ModeCase {
  const char* name;
  int mode;
  bool moves_at_once;
};
class TilesMode : public TilesTest, public testing::WithParamInterface<ModeCase> {};

// No Speed is given here, so the 0.04 a tick comes from the default. The next test sets Speed 4
// and expects twice that, 0.8 over ten ticks.
TEST_P(TilesMode, MoveFourHundredthsATickOncePlayStarts) {
  Load(GetParam().mode, json::array({Object("Tilemap1_1", json::array({{{"type", "ztTileMove"}}}),
                                            json::array(), {3, 1})}));
  Ticks(1);
  float x0 = X();
  Ticks(10);
  if (!GetParam().moves_at_once) {
    EXPECT_FLOAT_EQ(X(), x0);
    ztBroadcast(Common::ZT_MSG_PIG_START);
    // The start position is taken again after the broadcast, so that exactly ten ticks of play are
    // measured in both modes.
    x0 = X();
    Ticks(10);
  }
  EXPECT_NEAR(X(), x0 - 0.4f, 1e-4);
  EXPECT_FLOAT_EQ(Find("Tilemap1_1")->LocalPosition().y, 1);
}

INSTANTIATE_TEST_SUITE_P(Tiles, TilesMode,
                         testing::Values(ModeCase{"direct_play", 0, true},
                                         ModeCase{"normal_game", 1, false}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(TilesTest, StopContinueAndReset) {
  Load(0, json::array({Object("Tilemap1_1", json::array({{{"type", "ztTileMove"}, {"Speed", 4}}}),
                              json::array(), {3, 0})}));
  Ticks(5);
  ztBroadcast(Common::ZT_MSG_STOP);
  // Read straight after the broadcast with no tick between: the stop has to hold from the very
  // next tick.
  float stopped = X();
  Ticks(10);
  EXPECT_FLOAT_EQ(X(), stopped);
  ztBroadcast(Common::ZT_MSG_CONTINUE);
  Ticks(10);
  EXPECT_NEAR(X(), stopped - 0.8f, 1e-4) << "resumes from where it stopped";
  // The reset moves the map back during the broadcast itself. It also leaves the map waiting in
  // mode 0, where the load alone had set it moving, so a continue resumes a stopped map but not a
  // reset one.
  ztBroadcast(Common::ZT_MSG_RESET);
  EXPECT_FLOAT_EQ(X(), 3) << "back at its creation position";
  Ticks(10);
  EXPECT_FLOAT_EQ(X(), 3) << "waits for the next start";
  ztBroadcast(Common::ZT_MSG_CONTINUE);
  Ticks(10);
  EXPECT_FLOAT_EQ(X(), 3) << "a continue does not start a waiting map";
}

TEST_F(TilesTest, WidthWithoutAGroupIsZeroAndNeverCached) {
  std::string piece_map = std::string(TT_SOURCE_DIR) + "/tests/fixtures/game/piece8.tmj";
  Load(0, json::array(
              {Object("Tilemap1_1", json::array({{{"type", "ztTileMove"}}})),
               Object("Tilemap1_2", json::array({{{"type", "TileMapGroup"}, {"Maps", {piece_map}}},
                                                 {{"type", "ztTileMove"}}}))}));
  // Asked twice because the first answer must not change the second. The other map has a
  // TileMapGroup on the same object, and its width of 8 comes from the piece it lists.
  EXPECT_EQ(Tiles().Get_Width(), 0);
  EXPECT_EQ(Tiles().Get_Width(), 0);
  EXPECT_FLOAT_EQ(Find("Tilemap1_2")->Get<ztTileMove>()->Get_Width(), 8);
}

// Everything is first moved out of its initial state, then a single Reset_Object on the outer map
// is checked. Pickups inside their named groups go back to idle, even below a nested tile map,
// while the loose coin and the fade keep what they had.
TEST_F(TilesTest, ResetObjectReplaysIdleOnlyInsideTheGroupsAndRearmsTriggersAndSliders) {
  json coin_group =
      Object("coin_group", json::array(),
             json::array({Object("coin", json::array({Anim({"coin_idle", "coin_get"})}))}));
  json heart_group =
      Object("heart_group", json::array(),
             json::array({Object("heart", json::array({Anim({"heart_idle", "heart_get"})}))}));
  json bullet_group = Object(
      "bullet_group", json::array(),
      json::array({Object(
          "bullet",
          json::array({Anim({"player_bullet_idle", "player_bullet_get"}), {{"type", "ztBullet"}}}),
          json::array(), {1, 1})}));
  json loose = Object("coin", json::array({Anim({"coin_idle", "coin_get"})}));
  json slider =
      Object("slide", json::array({{{"type", "ztVertical"}, {"Range1", 0}, {"Range2", 2}}}),
             json::array(), {5, 0});
  json nested = Object(
      "inner", json::array({{{"type", "ztTileMove"}}}),
      json::array(
          {Object("coin_group", json::array(),
                  json::array({Object("coin", json::array({Anim({"coin_idle", "coin_get"})}))}))}));
  json fade = Object("fade", json::array({{{"type", "ztAlpha"}, {"From", 0}, {"Duration", 1}}}));
  Load(0, json::array({Object(
              "Tilemap1_1", json::array({{{"type", "ztTileMove"}}}),
              json::array({coin_group, heart_group, bullet_group, loose, slider, nested, fade}))}));
  Ticks(10);
  // The indices used below follow the order of the children in the scene: 0 is the coin in the
  // group, 1 the loose one, 2 the one in the nested map. The size is asserted first because all
  // three are indexed.
  auto coins = engine_->GetScene().FindAll("coin");
  ASSERT_EQ(coins.size(), 3u);
  for (auto* c : coins) c->Get<eng::Animator>()->Play("coin_get");
  Find("heart")->Get<eng::Animator>()->Play("heart_get");
  Find("bullet")->Get<eng::Animator>()->Play("player_bullet_get");
  Find("bullet")->Get<ztBullet>()->Push();
  Ticks(5);
  // These checks before the reset keep the later ones from passing on objects that never moved:
  // the bullet must have left x = 1 and the slider y = 0.
  EXPECT_NE(Find("bullet")->LocalPosition().x, 1);
  eng::Object* slide = Find("slide");
  EXPECT_NE(slide->LocalPosition().y, 0);
  // The fade must have left its From value of 0, or a restart would go unnoticed. No tick runs
  // between this reading and the comparison, so the two values must be equal.
  float faded = Find("fade")->Get<ztAlpha>()->Value();
  ASSERT_GT(faded, 0);
  // No tick follows, so every result below must be in place when the call returns.
  Tiles().Reset_Object();
  EXPECT_FLOAT_EQ(Find("fade")->Get<ztAlpha>()->Value(), faded) << "a recycle leaves fades alone";
  EXPECT_EQ(coins[0]->Get<eng::Animator>()->CurrentState(), "coin_idle");
  EXPECT_EQ(coins[1]->Get<eng::Animator>()->CurrentState(), "coin_get") << "not in a coin_group";
  EXPECT_EQ(coins[2]->Get<eng::Animator>()->CurrentState(), "coin_idle") << "nested tile map";
  EXPECT_EQ(Find("heart")->Get<eng::Animator>()->CurrentState(), "heart_idle");
  EXPECT_EQ(Find("bullet")->Get<eng::Animator>()->CurrentState(), "player_bullet_idle");
  EXPECT_FLOAT_EQ(Find("bullet")->LocalPosition().x, 1);
  // The position alone would not show that the push has ended, so the flying state is checked as
  // well.
  EXPECT_FALSE(Find("bullet")->Get<ztBullet>()->Is_Flying());
  EXPECT_FLOAT_EQ(slide->LocalPosition().y, 0);
}

}  // namespace
}  // namespace game_test
