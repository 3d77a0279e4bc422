// The stage map, warp and section screens over the game's own panels: which clips the
// map plays for the progress, the lock widgets and marks, the choice and the entry, the
// price in points and the video, screens without stage data, and the settings or
// friends that do not fit the map.
#include <gtest/gtest.h>

#include "ads/admob_manager.h"
#include "data/char_data.h"
#include "data/setting.h"
#include "engine/anim/animation.h"
#include "engine/core/object.h"
#include "engine/render/resources.h"
#include "engine/store/store.h"
#include "engine/ui/widget.h"
#include "frame/common.h"
#include "game/char_manager.h"
#include "game/map_manager.h"
#include "screens/form_map.h"
#include "screens/form_section.h"
#include "screens/form_warp.h"
#include "screens/gui_manager.h"
#include "screens_fixture.h"
#include "social/friend_manager.h"
#include "support/ads_fakes.h"

namespace {

std::string Name(const char* prefix, int id) {
  return ztIFormBase::Widget_Name(prefix, id);
}

class MapScreens : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    // The map's clips are content files.
    eng::ResourceLoader::Global().ClearRoots();
    eng::ResourceLoader::Global().AddRoot(TT_CONTENT_DIR);
    Start_Game();
    Frames(2);
    events_.clear();
  }
  ztCharData& Data() { return *Om().Get_CharManager()->Get_PData(); }
  ztSetting& Settings() { return *Om().Get_Setting(); }
  ztFormMap& Map() { return dynamic_cast<ztFormMap&>(Form(Common::ZT_FORM_MAP)); }
  ztFormWarp& Warp() { return dynamic_cast<ztFormWarp&>(Form(Common::ZT_FORM_WARP)); }
  ztFormSection& Section() { return dynamic_cast<ztFormSection&>(Form(Common::ZT_FORM_SECTION)); }
  bool On(const std::string& name) { return Obj(name)->ActiveSelf(); }
  bool Live(const std::string& name) { return Obj(name)->ActiveInHierarchy(); }
  eng::Button* Button(int id) { return Obj(Name("BU_", id))->Get<eng::Button>(); }
  std::string Text(int id) { return Obj(Name("LA_", id))->Get<eng::Label>()->Text; }
  // The clip the slot's icon or path piece was last given (before the next frame).
  std::string Clip(const char* prefix, int id) {
    auto* a = Obj(Name(prefix, id))->Get<eng::Animation>();
    for (const char* c :
         {"stage_reset", "stage_open", "stage_clear_ani", "path_reset", "path_clear", "path_ani"})
      if (a->IsPlaying(c)) return c;
    return "";
  }
  void Show_Map() { Gui().Display(Common::ZT_FORM_MAP, true, true); }
  void Show_Warp(int stage_m) {
    Warp().Set_StageM(stage_m);
    Gui().Display(Common::ZT_FORM_WARP, true, true);
  }
  std::vector<int> Locked() {
    std::vector<int> out;
    for (int i = 0; i < 6; i++)
      if (On(Name("PN_", 10203 + i))) out.push_back(i);
    return out;
  }
  // Stored progress, read again as at a start.
  void Progress(int m, int s, bool show) {
    eng::Store::Default().SetInt("stage_m", m);
    eng::Store::Default().SetInt("stage_s", s);
    eng::Store::Default().SetInt("show_path", show ? 1 : 0);
    Data().Load_Data();
  }
  void Hide_All() {
    for (int f : {Common::ZT_FORM_SECTION, Common::ZT_FORM_WARP, Common::ZT_FORM_MAP})
      Gui().Display(f, false, false);
  }
};

