// The game flow: the end of a run, the play log, the continue and its offers, the
// bonuses and the section start, on the real managers, store and settings.
#include <set>

#include "ads/admob_manager.h"
#include "assets/sound_manager.h"
#include "data/json_object.h"
#include "data/profile.h"
#include "data/record_manager.h"
#include "data/str_manager.h"
#include "engine/anim/animation.h"
#include "engine/ui/tween.h"
#include "engine/ui/widget.h"
#include "engine/util/text.h"
#include "flow_fixture.h"
#include "frame/config.h"
#include "screens/form_base.h"
#include "screens/gui_manager.h"
#include "social/friend_manager.h"

namespace {

using nlohmann::json;

// One finished run with what was stored before it and what must be stored after. The section
// loaded and the section saved are separate because they can differ: game_completed plays 3, -1
// and saves 4, 0. A section of -1 means the boss section, which record_s and after_s hold as a
// real index.
struct SaveCase {
  const char* name;
  int max_score, max_m, max_s;  // stored before the run
  int map_m, map_s;             // the section being played
  int score;                    // the run's score
  int save_m, save_s;           // Save_Stage arguments
  bool record;                  // the run improved something: play log, full save
  int record_s;                 // section index in the local records
  int after_m, after_s;         // furthest stage stored afterwards
};

// googletest finds this by argument-dependent lookup and prints the case's name in a failure
// instead of the bytes of the struct.
void PrintTo(const SaveCase& c, std::ostream* os) {
  *os << c.name;
}

class SaveStage : public FlowTest, public testing::WithParamInterface<SaveCase> {};

// The values of an earlier run go into the store before Start, then one section is loaded, score
// and coins are added, and Save_Stage is called once. What is checked first holds for each run;
// the branch at the end separates a run that improved something from one that did not.
TEST_P(SaveStage, RecordsTheRunAndLogsOnlyARecordRun) {
  const SaveCase& c = GetParam();
  Stored("max_score", c.max_score);
  Stored("stage_m", c.max_m);
  Stored("stage_s", c.max_s);
  // 7 stored points and the 5 picked up below make the 12 expected in the store, so the test fails
  // if the run's coins are lost or replace the old total.
  Stored("point", 7);
  Start();
  Om().Get_MapManager()->Load_Map(c.map_m, c.map_s);
  Data().Add_Score(c.score);
  Data().Add_Point(5);  // coins of this run
  Cm().Save_Stage(c.save_m, c.save_s);

  auto records = Om().Get_RecordManager()->Get_RecordList();
  ASSERT_EQ(records.size(), 1u);  // every run is offered to the local records
  EXPECT_EQ(records[0]->iScore, c.score);
  EXPECT_EQ(records[0]->iStageM, c.save_m);
  // The record holds a resolved index, not the -1 passed in: the boss section of main stage 0,
  // with 4 sections, becomes 3, and that of stage 1, with 5, becomes 4.
  EXPECT_EQ(records[0]->iStageS, c.record_s);
  EXPECT_EQ(eng::Store::Default().GetInt("point"), 12);  // the points are stored either way

  auto queued = Om().Get_StrManager()->Get_StrList();
  // The furthest stage compares the main stage before the section. In best_score_only the run in
  // 0, 1 leaves 1, 3 as it was, while new_main_stage replaces 0, 3 with 1, 0 although its section
  // number is lower.
  EXPECT_EQ(eng::Store::Default().GetInt("stage_m"), c.after_m);
  EXPECT_EQ(eng::Store::Default().GetInt("stage_s"), c.after_s);
  if (c.record) {
    ASSERT_EQ(queued.size(), 1u);
    // The queued log is also in the store under str1, word for word, so the queue in memory and
    // its stored copy must change together.
    EXPECT_EQ(eng::Store::Default().GetString("str1"), queued[0]);
    vqJsonPtr log = vqJsonObject::Create(std::string_view(queued[0]), 0, false);
    // The default -9 is no expected value in the table. With a default of 0, a log that lacked the
    // field would pass the cases of main stage 0.
    EXPECT_EQ(log->Get_Integer("stage_m", -9), c.save_m);
    EXPECT_EQ(log->Get_Integer("stage_s", -9), c.record_s);
    EXPECT_EQ(Data().Get_ShowPath(), 1);
    // A run can count as a record for its section alone, and then the old best score must survive:
    // new_section keeps 500 against 40, while best_score_only raises 30 to 40.
    EXPECT_EQ(eng::Store::Default().GetInt("max_score"), std::max(c.max_score, c.score));
  } else {
    // Without a record nothing is queued or stored for sending, and the path flag stays 0; the
    // points checked above are still saved.
    EXPECT_TRUE(queued.empty());
    EXPECT_EQ(eng::Store::Default().GetString("str1"), "");
    EXPECT_EQ(Data().Get_ShowPath(), 0);
    EXPECT_EQ(eng::Store::Default().GetInt("max_score"), c.max_score);
  }
}

// Built-in stage table: main stage 0 has 4 sections, the others 5.
INSTANTIATE_TEST_SUITE_P(
    Flow, SaveStage,
    testing::Values(
        // Death in the boss section of main stage 1: section NumStageS - 1 = 4.
        SaveCase{"boss_section_of_stage_1", 500, 1, 2, 1, -1, 40, 1, -1, true, 4, 1, 4},
        SaveCase{"boss_section_of_stage_0", 500, 0, 1, 0, -1, 40, 0, -1, true, 3, 0, 3},
        // Neither a better score nor a new section: only the points.
        SaveCase{"no_record", 500, 0, 2, 0, 1, 40, 0, 1, false, 1, 0, 2},
        SaveCase{"same_section", 500, 0, 2, 0, 2, 40, 0, 2, false, 2, 0, 2},
        // A better score in an old section: logged, the furthest stage stays.
        SaveCase{"best_score_only", 30, 1, 3, 0, 1, 40, 0, 1, true, 1, 1, 3},
        SaveCase{"new_section", 500, 0, 1, 0, 2, 40, 0, 2, true, 2, 0, 2},
        SaveCase{"new_main_stage", 500, 0, 3, 1, 0, 40, 1, 0, true, 0, 1, 0},
        // The last boss beaten: main stage NumStage, section 0.
        SaveCase{"game_completed", 500, 3, 2, 3, -1, 40, 4, 0, true, 0, 4, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The log is compared as one whole string, so a changed field order, an added space or a number
// written as text fails here, as does a digest made from any other text.
TEST_F(FlowTest, PlayLogHasItsFieldsInOrderAndTheCheckDigestWithTheConfiguredPrefix) {
  Account(4321);
  Start();
  ASSERT_EQ(Cm().Get_UID(), 4321);
  Om().Get_MapManager()->Load_Map(1, 2);
  Data().Add_Point(57);
  Data().Add_Score(1203);
  // The check text puts commas after the uid and after the score, but none between point and score
  // or between stage and section: 57 and 1203 run together as 571203, and 1 and 2 as 12.
  std::string check = ztConfig::Get().check_prefix + "4321,571203,12";
  EXPECT_EQ(ztConfig::Get().check_prefix.size(), 11u);
  EXPECT_EQ(Cm().Check_Text(4321, 57, 1203, 1, 2), check);
  EXPECT_EQ(
      Cm().Make_PlayLog(1, 2),
      R"({"type":"log_play","uid":4321,"point":57,"score":1203,"stage_m":1,"stage_s":2,"m":")" +
          eng::Md5Hex(check) + R"("})");
  // The prefix is a build setting.
  ASSERT_EQ(ztConfig::Get().Set("check_prefix", "abcdefghijk"), "");
  // Check_Text reads the prefix from the configuration at the time of the call, so the new value
  // shows without another Start.
  EXPECT_EQ(Cm().Check_Text(4321, 57, 1203, 1, 2), "abcdefghijk4321,571203,12");
}

// A number of attempts to continue within one run, and how many of them must bring the pig back.
struct ContinueCase {
  const char* name;
  bool editor;
  int calls;
  int revivals;
};

void PrintTo(const ContinueCase& c, std::ostream* os) {
  *os << c.name;
}

class ContinueOnce : public FlowTest, public testing::WithParamInterface<ContinueCase> {};

// Each round makes sure the pig is dead, asks for a continue and counts a revival if it lives
// again. In second_refused the first round revives it, the second kills it again and is refused,
// and the third finds it still dead and is refused too: 1 revival from 3 calls.
TEST_P(ContinueOnce, OneContinuePerRunUnlessTheEditorSwitchIsOn) {
  const ContinueCase& c = GetParam();
  Start();
  Om().Get_Profile()->Set_Editor(c.editor);
  int revivals = 0;
  for (int i = 0; i < c.calls; i++) {
    while (!player_->Is_Dead()) player_->Sub_Heart();
    Cm().Continue();
    if (!player_->Is_Dead()) revivals++;
  }
  EXPECT_EQ(revivals, c.revivals);
  // The continue is marked as used with the editor switch on as well; the switch lifts the limit
  // without keeping the mark from being set.
  EXPECT_TRUE(Cm().Get_Continue());
  int sound8 = 0;
  for (auto& s : Events("sound")) sound8 += s["index"] == 8;
  EXPECT_EQ(sound8, c.revivals);
  // Two banner events belong to each revival and a refused call adds none: 3 revivals give 6, and
  // 3 calls with 1 revival give 2.
  EXPECT_EQ(Events("banner").size(), 2u * static_cast<size_t>(c.revivals));
  // A new run gives the continue back.
  Cm().Reset();
  EXPECT_FALSE(Cm().Get_Continue());
  EXPECT_EQ(Data().Get_Score(), 0);
}

INSTANTIATE_TEST_SUITE_P(Flow, ContinueOnce,
                         testing::Values(ContinueCase{"once", false, 1, 1},
                                         ContinueCase{"second_refused", false, 3, 1},
                                         ContinueCase{"editor_lifts_the_limit", true, 3, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FlowTest, ContinueWithoutAPigDoesNothing) {
  Start();
  player_->GetObject()->GetScene()->Destroy(player_->GetObject());
  // The frame lets the destruction take effect before Create searches the scene again; otherwise
  // the search could still meet the old pig.
  Frames(1);
  Om().Get_CharManager()->Create();  // finds no pig now
  Cm().Continue();
  // The call must return before it marks the continue as used, so a missing pig does not cost the
  // run its continue.
  EXPECT_FALSE(Cm().Get_Continue());
}

// The state in which the two continues are offered: whether one was used, where the pig stands,
// whether an ad is loaded, and the points against the price of the main stage. The last two fields
// are the expected answers for the ad and for the points.
struct OfferCase {
  const char* name;
  bool used;
  float x;
  bool ad_ready;
  int points;
  int stage_m;
  bool ads, point;
};

void PrintTo(const OfferCase& c, std::ostream* os) {
  *os << c.name;
}

class ContinueOffers : public FlowTest, public testing::WithParamInterface<OfferCase> {};

TEST_P(ContinueOffers, CheckAdsContAndCheckPointCont) {
  const OfferCase& c = GetParam();
  Start();
  // iAdsType 0 of the built-in settings prefers ad SDK B, which is never ready here;
  // the fallback is ad SDK A.
  ads_.a->loaded = c.ad_ready;
  Om().Get_MapManager()->Load_Map(c.stage_m, 0);
  player_->GetObject()->SetLocalPosition({c.x, 0.5f});
  Data().Add_Point(c.points);
  if (c.used) {
    while (!player_->Is_Dead()) player_->Sub_Heart();
    Cm().Continue();
  }
  // A used continue or a pig left of -4.5 closes both offers, whatever the points: -4.5 itself
  // still passes and -4.51 does not. Otherwise each has its own condition. 9 points in stage 1 are
  // one short of 10, yet the ad is offered; main stage 9 has no price, so 500 points buy nothing.
  EXPECT_EQ(Cm().Check_AdsCont(), c.ads);
  EXPECT_EQ(Cm().Check_PointCont(), c.point);
}

// Price of a points continue in the built-in table: 5 in main stage 0, 10 in stage 1.
INSTANTIATE_TEST_SUITE_P(
    Flow, ContinueOffers,
    testing::Values(OfferCase{"both", false, -0.6f, true, 5, 0, true, true},
                    OfferCase{"too_few_points", false, -0.6f, true, 9, 1, true, false},
                    OfferCase{"enough_in_stage_1", false, -0.6f, false, 10, 1, false, true},
                    OfferCase{"no_ad_loaded", false, -0.6f, false, 0, 0, false, false},
                    OfferCase{"at_minus_4_5", false, -4.5f, true, 5, 0, true, true},
                    OfferCase{"pushed_off_left", false, -4.51f, true, 50, 0, false, false},
                    OfferCase{"far_off_left", false, -7.0f, true, 50, 0, false, false},
                    OfferCase{"continue_used", true, -0.6f, true, 50, 0, false, false},
                    OfferCase{"no_stage_data", false, -0.6f, true, 500, 9, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A bonus given as a pointer to the manager's method, so that one test body can call all three.
struct BonusCase {
  const char* name;
  void (ztCharManager::*op)();
  int lo, hi;  // points added, inclusive range
};

void PrintTo(const BonusCase& c, std::ostream* os) {
  *os << c.name;
}

class Bonus : public FlowTest, public testing::WithParamInterface<BonusCase> {};

// Each round reads the points, grants the bonus and looks on both sides of the delay: nothing yet
// at 280 ms, everything by 340 ms. The next round starts after the points have arrived, so two
// bonuses never overlap in one difference.
TEST_P(Bonus, PointsArriveThreeHundredMillisecondsLater) {
  const BonusCase& c = GetParam();
  Start();
  // The boss bonus is taken from the stage table, so main stage 1 has to be loaded for the
  // expected 30.
  Om().Get_MapManager()->Load_Map(1, 0);
  std::set<int> seen;
  for (int round = 0; round < 20; round++) {
    int before = Data().Get_Point();
    (Cm().*c.op)();
    RunMs(280);
    EXPECT_EQ(Data().Get_Point(), before) << "before 300 ms";
    RunMs(60);
    int added = Data().Get_Point() - before;
    EXPECT_GE(added, c.lo);
    EXPECT_LE(added, c.hi);
    seen.insert(added);
  }
  // For the ad bonus 5 - 4 + 1 = 2 amounts must appear. If both are equally likely, 20 rounds miss
  // one of them about once in 500,000 runs. The fixed bonuses need exactly 1 amount.
  EXPECT_EQ(static_cast<int>(seen.size()), c.hi - c.lo + 1);  // every amount comes up
}

// Built-in settings: min_a 4, max_a 6 (upper bound excluded), sh_p 3, stage 1 b_point 30.
INSTANTIATE_TEST_SUITE_P(Flow, Bonus,
                         testing::Values(BonusCase{"ads", &ztCharManager::Add_AdsPoint, 4, 5},
                                         BonusCase{"share", &ztCharManager::Add_SharePoint, 3, 3},
                                         BonusCase{"boss", &ztCharManager::Add_BossPoint, 30, 30}),
                         [](const auto& info) { return std::string(info.param.name); });

// Adds the two score bar objects that the effects act on. Their names matter, since the test hands
// the manager no pointer to them.
class ScoreBarEffects : public FlowTest {
 protected:
  void Populate(eng::Scene& scene) override {
    eng::Object* coin = scene.NewObject("PN_01009");
    coin->Add<eng::SpriteWidget>();
    // One clip that scales the coin from 0 to 1 in 0.7 s; its name must match the one the test
    // asks IsPlaying for.
    json clips = {{"Clips",
                   {{{"name", "coin_add_effect"},
                     {"length", 0.7},
                     {"tracks", {{{"property", "scale"}, {"keys", {{0, 0, 0}, {0.7, 1, 1}}}}}}}}}};
    auto* anim = coin->Add<eng::Animation>();
    eng::JsonFieldSetter set(clips);
    anim->Describe(set);
    anim_ = anim;
    eng::Object* label = scene.NewObject("LA_01003");
    label_ = label->Add<eng::Label>();
    fade_ = label->Add<eng::TweenAlpha>();
  }
  // The scene's objects own these components; the fixture just keeps the pointers from Populate
  // for the test to look at.
  eng::Animation* anim_ = nullptr;
  eng::Label* label_ = nullptr;
  eng::TweenAlpha* fade_ = nullptr;
};

TEST_F(ScoreBarEffects, ABonusPlaysTheCoinEffectAndPlayStartReplaysTheSectionCaption) {
  Start();
  EXPECT_FALSE(anim_->IsPlaying("coin_add_effect"));
  Cm().Add_SharePoint();
  // The effect starts within the call, without waiting the 300 ms that the points take.
  EXPECT_TRUE(anim_->IsPlaying("coin_add_effect"));
  // The caption's fade, finished and disabled, runs again from its beginning.
  fade_->Sample(1);
  // Both the fade and the label are switched off, so the checks below prove that the broadcast
  // enables each of them.
  fade_->SetEnabled(false);
  label_->SetEnabled(false);
  engine_->GetScene().Broadcast("On_PigStart");
  EXPECT_TRUE(fade_->Enabled());
  EXPECT_TRUE(label_->Enabled());
  EXPECT_TRUE(fade_->Playing());
  EXPECT_TRUE(fade_->Forward());
  // No frame runs between the broadcast and this check, so the factor is still exactly at the
  // start.
  EXPECT_EQ(fade_->Factor(), 0);
}

// The two halves of the boss bonus are independent: the hearts go from 2 to 3 within the call,
// even for a stage without data, while the points would come later.
TEST_F(FlowTest, BossBonusFillsTheHeartsAtOnceAndWithoutStageDataAddsNothing) {
  Start();
  Om().Get_MapManager()->Load_Map(9, -1);  // no stage data
  player_->Sub_Heart();
  ASSERT_EQ(Data().Get_Heart(), 2);
  int before = Data().Get_Point();
  Cm().Add_BossPoint();
  EXPECT_EQ(Data().Get_Heart(), 3);
  // 500 ms is well past the 300 ms delay, so a late bonus would have shown by now.
  RunMs(500);
  EXPECT_EQ(Data().Get_Point(), before);
}

// The stored hearts and granted flag, the size of the group, and both values expected after two
// calls.
struct ClumpCase {
  const char* name;
  int max_heart;  // stored
  int fb_clump;   // stored
  int group;      // invited friends
  int after;      // maximum hearts after two calls
  int flag;
};

void PrintTo(const ClumpCase& c, std::ostream* os) {
  *os << c.name;
}

class GroupBonus : public FlowTest, public testing::WithParamInterface<ClumpCase> {};

// The bonus needs a group of at least 35, no earlier grant and room below the limit. 35 friends
// raise 3 hearts to 4 and set the flag, so the second call adds nothing; 34 leave both as they
// were. A stored 6 is neither raised nor cut back, and its flag stays 0.
TEST_P(GroupBonus, OnceAndNeverAboveFiveHearts) {
  const ClumpCase& c = GetParam();
  Stored("max_heart", c.max_heart);
  Stored("fb_clump", c.fb_clump);
  Start();
  // The ids differ, so the group really counts c.group friends.
  for (int i = 0; i < c.group; i++) Om().Get_FriendManager()->Add_Clump("fb" + std::to_string(i));
  Cm().FB_Clump();
  Cm().FB_Clump();
  EXPECT_EQ(Data().Get_MaxHeart(), c.after);
  EXPECT_EQ(eng::Store::Default().GetInt("fb_clump"), c.flag);
  // The stored maximum is checked just for a fresh grant, the case in which this call has to write
  // it.
  if (c.flag && !c.fb_clump) {
    EXPECT_EQ(eng::Store::Default().GetInt("max_heart"), c.after);
  }
}

// Built-in settings: num_c 35, max_heart 4.
INSTANTIATE_TEST_SUITE_P(Flow, GroupBonus,
                         testing::Values(ClumpCase{"granted_once", 3, 0, 35, 4, 1},
                                         ClumpCase{"group_too_small", 3, 0, 34, 3, 0},
                                         ClumpCase{"already_granted", 3, 1, 40, 3, 1},
                                         ClumpCase{"above_five_hearts", 6, 0, 40, 6, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FlowTest, LoadMapFillsTheHeartsAndReadiesThePigHalfASecondLater) {
  Start();
  // A heart is taken first, since with full hearts the refill could not be seen.
  player_->Sub_Heart();
  Data().Add_Score(9);
  Cm().Load_Map(0, 2);
  EXPECT_EQ(Data().Get_Heart(), Data().Get_MaxHeart());
  EXPECT_EQ(Data().Get_Score(), 9);  // a chosen section goes on with the run's score
  EXPECT_EQ(Om().Get_MapManager()->Get_StageS(), 2);
  // Searches the whole trace since the start, so the first check below also shows that Start
  // itself sent no On_PigReady.
  auto ready = [&] {
    for (auto& b : Events("broadcast"))
      if (b["message"] == "On_PigReady") return true;
    return false;
  };
  RunMs(480);
  EXPECT_FALSE(ready());
  // 480 ms and then 540 ms enclose the half second, with room for the length of a tick.
  RunMs(60);
  EXPECT_TRUE(ready());
}

// The mode handed to Start, 1 for the normal game and 0 for direct play, and whether the screen
// must come up.
struct MenuCase {
  int mode;
  bool shown;
};

class DisplayMenu : public FlowTest, public testing::WithParamInterface<MenuCase> {};

// The form is looked at 80 ms and 140 ms after the call, on both sides of the delay. In direct
// play it must still be inactive at the second look.
TEST_P(DisplayMenu, GameOverScreenComesAHundredMillisecondsLaterInTheNormalGameOnly) {
  Start(GetParam().mode);
  Cm().Display_Menu();
  RunMs(80);
  EXPECT_FALSE(Om().Get_GUIManager()->Get_Form(Common::ZT_FORM_DEAD)->Get_Active());
  RunMs(60);
  EXPECT_EQ(Om().Get_GUIManager()->Get_Form(Common::ZT_FORM_DEAD)->Get_Active(), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Flow, DisplayMenu, testing::Values(MenuCase{1, true}, MenuCase{0, false}));

// Nothing here calls Save_Stage: losing the last heart must save the run by itself, and once, with
// the section taken from the loaded map.
TEST_F(FlowTest, PigDeathSavesTheCurrentSection) {
  Start();
  Om().Get_MapManager()->Load_Map(0, 3);
  Data().Add_Score(12);
  while (!player_->Is_Dead()) player_->Sub_Heart();
  auto records = Om().Get_RecordManager()->Get_RecordList();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]->iStageS, 3);
  EXPECT_EQ(eng::Store::Default().GetInt("stage_s"), 3);
}

}  // namespace
