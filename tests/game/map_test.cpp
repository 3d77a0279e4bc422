// The stage map: which objects a load shows, the order of sections, and the endless
// boss background.
#include <cmath>

#include "data/setting.h"
#include "engine/anim/animator.h"
#include "engine/core/object.h"
#include "engine/physics/collider.h"
#include "frame/common.h"
#include "frame/events.h"
#include "game/map_manager.h"
#include "game/movers.h"
#include "game/player.h"
#include "game/tile_move.h"
#include "game_fixture.h"

namespace game_test {
namespace {

// Builds stages from JSON, drives the map manager through Load_Map and On_StageEnd, and reads back
// which objects are active, which trace events were counted and where the boss pieces stand. The
// helper appends the pig with gravity scale 0, so it does not fall while a test runs its ticks.
// Load runs no frame, so a tick has to follow it before the map is used. Stage and section
// arguments count from 0 while object names count from 1, and section -1 is the boss: (2, -1) is
// Tilemap3_B under Stage_3.
json With_Pig(json objects) {
  objects.push_back(game_test::Pig({}, 0));
  return objects;
}

class MapTest : public GameTest {
 protected:
  bool Active(const std::string& name) { return Find(name)->ActiveSelf(); }
};

TEST_F(MapTest, TheNormalGameHidesEveryStageAtCreate) {
  Load(1, With_Pig(Stages(4, 5)));
  Ticks(1);
  for (int m = 1; m <= 4; m++) EXPECT_FALSE(Active("Stage_" + std::to_string(m)));
  EXPECT_FALSE(Active("Player"));
  EXPECT_EQ(Map().Get_Stages().size(), 4u);
}

TEST_F(MapTest, LoadMapShowsTheSectionAndHidesItsSiblingsButNotCanvas) {
  Load(1, With_Pig(Stages(4, 5)));
  Ticks(1);
  eng::Object* canvas = Find("Stage_1")->Child("Canvas");
  // Switched off by hand before the first load and on before the second, so both states are seen
  // to survive a load.
  canvas->SetActive(false);  // left as it is, whatever it is
  Map().Load_Map(0, 0);
  EXPECT_TRUE(Active("Stage_1"));
  for (int m = 2; m <= 4; m++) EXPECT_FALSE(Active("Stage_" + std::to_string(m)));
  EXPECT_TRUE(Active("Tilemap1_1"));
  for (int s = 2; s <= 5; s++) EXPECT_FALSE(Active("Tilemap1_" + std::to_string(s)));
  EXPECT_FALSE(Active("Tilemap1_B"));
  EXPECT_FALSE(canvas->ActiveSelf());
  canvas->SetActive(true);
  Map().Load_Map(0, 2);
  EXPECT_TRUE(canvas->ActiveSelf());
  EXPECT_TRUE(Active("Tilemap1_3"));
  EXPECT_FALSE(Active("Tilemap1_1"));
  EXPECT_TRUE(Active("Player"));
  EXPECT_FALSE(Pig().Boss);
  // Events pile up over the whole test, so these counts are totals for the creation and both
  // loads, not for the last load alone.
  EXPECT_EQ(Count("music", "index", 1), 3);  // Create's title music and two loads
  EXPECT_EQ(Count("broadcast", "message", "On_Reset"), 2);
  EXPECT_EQ(Count("display", "form", Common::ZT_FORM_SCORE), 3);
  EXPECT_EQ(Count("banner", "op", "request"), 2);
}

TEST_F(MapTest, ABossLoadFillsTheLoopListAndSetsBoss) {
  // With five sections at indexes 0 to 4, the boss map is child 5. The reference edits the scene
  // in place, so the pieces must be added before Load receives it.
  json stages = Stages(4, 5);
  // Stage_3's boss map gets three pieces and an odd child.
  json& boss = stages[2]["children"][5];
  ASSERT_EQ(boss["name"], "Tilemap3_B");
  for (const char* piece : {"Tilemap1", "Tilemap2", "Tilemap3"})
    boss["children"].push_back(Object(piece, json::array({{{"type", "ztTileMove"}}})));
  // Tilemap4 is left out on purpose: the list is built by counting names up from 1, so Tilemap5
  // must not be reached.
  boss["children"].push_back(Object("Tilemap5", json::array({{{"type", "ztTileMove"}}})));
  Load(1, With_Pig(stages));
  Ticks(1);
  Map().Load_Map(2, -1);
  EXPECT_TRUE(Active("Stage_3"));
  EXPECT_TRUE(Active("Tilemap3_B"));
  EXPECT_FALSE(Active("Tilemap3_1"));
  ASSERT_EQ(Map().Get_TileList().size(), 3u) << "stops at the first gap";
  EXPECT_EQ(Map().Get_TileList()[0]->GetObject()->Name(), "Tilemap1");
  EXPECT_TRUE(Pig().Boss);
  EXPECT_EQ(Count("music", "index", 2), 1);
  EXPECT_EQ(Count("boss_skin", "stage_m", 2), 1);
}

// Played directly, a boss section is set up as a load would set it up: its pieces loop
// and the pig takes the boss fight's place at the left edge.
TEST_F(MapTest, ABossSectionPlayedDirectlyLoopsItsPiecesAndSetsBoss) {
  json stages = Stages(1, 2);
  json& kids = stages[0]["children"];
  // Both ordinary sections start hidden, which leaves the boss map as the active one. In mode 0 no
  // Load_Map is called here; the section index -1 comes from what the scene shows.
  kids[0]["active"] = kids[1]["active"] = false;
  json& boss = kids[2];
  ASSERT_EQ(boss["name"], "Tilemap1_B");
  for (const char* piece : {"Tilemap1", "Tilemap2", "Tilemap3"})
    boss["children"].push_back(Object(piece, json::array({{{"type", "ztTileMove"}}})));
  Load(0, With_Pig(stages));
  Ticks(1);
  EXPECT_EQ(Map().Get_StageS(), -1);
  EXPECT_EQ(Map().Get_TileList().size(), 3u);
  EXPECT_TRUE(Pig().Boss);
  EXPECT_NEAR(Pig().GetObject()->LocalPosition().x, -3.2f, 0.05f);
}

TEST_F(MapTest, AMainStageOutOfRangeIsReportedAndChangesNothingVisible) {
  Load(1, With_Pig(Stages(4, 5)));
  Ticks(1);
  // A valid load first, so there is a visible section and a reset count that the failed load could
  // disturb.
  Map().Load_Map(0, 1);
  int resets = Count("broadcast", "message", "On_Reset");
  // Four stages give valid indexes 0 to 3, so 4 is the first one past the end; -1 below covers the
  // other side.
  Map().Load_Map(4, 0);
  EXPECT_EQ(log_.Count(eng::LogLevel::Error, "Load map 4,0 error"), 1);
  EXPECT_TRUE(Active("Stage_1"));
  EXPECT_TRUE(Active("Tilemap1_2"));
  EXPECT_EQ(Count("broadcast", "message", "On_Reset"), resets);
  EXPECT_EQ(Map().Get_StageM(), 4) << "the indexes stay changed";
  Map().Load_Map(-1, 0);
  EXPECT_EQ(log_.Count(eng::LogLevel::Error, "Load map -1,0 error"), 1);
}

TEST_F(MapTest, StageEndRunsThroughTheSectionsIntoTheBossAndOn) {
  Load(1, With_Pig(Stages(4, 5)));
  Ticks(1);
  // The table gives the first stage 4 sections although the scene holds 5. After index 3 the next
  // section is therefore the boss, and Tilemap1_5 is never loaded. The table must be in place
  // before On_StageEnd asks for it.
  Stage_Table({4, 5, 5, 5});
  Map().Load_Map(0, 2);
  struct Step {
    int m, s;
    const char* active;
  };
  const Step steps[] = {
      {0, 3, "Tilemap1_4"}, {0, -1, "Tilemap1_B"}, {1, 0, "Tilemap2_1"}, {1, 1, "Tilemap2_2"}};
  for (const auto& st : steps) {
    // Taken before the stage ends, so the checks see just this step's message. Two ticks are 40 ms
    // and seven are 140 ms, which puts the 100 ms delay between the two checks.
    int ready = Count("broadcast", "message", "On_PigReady");
    Map().On_StageEnd();
    EXPECT_EQ(Map().Get_StageM(), st.m);
    EXPECT_EQ(Map().Get_StageS(), st.s);
    EXPECT_TRUE(Active(st.active)) << st.active;
    Ticks(2);
    EXPECT_EQ(Count("broadcast", "message", "On_PigReady"), ready) << "not before 100 ms";
    Ticks(5);
    EXPECT_EQ(Count("broadcast", "message", "On_PigReady"), ready + 1);
  }
  EXPECT_FALSE(Active("Stage_1"));
  EXPECT_TRUE(Active("Stage_2"));
}

// Three pieces of width 8 in a boss map: the lead-in scrolls away; the other two swap
// places, each moved one width behind the other once it is more than 18 units left.
TEST_F(MapTest, BossPiecesLeapfrogOnceASecond) {
  std::string piece_map = std::string(TT_SOURCE_DIR) + "/tests/fixtures/game/piece8.tmj";
  json boss = Object("Tilemap1_B");
  // The pieces start side by side at x 0, 8 and 16. The second also carries a coin and a trigger,
  // to show that a moved piece gets its contents back.
  for (int k = 1; k <= 3; k++) {
    json children = json::array();
    if (k == 2) {
      children.push_back(Object(
          "coin_group", json::array(),
          json::array({Object(
              "coin", json::array({{{"type", "Animator"},
                                    {"Data",
                                     {{"version", 1},
                                      {"states", json::array({{{"name", "coin_idle"}},
                                                              {{"name", "coin_get"}}})}}}}}))})));
      children.push_back(Trigger("wake", 2, 0, 0.5f, 0.5f, json::array({{{"type", "ztTrigger"}}})));
    }
    boss["children"].push_back(Object(
        "Tilemap" + std::to_string(k),
        json::array({{{"type", "TileMapGroup"}, {"Maps", {piece_map}}}, {{"type", "ztTileMove"}}}),
        children, {8.0f * static_cast<float>(k - 1), 0}));
  }
  json stage = Object("Stage_1", json::array(), json::array({Object("Tilemap1_1"), boss}));
  Load(1, With_Pig(json::array({stage})));
  Ticks(1);
  Map().Load_Map(0, -1);
  auto& list = Map().Get_TileList();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_FLOAT_EQ(list[1]->Get_Width(), 8);
  eng::Object* p1 = list[0]->GetObject();
  eng::Object* p2 = list[1]->GetObject();
  eng::Object* p3 = list[2]->GetObject();
  eng::Object* coin = p2->Child("coin_group")->Child("coin");
  // The coin is put in its collected state and the trigger fired by a direct call, so the first
  // move has something to restore.
  coin->Get<eng::Animator>()->Play("coin_get");
  auto* trigger = p2->Child("wake")->Get<ztTrigger>();
  trigger->OnTriggerEnter(*Find("Player")->Get<eng::Collider>());
  ASSERT_TRUE(trigger->Fired());
  Ticks(1);  // the pieces' first tick comes after the load that showed them
  ztBroadcast(Common::ZT_MSG_PIG_START);
  float lowest2 = 0;
  int moves2 = 0;
  float last2 = p2->LocalPosition().x;
  for (int i = 0; i < 2000; i++) {  // 40 s: 80 units
    Ticks(1);
    float x2 = p2->LocalPosition().x, x3 = p3->LocalPosition().x;
    // Scrolling only lowers x, by 0.04 a tick, so a rise of more than 1 must be a move. With piece
    // 2 at -18.5, piece 3 is at -10.5 and piece 2 lands at -2.5.
    if (x2 > last2 + 1) {
      moves2++;
      EXPECT_NEAR(x2, x3 + 8, 1e-3) << "one width behind the other";
      EXPECT_LT(last2, -18.0f);
      // The last position before the move can lie up to one second of scrolling, 2 units, past
      // -18; the extra 0.1 is slack.
      EXPECT_GT(last2, -18.0f - 2.1f) << "checked once a second";
      // Later moves find the coin idle and the trigger unfired already, so they would prove
      // nothing.
      if (moves2 == 1) {
        EXPECT_EQ(coin->Get<eng::Animator>()->CurrentState(), "coin_idle");
        EXPECT_FALSE(trigger->Fired());
      }
    }
    last2 = x2;
    lowest2 = std::min(lowest2, x2);
    // The distance is 8 whichever piece leads; 0.05 leaves room for one tick's step.
    EXPECT_NEAR(std::fabs(x2 - x3), 8, 0.05) << "at tick " << i;
  }
  EXPECT_GE(moves2, 2);
  EXPECT_GT(lowest2, -21.0f);
  EXPECT_NEAR(p1->LocalPosition().x, -80, 0.1) << "the lead-in piece never comes back";
}

}  // namespace
}  // namespace game_test