TEST_F(MapScreens, PathsAndIconsFollowTheProgressAndTheNewestAnimatesOnce) {
  Progress(1, 2, true);
  Show_Map();
  // Main stage 0 (4 sections, 5 path pieces): everything reached.
  for (int j = 0; j < 5; j++) EXPECT_EQ(Clip("PN_", 201 + j), "path_clear") << j;
  for (int j = 0; j < 4; j++) EXPECT_EQ(Clip("AN_", 201 + j), "stage_open") << j;
  // Main stage 1: slots 0 and 1 open, slot 2 newly reached, the rest still reset.
  const char* path1[] = {"path_clear", "path_clear", "path_ani",
                         "path_reset", "path_reset", "path_reset"};
  const char* icon1[] = {"stage_open", "stage_open", "stage_clear_ani", "stage_reset",
                         "stage_reset"};
  for (int j = 0; j < 6; j++) EXPECT_EQ(Clip("PN_", 211 + j), path1[j]) << j;
  for (int j = 0; j < 5; j++) EXPECT_EQ(Clip("AN_", 211 + j), icon1[j]) << j;
  for (int j = 0; j < 6; j++) EXPECT_EQ(Clip("PN_", 221 + j), "path_reset") << j;
  EXPECT_EQ(Data().Get_ShowPath(), 0);
  Frames(80);
  EXPECT_FALSE(Obj("AN_00213")->Child("Lock")->ActiveSelf());  // the clip took the lock away
  EXPECT_TRUE(Obj("AN_00214")->Child("Lock")->ActiveSelf());
  Form(Common::ZT_FORM_MAP).Play(false, false, false);
  Show_Map();
  EXPECT_EQ(Clip("PN_", 213), "path_clear");
  EXPECT_EQ(Clip("AN_", 213), "stage_open");
}

TEST_F(MapScreens, LockWidgetsShowWhichMainStagesAreReached) {
  struct Case {
    int max_m;
    std::vector<int> unlocked, locked;  // widgets 203 + 10 M, 204 + 10 M
  };
  const Case cases[] = {{0, {}, {214, 224, 234}}, {1, {213}, {224, 234}}, {3, {213, 223, 233}, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.max_m);
    Progress(c.max_m, 0, false);
    Show_Map();
    for (int m = 1; m < 4; m++) {
      int open = 203 + 10 * m, shut = 204 + 10 * m;
      bool reached = std::find(c.unlocked.begin(), c.unlocked.end(), open) != c.unlocked.end();
      EXPECT_EQ(On(Name("WI_", open)), reached) << open;
      EXPECT_EQ(On(Name("WI_", shut)), !reached) << shut;
      EXPECT_EQ(std::find(c.locked.begin(), c.locked.end(), shut) != c.locked.end(), !reached);
      EXPECT_EQ(Live(Name("BU_", 202 + 10 * m)), reached);  // a locked stage has no button
    }
    EXPECT_TRUE(Live("BU_00202"));
    Form(Common::ZT_FORM_MAP).Play(false, false, false);
  }
}

TEST_F(MapScreens, WarpScreenShowsTheStagesSectionsAndLocksThoseNotReached) {
  struct Case {
    int stage_m, max_m, max_s;
    int sections;
    std::vector<int> locked;
  };
  const Case cases[] = {
      {2, 3, 0, 5, {}},                  // an earlier main stage: all open
      {3, 3, 1, 5, {2, 3, 4, 5}},        // the furthest main stage: up to its section
      {0, 0, 0, 4, {1, 2, 3, 4, 5}},     // fresh progress
      {3, 1, 4, 5, {0, 1, 2, 3, 4, 5}},  // beyond the furthest main stage: all locked
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stage_m);
    Progress(c.max_m, c.max_s, false);
    Show_Warp(c.stage_m);
    for (int i = 0; i < 6; i++) {
      EXPECT_EQ(On(Name("BU_", 10203 + i)), i < c.sections) << i;
      EXPECT_EQ(Text(10203 + i), std::to_string(c.stage_m + 1) + " - " + std::to_string(i + 1));
    }
    EXPECT_EQ(Locked(), c.locked);
    // The mark over a locked section takes the touch itself.
    for (int i : c.locked) EXPECT_TRUE(Obj(Name("PN_", 10203 + i))->Get<eng::Widget>()->BlockInput);
    Form(Common::ZT_FORM_WARP).Play(false, false, false);
  }
}

