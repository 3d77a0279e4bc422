// Rewarded ads over the game's own screens: the FREE continue through each provider, the
// reward's delays, what a closed, skipped or late video gives, the warp reward and the
// banner's requests, with fake ad SDKs driven by the test.
#include <thread>

#include "ads/admob_manager.h"
#include "ads/ads_manager.h"
#include "data/char_data.h"
#include "data/setting.h"
#include "engine/ui/widget.h"
#include "frame/common.h"
#include "game/char_manager.h"
#include "game/map_manager.h"
#include "game/player.h"
#include "screens/form_base.h"
#include "screens/form_section.h"
#include "screens/gui_manager.h"
#include "screens_fixture.h"

namespace {

using sdk::ads_b::ShowResult;

class AdsFlow : public ScreensTest {
 protected:
  // A run under way whose pig has just died, with the game-over screen up.
  void Die(int ads_type = 1) {
    Start_Game();
    Om().Get_Setting()->iAdsType = ads_type;
    pig_ = Obj("Player")->Get<ztPlayer>();
    Click("BU_00001");
    Wait_Ms(600);
    Gui().Display(Common::ZT_FORM_READY, true, true);
    Frames(20);
    Click("BU_01102");
    Data().Set_Heart(1);
    pig_->Sub_Heart();
    ASSERT_TRUE(pig_->Is_Dead());
    Gui().Display(Common::ZT_FORM_DEAD, true, true);
    Frames(30);
    events_.clear();
  }
  ztCharData& Data() { return *Om().Get_CharManager()->Get_PData(); }
  bool Dead_Up() { return Form(Common::ZT_FORM_DEAD).Get_Active(); }
  int64_t Now() { return Om().Get_TickCount(); }
  // Runs 20 ms frames until the pig is alive again or `ms` have passed; the clock then.
  int64_t Until_Revived(int ms) {
    int64_t end = Now() + ms;
    while (Now() < end && pig_->Is_Dead()) Frames(1);
    return Now();
  }
  ztPlayer* pig_ = nullptr;
};

struct OrderCase {
  const char* name;
  bool rewarded_first;
  bool from_thread;
};

class AdMobReward : public AdsFlow, public testing::WithParamInterface<OrderCase> {};

TEST_P(AdMobReward, ContinuesNoEarlierThan700msAfterTheClose) {
  const OrderCase& c = GetParam();
  ads_.a->loaded = true;
  Die();
  EXPECT_TRUE(Obj("BU_10101")->Get<eng::Button>()->IsEnabled);
  Click("BU_10101");
  EXPECT_EQ(ads_.a->shows, 1);
  EXPECT_TRUE(Dead_Up());  // the screen stays up while the video plays
  Frames(5);
  int points = Data().Get_Point();
  int64_t closed = Now();
  auto fire = [&] {
    if (c.rewarded_first) ads_.a->Fire_Rewarded();
    ads_.a->Fire_Closed();
    if (!c.rewarded_first) ads_.a->Fire_Rewarded();
  };
  if (c.from_thread)
    std::thread(fire).join();
  else
    fire();
  // The game-over screen goes 200 ms before the run goes on.
  int64_t hidden = 0;
  while (Dead_Up() && Now() < closed + 2000) Frames(1);
  hidden = Now();
  EXPECT_GE(hidden - closed, 500);
  EXPECT_TRUE(pig_->Is_Dead());
  int64_t revived = Until_Revived(2000);
  EXPECT_FALSE(pig_->Is_Dead());
  EXPECT_GE(revived - closed, 700);
  EXPECT_GE(revived - hidden, 200);
  EXPECT_LE(revived - hidden, 260);
  Wait_Ms(400);
  EXPECT_GE(Data().Get_Point() - points, 3);  // the ad points, 3 to 5
  EXPECT_LE(Data().Get_Point() - points, 5);
  EXPECT_EQ(Om().Get_AdMobManager()->Get_Reward(), 0);
  EXPECT_EQ(ads_.a->loads, 1);  // its one video, loaded at set-up and never again
}

INSTANTIATE_TEST_SUITE_P(Ads, AdMobReward,
                         testing::Values(OrderCase{"rewarded_then_closed", true, false},
                                         OrderCase{"closed_then_rewarded", false, false},
                                         OrderCase{"from_the_sdk_thread", true, true},
                                         OrderCase{"late_reward_from_the_thread", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AdsFlow, AdMobClosedEarlyGivesNothing) {
  ads_.a->loaded = true;
  Die();
  int points = Data().Get_Point();
  Click("BU_10101");
  Frames(3);
  ads_.a->Fire_Closed();
  Wait_Ms(1500);
  EXPECT_TRUE(Dead_Up());
  EXPECT_TRUE(pig_->Is_Dead());
  EXPECT_EQ(Data().Get_Point(), points);
  EXPECT_EQ(Om().Get_AdMobManager()->Get_Reward(), 0);
  EXPECT_EQ(Count("ads", "op", "dropped"), 0);
}

TEST_F(AdsFlow, ASecondTapWhileTheVideoIsUpShowsAndPaysNothingMore) {
  ads_.a->loaded = true;
  Die();
  Click("BU_10101");
  ads_.a->loaded = true;  // even were the SDK to claim another
  Click("BU_10101");
  EXPECT_EQ(ads_.a->shows, 1);
  ads_.a->Fire_Rewarded();
  ads_.a->Fire_Closed();
  ads_.a->Fire_Closed();  // a repeated close queues nothing more
  int points = Data().Get_Point();
  Wait_Ms(1300);
  EXPECT_FALSE(pig_->Is_Dead());
  EXPECT_EQ(Count("ads_reward", "op", "continue"), 1);
  EXPECT_EQ(Count("add_point", "points", Data().Get_Point() - points), 1);
}

TEST_F(AdsFlow, RestartDuringTheRewardDelayRevivesNothingOnTheNewRun) {
  ads_.a->loaded = true;
  Die();
  Click("BU_10101");
  Frames(2);
  ads_.a->Fire_Rewarded();
  ads_.a->Fire_Closed();
  Wait_Ms(200);
  Click("BU_10103");  // restart while the 500 + 200 ms run
  Wait_Ms(1500);
  EXPECT_EQ(Count("ads_reward", "op", "continue"), 0);
  EXPECT_EQ(Count("broadcast", "message", "On_Continue"), 0);
  EXPECT_FALSE(Om().Get_CharManager()->Get_Continue());  // the new run keeps its continue
  EXPECT_EQ(Count("ads", "op", "dropped"), 1);
  EXPECT_EQ(Om().Get_AdMobManager()->Get_Reward(), 0);
}

TEST_F(AdsFlow, MenuDuringTheRewardDelayDropsIt) {
  ads_.a->loaded = true;
  Die();
  Click("BU_10101");
  ads_.a->Fire_Rewarded();
  ads_.a->Fire_Closed();
  Wait_Ms(100);
  Click("BU_10105");
  Wait_Ms(1200);
  EXPECT_EQ(Count("ads_reward", "op", "continue"), 0);
  EXPECT_TRUE(Form(Common::ZT_FORM_MENU).Get_Active());
}

struct ResultCase {
  const char* name;
  ShowResult result;
  bool continues;
};

class UAdsResult : public AdsFlow, public testing::WithParamInterface<ResultCase> {};

TEST_P(UAdsResult, OnlyAFinishedVideoContinues) {
  const ResultCase& c = GetParam();
  ads_.b->ready = true;
  Die(0);
  Click("BU_10101");
  EXPECT_EQ(ads_.b->shows, 1);
  Frames(3);
  int64_t at = Now();
  ads_.b->Answer(c.result);
  // The result reaches the game as input of the next frame (a run's record keeps it).
  EXPECT_TRUE(Dead_Up());
  Frames(1);
  EXPECT_EQ(Dead_Up(), !c.continues);  // finished: hidden then, 200 ms before the continue
  int64_t revived = Until_Revived(1000);
  EXPECT_EQ(!pig_->Is_Dead(), c.continues);
  if (c.continues) {
    EXPECT_GE(revived - at, 200);
  } else {
    EXPECT_TRUE(Dead_Up());
  }
}

INSTANTIATE_TEST_SUITE_P(Ads, UAdsResult,
                         testing::Values(ResultCase{"finished", ShowResult::Finished, true},
                                         ResultCase{"skipped", ShowResult::Skipped, false},
                                         ResultCase{"failed", ShowResult::Failed, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ChoiceCase {
  const char* name;
  int ads_type;
  bool a_ready, b_ready;
  char shows;    // 'A', 'B'
  bool offered;  // FREE enabled
};

class ProviderChoice : public AdsFlow, public testing::WithParamInterface<ChoiceCase> {};

TEST_P(ProviderChoice, FreeIsOfferedExactlyWhenTheChosenProviderIsReady) {
  const ChoiceCase& c = GetParam();
  ads_.a->loaded = c.a_ready;
  ads_.b->ready = c.b_ready;
  Die(c.ads_type);
  Gui().Display(Common::ZT_FORM_DEAD, true, true);
  EXPECT_EQ(Obj("BU_10101")->Get<eng::Button>()->IsEnabled, c.offered);
  Om().Set_AdsMode(0);
  Om().Get_AdsManager()->Show(0);
  EXPECT_EQ(ads_.a->shows, c.shows == 'A' ? 1 : 0);
  EXPECT_EQ(ads_.b->shows, c.shows == 'B' ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Ads, ProviderChoice,
    testing::Values(ChoiceCase{"a_preferred_ready", 1, true, true, 'A', true},
                    ChoiceCase{"a_preferred_falls_to_b", 1, false, true, 'B', true},
                    ChoiceCase{"a_preferred_none_ready", 1, false, false, 'B', false},
                    ChoiceCase{"b_preferred_ready", 0, true, true, 'B', true},
                    ChoiceCase{"b_preferred_falls_to_a", 0, true, false, 'A', true},
                    ChoiceCase{"b_preferred_none_ready", 0, false, false, 'A', false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AdsFlow, WarpRewardHidesTheMapAndLoadsTheChosenSection) {
  ads_.b->ready = true;
  Start_Game();
  auto* section = dynamic_cast<ztFormSection*>(&Form(Common::ZT_FORM_SECTION));
  ASSERT_NE(section, nullptr);
  section->iStageM = 2;
  section->iStageS = 1;
  Gui().Display(Common::ZT_FORM_MAP, true, false);
  Om().Set_AdsMode(1);
  Om().Get_AdsManager()->Show(0);
  ads_.b->Answer(ShowResult::Finished);
  EXPECT_TRUE(Form(Common::ZT_FORM_MAP).Get_Active());
  Wait_Ms(220);
  EXPECT_FALSE(Form(Common::ZT_FORM_MAP).Get_Active());
  EXPECT_EQ(Om().Get_MapManager()->Get_StageM(), 2);
  EXPECT_EQ(Om().Get_MapManager()->Get_StageS(), 1);
}

TEST_F(AdsFlow, EveryBannerRequestAfterTheFirstFollowsADestroy) {
  Die();
  // The start loaded a section: the first banner. Then a continue and two sections.
  Data().Add_Point(50);
  Gui().Display(Common::ZT_FORM_DEAD, true, false);  // offers the points continue now
  Click("BU_10102");
  Wait_Ms(300);
  ASSERT_FALSE(pig_->Is_Dead());
  Om().Get_MapManager()->Load_Map(0, 1);
  Om().Get_MapManager()->Load_Map(0, 2);
  std::vector<std::string> log = ads_.a->log;
  ASSERT_EQ(log.size(), 11u);
  EXPECT_EQ(log[0], "create 1");
  EXPECT_EQ(log[1], "load 1");
  for (size_t i = 2; i < log.size(); i++)
    if (log[i].rfind("create", 0) == 0) {
      std::string id = std::to_string(std::stoi(log[i].substr(7)) - 1);
      EXPECT_EQ(log[i - 1], "destroy " + id) << i;
    }
  // A destroy forgets the handle: a second one finds nothing.
  ztAdMobManager& a = *Om().Get_AdMobManager();
  a.Destroy_Banner();
  EXPECT_FALSE(a.Has_Banner());
  size_t n = ads_.a->log.size();
  a.Destroy_Banner();
  EXPECT_EQ(ads_.a->log.size(), n);
}

TEST_F(AdsFlow, NoBannerWhenTheSettingSwitchesItOff) {
  Start_Game();
  Om().Get_Setting()->iAds = 0;
  Om().Get_MapManager()->Load_Map(0, 0);
  EXPECT_TRUE(ads_.a->log.empty());
  EXPECT_FALSE(Om().Get_AdMobManager()->Has_Banner());
}

}  // namespace