TEST_F(MapScreens, ARowOpensTheWarpScreenOverTheMapAndAnotherStageClearsTheChoice) {
  Progress(2, 1, false);
  Click("BU_00002");
  Frames(20);
  Click("BU_00212");
  Frames(30);
  EXPECT_TRUE(Form(Common::ZT_FORM_WARP).Get_Active());
  EXPECT_TRUE(Form(Common::ZT_FORM_MAP).Get_Active());
  EXPECT_EQ(Warp().Get_StageM(), 1);
  Click("BU_10204");
  EXPECT_EQ(Warp().Get_Select(), 1);
  EXPECT_TRUE(On("WI_10204"));
  EXPECT_FALSE(On("WI_10203"));
  Click("BU_10201");
  EXPECT_FALSE(On("IT_10200"));
  Click("BU_00212");  // the same main stage keeps its choice
  EXPECT_EQ(Warp().Get_Select(), 1);
  EXPECT_TRUE(On("WI_10204"));
  Click("BU_10201");
  Click("BU_00222");
  EXPECT_EQ(Warp().Get_Select(), -1);
  EXPECT_FALSE(On("WI_10204"));
  // Entering with nothing chosen does nothing, but the click is taken.
  bool sound = false;
  EXPECT_TRUE(Gui().On_ButtonClick(nullptr, 10202, sound));
  EXPECT_TRUE(On("IT_10200"));
  EXPECT_EQ(Count("load_map", "stage_m", 2), 0);
  Click("BU_00200");
  EXPECT_FALSE(On("IT_00200"));
  Frames(25);
  EXPECT_TRUE(Form(Common::ZT_FORM_MENU).Get_Active());
}

TEST_F(MapScreens, TheVeryFirstSectionLoadsAtOnceAndFree) {
  Data().Add_Point(7);
  Click("BU_00002");
  Click("BU_00202");
  Click("BU_10203");
  Click("BU_10202");
  EXPECT_FALSE(On("IT_10200"));
  EXPECT_FALSE(On("IT_00200"));
  EXPECT_FALSE(On("IT_10300"));
  EXPECT_EQ(Count("display", "form", Common::ZT_FORM_SECTION), 0);
  EXPECT_EQ(Count("load_map", "stage_m", 0), 1);
  EXPECT_EQ(Data().Get_Point(), 7);
  Wait_Ms(520);
  EXPECT_EQ(Count("broadcast", "message", "On_PigReady"), 1);
}

TEST_F(MapScreens, OtherSectionsAskForThePriceInPoints) {
  struct Case {
    int points;
    bool enabled;
    int left;  // -1: nothing paid, nothing loaded
  };
  // Main stage 1 costs 10 in the built-in settings.
  const Case cases[] = {{9, false, -1}, {10, true, 0}, {25, true, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.points);
    events_.clear();
    Progress(1, 4, false);
    Data().Sub_Point(Data().Get_Point());
    Data().Add_Point(c.points);
    Hide_All();
    Show_Map();
    Click("BU_00212");
    Click("BU_10205");
    Click("BU_10202");
    EXPECT_FALSE(On("IT_10200"));
    EXPECT_TRUE(On("IT_10300"));
    EXPECT_EQ(Section().iStageM, 1);
    EXPECT_EQ(Section().iStageS, 2);
    EXPECT_EQ(Text(10301), " 2 - 3");
    EXPECT_EQ(Text(10302), "10");
    EXPECT_EQ(Button(10302)->IsEnabled, c.enabled);
    bool sound = false;  // as if it got through while disabled
    EXPECT_TRUE(Gui().On_ButtonClick(nullptr, 10302, sound));
    if (c.left < 0) {
      EXPECT_EQ(Data().Get_Point(), c.points);
      EXPECT_EQ(Count("load_map", "stage_m", 1), 0);
      EXPECT_TRUE(On("IT_00200"));
      Click("BU_10301");
      EXPECT_FALSE(On("IT_10300"));
    } else {
      EXPECT_EQ(Data().Get_Point(), c.left);
      EXPECT_EQ(eng::Store::Default().GetInt("point"), c.left);
      EXPECT_FALSE(On("IT_10300"));
      EXPECT_FALSE(On("IT_00200"));
      EXPECT_EQ(Count("load_map", "stage_s", 2), 1);
      EXPECT_EQ(Om().Get_MapManager()->Get_StageM(), 1);
      EXPECT_EQ(Om().Get_MapManager()->Get_StageS(), 2);
    }
    Frames(40);
  }
}

// The third main stage's second section by video: watched to its end it loads, closed
// early, skipped or with no video at all the map stays up and nothing is paid.
TEST_F(MapScreens, AWatchedWarpVideoLandsInTheSectionAndNothingElseDoes) {
  using sdk::ads_b::ShowResult;
  enum class Net { None, A, B };
  struct Case {
    const char* name;
    Net net;
    bool rewarded, lands;
    ShowResult result;
  };
  const Case cases[] = {
      {"A watched", Net::A, true, true, ShowResult::Finished},
      {"A closed early", Net::A, false, false, ShowResult::Finished},
      {"B finished", Net::B, false, true, ShowResult::Finished},
      {"B skipped", Net::B, false, false, ShowResult::Skipped},
      {"B failed", Net::B, false, false, ShowResult::Failed},
      {"no video", Net::None, false, false, ShowResult::Failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Hide_All();
    Frames(30);
    events_.clear();
    Progress(2, 3, false);
    Data().Sub_Point(Data().Get_Point());
    Data().Add_Point(5);
    ads_.a->loaded = c.net == Net::A;
    ads_.b->ready = c.net == Net::B;
    Settings().iAdsType = c.net == Net::A ? 1 : 0;
    Show_Map();
    Click("BU_00222");
    Click("BU_10204");
    Click("BU_10202");
    EXPECT_EQ(Button(10303)->IsEnabled, c.net != Net::None);
    EXPECT_FALSE(Button(10302)->IsEnabled);  // 5 points, the price is 15
    bool sound = false;
    EXPECT_TRUE(Gui().On_ButtonClick(nullptr, 10303, sound));
    EXPECT_FALSE(On("IT_10300"));
    EXPECT_TRUE(On("IT_00200"));
    EXPECT_EQ(Om().Get_AdsManager()->Get_Mode(), 1);
    Frames(5);
    if (c.net == Net::A) {
      if (c.rewarded) ads_.a->Fire_Rewarded();
      ads_.a->Fire_Closed();
    } else if (c.net == Net::B) {
      ads_.b->Answer(c.result);
    }
    Wait_Ms(800);
    EXPECT_EQ(On("IT_00200"), !c.lands);
    EXPECT_EQ(Count("load_map", "stage_m", 2), c.lands ? 1 : 0);
    if (c.lands) {
      EXPECT_EQ(Om().Get_MapManager()->Get_StageM(), 2);
      EXPECT_EQ(Om().Get_MapManager()->Get_StageS(), 1);
    }
    EXPECT_EQ(Data().Get_Point(), 5);
  }
}

TEST_F(MapScreens, WithoutStageDataTheScreensStayInert) {
  ASSERT_TRUE(Settings().StageData.has_value());
  const std::vector<ztStageData> saved =
      *Settings().StageData;  // a copy of the vector: GCC's -O3 misreads a copied optional
  Settings().StageData.reset();
  Progress(1, 1, true);
  Show_Map();
  EXPECT_EQ(Clip("AN_", 201), "");  // no table, nothing played
  EXPECT_EQ(Clip("PN_", 211), "");
  EXPECT_TRUE(On("WI_00213"));  // the locks still follow the progress
  Show_Warp(1);
  for (int i = 0; i < 6; i++) EXPECT_FALSE(On(Name("BU_", 10203 + i)));
  EXPECT_EQ(Locked(), (std::vector<int>{2, 3, 4, 5}));
  Section().iStageM = 1;
  Section().iStageS = 3;
  Gui().Display(Common::ZT_FORM_SECTION, true, true);
  EXPECT_EQ(Text(10301), " 2 - 4");
  EXPECT_EQ(Text(10302), "0");  // keeps its text
  bool sound = false;
  EXPECT_TRUE(Gui().On_ButtonClick(nullptr, 10302, sound));
  EXPECT_TRUE(On("IT_10300"));
  EXPECT_EQ(Count("load_map", "stage_m", 1), 0);

  // The settings arrive after all: the next showing of the map fills its tables.
  Settings().StageData = saved;
  Gui().Display(Common::ZT_FORM_SECTION, false, false);
  Gui().Display(Common::ZT_FORM_WARP, false, false);
  Form(Common::ZT_FORM_MAP).Play(false, false, false);
  Show_Map();
  EXPECT_EQ(Clip("AN_", 201), "stage_open");
  EXPECT_EQ(Clip("AN_", 212), "stage_open");
  EXPECT_EQ(Clip("PN_", 213), "path_reset");
}

TEST_F(MapScreens, SettingsBeyondTheMapAreClampedWithOneWarning) {
  // Seven main stages, the second with nine sections.
  Settings().NumStage = 7;
  Settings().StageData->resize(7);
  (*Settings().StageData)[1].NumStageS = 9;
  Progress(1, 8, true);
  Show_Map();
  EXPECT_EQ(log_.Count(eng::LogLevel::Warning, "Stage map shows 5 of 7 main stages"), 1);
  EXPECT_EQ(log_.Count(eng::LogLevel::Warning, "Stage map shows 5 of 9 sections of main stage 1"),
            1);
  EXPECT_EQ(Clip("PN_", 215), "path_clear");
  Form(Common::ZT_FORM_MAP).Play(false, false, false);
  Show_Map();  // the same settings: no second warning
  EXPECT_EQ(log_.Count(eng::LogLevel::Warning, "Stage map shows"), 2);
  Show_Warp(1);
  EXPECT_EQ(Locked(), std::vector<int>{});
}

TEST_F(MapScreens, FriendsPicturesTenAtMostPerStageAndPlacedAgainOnEachRefresh) {
  std::vector<std::pair<int, std::string>> friends;
  for (int i = 0; i < 11; i++) friends.emplace_back(2, "f" + std::to_string(i));
  friends.emplace_back(9, "far");   // beyond the map: shown at its last main stage
  friends.emplace_back(-1, "odd");  // below it: at the first
  Map().Place_Friends(friends);
  for (int n = 0; n < 10; n++) EXPECT_TRUE(On(Name("TE_", 221 + n))) << n;
  EXPECT_TRUE(On("TE_00231"));  // the first picture of main stage 3: the clamped friend
  EXPECT_FALSE(On("TE_00232"));
  EXPECT_TRUE(On("TE_00201"));
  EXPECT_EQ(Count("social", "op", "Add_IconList"), 12);
  EXPECT_EQ(Count("social", "fb", "f10"), 0);
  EXPECT_EQ(log_.Count(eng::LogLevel::Warning, "Friend far at main stage 9 is shown at 3"), 1);
  EXPECT_EQ(log_.Count(eng::LogLevel::Warning, "Friend odd at main stage -1 is shown at 0"), 1);

  // Their progress came: everyone moves, nobody stays where they were placed before.
  events_.clear();
  Map().Place_Friends({{1, "f0"}, {1, "f1"}});
  EXPECT_TRUE(On("TE_00211"));
  EXPECT_TRUE(On("TE_00212"));
  EXPECT_FALSE(On("TE_00213"));
  for (int n = 0; n < 10; n++) EXPECT_FALSE(On(Name("TE_", 221 + n))) << n;
  EXPECT_FALSE(On("TE_00231"));
  EXPECT_FALSE(On("TE_00201"));
  EXPECT_EQ(Count("social", "op", "Add_IconList"), 2);
}

TEST_F(MapScreens, FriendsArePlacedAgainWhenTheirProgressArrives) {
  server_.SetHandler([](const tt::HttpRequestSeen& r) {
    if (r.target.find("/friend/show") == 0)
      return tt::HttpReply{200, R"({"friend":[{"fb":"a1","socre":9,"stage_s":1,"stage_m":2},)"
                                R"({"fb":"b2","socre":5,"stage_s":0,"stage_m":7}]})"};
    return tt::HttpReply{404, ""};
  });
  ztFriendManager& friends = *Om().Get_FriendManager();
  friends.Add_Friend("a1", "A");
  friends.Add_Friend("b2", "B");
  friends.Add_Friend("c3", "C");
  Show_Map();  // their progress has not come yet: all three at the first main stage
  EXPECT_TRUE(On("TE_00201"));
  EXPECT_TRUE(On("TE_00203"));
  EXPECT_FALSE(On("TE_00221"));
  events_.clear();
  friends.Start_Load_FriendData();
  ASSERT_TRUE(PumpUntil([&] { return Count("action", "type", Common::ZTA_RF_FRIEND) == 1; }));
  EXPECT_TRUE(On("TE_00201"));  // c3, still unknown to the server
  EXPECT_FALSE(On("TE_00202"));
  EXPECT_TRUE(On("TE_00221"));  // a1
  EXPECT_TRUE(On("TE_00231"));  // b2, beyond the map, at its last main stage
  EXPECT_EQ(log_.Count(eng::LogLevel::Warning, "Friend b2 at main stage 7 is shown at 3"), 1);
}

}  // namespace
