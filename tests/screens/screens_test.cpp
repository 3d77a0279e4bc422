// Every button of the title, ready, pause, warning, boss-beaten, ending, score bar and
// game-over screens, over the game's own panels.
#include "data/char_data.h"
#include "engine/anim/animation.h"
#include "engine/core/scene.h"
#include "engine/input/input.h"
#include "engine/loop/engine.h"
#include "engine/store/store.h"
#include "engine/ui/tween.h"
#include "engine/ui/widget.h"
#include "frame/common.h"
#include "game/char_manager.h"
#include "game/map_manager.h"
#include "game/player.h"
#include "screens/form_base.h"
#include "screens/form_score.h"
#include "screens/gui_manager.h"
#include "screens_fixture.h"

namespace {

// Base of the tests here: each calls Begin first, because pig_ is null and the widgets cannot be
// found until the scene is loaded.
class GameScreens : public ScreensTest {
 protected:
  // Pass false to keep the events of the start itself, for tests that check what the title did
  // while it came up; otherwise counts begin at zero after the load.
  void Begin(bool clear_events = true) {
    Start_Game();
    pig_ = Obj("Player")->Get<ztPlayer>();
    if (clear_events) events_.clear();
  }
  ztCharData& Data() { return *Om().Get_CharManager()->Get_PData(); }
  eng::Label* Label(const std::string& name) { return Obj(name)->Get<eng::Label>(); }
  eng::Button* Button(const std::string& name) { return Obj(name)->Get<eng::Button>(); }
  // Asks the form, so the tests run some frames first when a screen was opened with a tween. On
  // reads the object's own flag and is used where a panel must vanish at once.
  bool Shown(int form) { return Form(form).Get_Active(); }
  bool On(const std::string& name) { return Obj(name)->ActiveSelf(); }
  // The run as the title's start button begins it, then the ready screen up.
  void Start_Run() {
    Click("BU_00001");
    // Leaves room for the On_PigReady broadcast that the start button delays by several hundred
    // milliseconds; without the wait it would come with the ready screen already up.
    Wait_Ms(600);
    Gui().Display(Common::ZT_FORM_READY, true, true);
    Frames(20);
  }
  ztPlayer* pig_ = nullptr;
};

TEST_F(GameScreens, TitleShowsTheVersionAndTheUserNumberOnceTheAccountIsMade) {
  // The account request alone is answered, 300 ms late, so the title is first seen without a
  // number. Other requests get a 404, which leaves Start with the built-in settings document.
  server_.SetHandler([](const tt::HttpRequestSeen& r) {
    if (r.target.find("character/create") != std::string::npos)
      return tt::HttpReply{200, R"({"uid":42})", std::chrono::milliseconds(300)};
    return tt::HttpReply{404, ""};
  });
  // The start-up events are kept, because an empty social list after a clear would prove nothing.
  Begin(false);
  EXPECT_EQ(Label("LA_00002")->Text, "0.7.3");
  EXPECT_EQ(Label("LA_00003")->Text, "");
  EXPECT_EQ(Label("LA_00004")->Text, "");
  EXPECT_FALSE(On("TE_00001"));  // no social id: no picture, social manager untouched
  EXPECT_EQ(Events("social").size(), 0u);
  ASSERT_TRUE(PumpUntil([this] { return Label("LA_00004")->Text == "42"; }));
  EXPECT_EQ(Label("LA_00003")->Text, "");  // until the next start
}

TEST_F(GameScreens, TitleShowsAStoredUserNumberAndTheSocialPicture) {
  // The store is filled before Begin, as the labels are checked just as the start left them.
  eng::Store::Default().SetString("devicekey", "key");
  eng::Store::Default().SetInt("uid", 77);
  eng::Store::Default().SetString("fb", "1234");
  Begin(false);
  EXPECT_EQ(Label("LA_00003")->Text, "UID :");
  EXPECT_EQ(Label("LA_00004")->Text, "77");
  EXPECT_TRUE(On("TE_00001"));
  EXPECT_EQ(Count("social", "op", "Init"), 1);
  EXPECT_EQ(Count("social", "op", "Add_IconList"), 1);
  Gui().On_Action(Common::ZTA_RF_FACEBOOK, 0, nullptr);
  // Nothing was cleared in between, so 2 is one Init from the start and one from this action.
  EXPECT_EQ(Count("social", "op", "Init"), 2);
}

TEST_F(GameScreens, StartButtonBeginsARun) {
  Begin();
  // Heart 1 and score 30 make the run look used, so the checks for a full heart and a zero score
  // depend on the click resetting both.
  Data().Set_Heart(1);
  Data().Add_Score(30);
  Click("BU_00001");
  EXPECT_FALSE(On("IT_00000"));
  EXPECT_EQ(Count("skin", "op", "Load_Skin"), 1);
  EXPECT_EQ(Count("load_map", "stage_m", 0), 1);
  EXPECT_EQ(Om().Get_MapManager()->Get_StageS(), 0);
  EXPECT_EQ(Data().Get_Score(), 0);
  EXPECT_FALSE(Om().Get_CharManager()->Get_Continue());
  EXPECT_EQ(Data().Get_Heart(), Data().Get_MaxHeart());
  EXPECT_TRUE(Shown(Common::ZT_FORM_SCORE));
  EXPECT_EQ(Label("LA_01003")->Text, "1 - 1");
  // Each wait overshoots its number by more than 20 ms, so in frames of 20 ms the two checks come
  // about 440 and 680 ms after the click, and the broadcast has to fall between them.
  Wait_Ms(400);
  EXPECT_EQ(Count("broadcast", "message", "On_PigReady"), 0);
  Wait_Ms(200);
  EXPECT_EQ(Count("broadcast", "message", "On_PigReady"), 1);
}

TEST_F(GameScreens, MenuButtonsOpenTheirScreensWhichLeadBack) {
  struct Case {
    const char* button;
    int form;
    // Whether the title's object stays active behind the opened screen; of these four, the call
    // form is the one that leaves it on.
    bool title_stays;
    const char* back;
  };
  const Case cases[] = {{"BU_00002", Common::ZT_FORM_MAP, false, "BU_00200"},
                        {"BU_00003", Common::ZT_FORM_SKIN, false, "BU_00100"},
                        {"BU_00004", Common::ZT_FORM_RANK, false, "BU_01500"},
                        {"BU_00005", Common::ZT_FORM_CALL, true, "BU_10501"}};
  Begin();
  Frames(30);
  // Every round has to end on the menu, since the next one clicks a title button.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    Click(c.button);
    Frames(25);
    EXPECT_TRUE(Shown(c.form));
    EXPECT_EQ(On("IT_00000"), c.title_stays);
    Click(c.back);
    // No frame runs between the click and this check, so the back button must hide its panel at
    // once; the title then gets 25 frames to return.
    EXPECT_FALSE(On(ztIFormBase::Widget_Name("IT_", c.form)));
    Frames(25);
    EXPECT_TRUE(Shown(Common::ZT_FORM_MENU));
  }
}

TEST_F(GameScreens, ReadyTapStartsPlayAndTheButtonTakesItselfAway) {
  Begin();
  Start_Run();
  EXPECT_TRUE(Shown(Common::ZT_FORM_READY));
  Click("BU_01102");
  // Events have been gathered since Begin, so a count of 1 also shows that Start_Run sends no
  // On_PigStart of its own.
  EXPECT_EQ(Count("broadcast", "message", "On_PigStart"), 1);
  EXPECT_FALSE(On("BU_01102"));
  EXPECT_TRUE(On("IT_01100"));  // the panel stays; nothing on it shows
  Gui().Display(Common::ZT_FORM_READY, true, true);
  EXPECT_TRUE(On("BU_01102"));  // shown again: the tap is back
}

TEST_F(GameScreens, PauseAndResumeSetTheTimeScale) {
  Begin();
  Start_Run();
  Click("BU_01102");
  // From here on the banner counts belong to the pause alone.
  events_.clear();
  Click("BU_01001");
  EXPECT_DOUBLE_EQ(engine_->TimeScale(), 0);
  EXPECT_TRUE(Shown(Common::ZT_FORM_PUSH));
  EXPECT_EQ(Count("banner", "op", "destroy"), 1);
  EXPECT_EQ(Count("banner", "op", "request"), 1);
  Gui().On_Action(Common::ZTA_RF_PUSH, 0, nullptr);  // a second pause: again
  EXPECT_EQ(Count("banner", "op", "request"), 2);
  // Frames still run at time scale 0, and the resume button has to take a click in that state.
  Frames(5);
  Click("BU_01200");
  EXPECT_DOUBLE_EQ(engine_->TimeScale(), 1);
  EXPECT_FALSE(On("IT_01200"));
  bool sound = false;  // resume when not paused still sets 1
  engine_->SetTimeScale(0.5);
  // Called directly with the number in the name BU_01200, because the pause panel is already off.
  Gui().On_ButtonClick(nullptr, 1200, sound);
  EXPECT_DOUBLE_EQ(engine_->TimeScale(), 1);
}

TEST_F(GameScreens, EscapeIsThePauseButton) {
  Begin();
  // Press and release get a frame each, so the key is up again before the next call and counts as
  // a new press.
  auto escape = [this] {
    eng::Input::Of(*engine_).Feed(eng::InputEvent::Key(eng::keys::kEscape, true));
    Frames(1);
    eng::Input::Of(*engine_).Feed(eng::InputEvent::Key(eng::keys::kEscape, false));
    Frames(1);
  };
  escape();  // title: nothing
  EXPECT_DOUBLE_EQ(engine_->TimeScale(), 1);
  Start_Run();
  Click("BU_01102");
  escape();
  EXPECT_DOUBLE_EQ(engine_->TimeScale(), 0);
  EXPECT_TRUE(Shown(Common::ZT_FORM_PUSH));
  EXPECT_EQ(Count("sound", "index", 1), 2);  // the two clicks, not the key
}

TEST_F(GameScreens, FocusLossPausesOnlyDuringLivePlay) {
  Begin();
  engine_->SetFocus(false);  // title: nothing
  engine_->SetFocus(true);
  EXPECT_DOUBLE_EQ(engine_->TimeScale(), 1);
  EXPECT_FALSE(On("IT_01200"));
  Start_Run();
  Click("BU_01102");
  Data().Set_Heart(1);
  pig_->Sub_Heart();  // the last heart: game over, nothing
  ASSERT_TRUE(pig_->Is_Dead());
  engine_->SetFocus(false);
  engine_->SetFocus(true);
  EXPECT_DOUBLE_EQ(engine_->TimeScale(), 1);
  EXPECT_FALSE(On("IT_01200"));
  // The pig is alive again, and that is the difference from the focus loss ignored just before:
  // this one pauses.
  pig_->Continue();
  engine_->SetFocus(false);
  EXPECT_DOUBLE_EQ(engine_->TimeScale(), 0);
  EXPECT_TRUE(On("IT_01200"));
}

TEST_F(GameScreens, ScoreBarShowsHeartSlotsUpToTheMaximum) {
  Begin();
  // The argument is not a number of slots, as 6 raises the maximum by one; the assert makes sure
  // of the 4 that the loop below relies on.
  Data().Add_MaxHeart(6);  // 3 -> 4
  ASSERT_EQ(Data().Get_MaxHeart(), 4);
  Gui().Display(Common::ZT_FORM_SCORE, true, false);
  for (int i = 1; i <= 6; i++)
    EXPECT_EQ(On(ztIFormBase::Widget_Name("PN_", 1000 + i)), i <= 4) << i;
  Obj("PN_01006")->SetActive(true);
  Gui().Display(Common::ZT_FORM_SCORE, true, false);
  EXPECT_TRUE(On("PN_01006"));  // above the maximum: left as it is
}

TEST_F(GameScreens, StageCaptionFadesInAndIsEmptyForTheBoss) {
  Begin();
  auto* score = Gui().Get_FormScore();
  Gui().Display(Common::ZT_FORM_SCORE, true, false);
  // Both numbers count from 0, so (0, 2) reads "1 - 3"; a second number of -1 means the boss and
  // gives an empty caption.
  score->Display_Stage(0, 2);
  Frames(1);
  // One frame of 20 ms has hardly begun the fade; the 80 frames below add 1.6 s and bring it to
  // full.
  EXPECT_LT(Label("LA_01003")->Alpha, 0.1f);
  EXPECT_EQ(Label("LA_01003")->Text, "1 - 3");
  Frames(80);
  EXPECT_FLOAT_EQ(Label("LA_01003")->Alpha, 1);
  // Switched off by hand first, so the last check shows that Display_Stage turns the label on even
  // when its text is empty.
  Obj("LA_01003")->SetActive(false);
  score->Display_Stage(2, -1);
  EXPECT_EQ(Label("LA_01003")->Text, "");
  EXPECT_TRUE(On("LA_01003"));
}

TEST_F(GameScreens, CoinEffectClipIsOnItsSprite) {
  Begin();
  auto* anim = Obj("PN_01009")->Get<eng::Animation>();
  // An assert rather than an expectation, because the next line dereferences the pointer.
  ASSERT_NE(anim, nullptr);
  EXPECT_TRUE(anim->Play("coin_add_effect"));
  Frames(60);
  EXPECT_FLOAT_EQ(Obj("PN_01009")->LocalScale().x, 0);  // back to rest, invisible
}

TEST_F(GameScreens, WarningTapStartsTheFightAndClosesASecondLater) {
  Begin();
  Gui().Display(Common::ZT_FORM_DANGER, true, true);
  Frames(20);
  EXPECT_TRUE(Shown(Common::ZT_FORM_DANGER));
  EXPECT_FLOAT_EQ(Obj("WI_01301")->LocalScale().x, 1);
  Click("BU_01302");
  EXPECT_TRUE(Obj("WI_01301")->Get<eng::Animation>()->IsPlaying("danger_disappear_ani"));
  EXPECT_EQ(Count("broadcast", "message", "On_PigStart"), 1);
  EXPECT_FALSE(On("BU_01302"));
  // The two waits bracket the one-second close: they end roughly 940 and 1120 ms after the click.
  Wait_Ms(900);
  EXPECT_TRUE(On("IT_01300"));
  Wait_Ms(150);
  EXPECT_FALSE(On("IT_01300"));
  // The next warning shows in full again.
  Gui().Display(Common::ZT_FORM_DANGER, true, true);
  Frames(30);
  EXPECT_TRUE(On("BU_01302"));
  // The first showing ended in danger_disappear_ani, so the full scale has to be restored by the
  // new display.
  EXPECT_FLOAT_EQ(Obj("WI_01301")->LocalScale().y, 1);
}

TEST_F(GameScreens, WarningClosesEvenWhenShownAgainMeanwhile) {
  Begin();
  Gui().Display(Common::ZT_FORM_DANGER, true, true);
  Click("BU_01302");
  Wait_Ms(500);
  Gui().Display(Common::ZT_FORM_DANGER, true, true);
  // The close set off by the click is not cancelled by the second display. It falls due during
  // this wait, which ends about 1.2 s after the click, and takes the reopened panel down.
  Wait_Ms(600);
  EXPECT_FALSE(On("IT_01300"));
}

TEST_F(GameScreens, BossBeatenNextGoesOnToTheNextStage) {
  Begin();
  // Section -1 is the boss of main stage 0. Next therefore leads to stage 1, section 0, whose
  // object is Stage_2 because the object names count from 1.
  Om().Get_MapManager()->Load_Map(0, -1);
  Gui().Display(Common::ZT_FORM_WIN, true, false);
  EXPECT_TRUE(Shown(Common::ZT_FORM_WIN));  // at once, no tween
  Click("BU_01401");
  EXPECT_FALSE(On("IT_01400"));
  EXPECT_EQ(Om().Get_MapManager()->Get_StageM(), 1);
  EXPECT_EQ(Om().Get_MapManager()->Get_StageS(), 0);
  EXPECT_TRUE(On("Stage_2"));
  Wait_Ms(150);
  EXPECT_EQ(Count("broadcast", "message", "On_PigReady"), 1);
}

// The ending's and the game-over screen's menu buttons take the same seven steps.
class BackToMenu : public GameScreens, public testing::WithParamInterface<const char*> {};

TEST_P(BackToMenu, EndsTheRunAndShowsTheTitle) {
  Begin();
  Start_Run();
  Data().Add_Score(12);
  int form = std::string(GetParam()) == "BU_10601" ? Common::ZT_FORM_END : Common::ZT_FORM_DEAD;
  // The third argument asks for the tween, so the game-over screen opens with one and the ending
  // without.
  Gui().Display(form, true, form == Common::ZT_FORM_DEAD);
  Frames(30);
  events_.clear();
  Click(GetParam());
  std::vector<std::string> steps;
  // Other kinds of events are skipped, so the comparison fixes the order of these four steps; the
  // remaining effects are read from the state afterwards. In the list, form 0 is the title menu
  // and 1000 the score bar.
  for (auto& e : events_) {
    std::string ev = e["ev"];
    if (ev == "music") steps.push_back("music " + std::to_string(e["index"].get<int>()));
    if (ev == "banner") steps.push_back("banner " + e["op"].get<std::string>());
    if (ev == "display")
      steps.push_back("display " + std::to_string(e["form"].get<int>()) +
                      (e["forward"].get<bool>() ? " show" : " hide"));
  }
  EXPECT_EQ(steps, (std::vector<std::string>{"music 1", "banner destroy", "display 0 show",
                                             "display 1000 hide"}));
  EXPECT_FALSE(On(ztIFormBase::Widget_Name("IT_", form)));
  EXPECT_EQ(Data().Get_Score(), 0);  // a new run
  EXPECT_FALSE(Om().Get_CharManager()->Get_Continue());
  for (const char* stage : {"Stage_1", "Stage_2", "Stage_3", "Stage_4"}) EXPECT_FALSE(On(stage));
  Frames(30);
  EXPECT_TRUE(Shown(Common::ZT_FORM_MENU));
  EXPECT_FALSE(On("IT_01000"));
}

INSTANTIATE_TEST_SUITE_P(Screens, BackToMenu, testing::Values("BU_10601", "BU_10105"));

TEST_F(GameScreens, GameOverShowsWhereTheRunEndedAndTheScoresInColour) {
  struct Case {
    int m, s;
    const char* where;
    // The points a continue costs: 5 for each main stage reached, whatever the section, so m = 2
    // gives 15.
    const char* price;
  };
  const Case cases[] = {
      {0, 0, "1-1", "5"}, {1, 2, "2-3", "10"}, {0, 3, "1-4", "5"}, {2, -1, "Boss", "15"}};
  Begin();
  // The maximum is taken at 250 and must survive Clear_Score. Scoring 96 afterwards gives the two
  // labels different numbers, so a mix-up would show.
  Data().Add_Score(250);
  Data().Set_MaxScore();
  Data().Clear_Score();
  Data().Add_Score(96);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    Om().Get_MapManager()->Load_Map(c.m, c.s);
    Gui().Display(Common::ZT_FORM_DEAD, true, true);
    EXPECT_EQ(Label("LA_10101")->Text, c.where);
    EXPECT_EQ(Label("LA_10102")->Text, "[ff4c4c]250[-]");
    EXPECT_EQ(Label("LA_10103")->Text, "[ffcc00]96[-]");
    EXPECT_EQ(Label("LA_10104")->Text, c.price);
  }
  Frames(30);
  EXPECT_TRUE(Shown(Common::ZT_FORM_DEAD));
  EXPECT_TRUE(Shown(Common::ZT_FORM_SCORE));  // the score bar stays under it
}

TEST_F(GameScreens, ContinueButtonsFollowTheGameFlowsOffer) {
  struct Case {
    int points;
    bool points_continue;
  };
  // The run is in the first main stage, where a continue costs 5 points, so 4 and 5 lie on either
  // side of the limit.
  const Case cases[] = {{4, false}, {5, true}, {40, true}};
  Begin();
  Click("BU_00001");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.points);
    // Emptying the purse first makes the following Add_Point set the exact total.
    Data().Sub_Point(Data().Get_Point());
    Data().Add_Point(c.points);
    Gui().Display(Common::ZT_FORM_DEAD, true, true);
    EXPECT_FALSE(Button("BU_10101")->IsEnabled);  // no video provider is ready
    EXPECT_EQ(Button("BU_10102")->IsEnabled, c.points_continue);
    EXPECT_TRUE(On("BU_10101"));  // disabled buttons stay, greyed
  }
}

TEST_F(GameScreens, PointsContinuePaysAndContinues200msLater) {
  Begin();
  Start_Run();
  Click("BU_01102");
  // Exactly the price in the first main stage, so paying leaves 0 both in memory and in the store.
  Data().Add_Point(5);
  Data().Set_Heart(1);
  pig_->Sub_Heart();
  Gui().Display(Common::ZT_FORM_DEAD, true, true);
  Frames(30);
  Click("BU_10102");
  EXPECT_FALSE(On("IT_10100"));  // at once
  // The waits straddle the 200 ms delay: the pig is checked about 180 and then 300 ms after the
  // click.
  Wait_Ms(150);
  EXPECT_TRUE(pig_->Is_Dead());
  Wait_Ms(80);
  EXPECT_FALSE(pig_->Is_Dead());  // revived where it died
  EXPECT_TRUE(Om().Get_CharManager()->Get_Continue());
  EXPECT_EQ(Data().Get_Point(), 0);
  EXPECT_EQ(eng::Store::Default().GetInt("point"), 0);
  // With 50 points the price is no obstacle, so BU_10102 being disabled comes from the continue
  // this run has already used.
  Data().Add_Point(50);
  Gui().Display(Common::ZT_FORM_DEAD, true, true);  // the next death of this run
  EXPECT_FALSE(Button("BU_10101")->IsEnabled);
  EXPECT_FALSE(Button("BU_10102")->IsEnabled);
}

TEST_F(GameScreens, RestartBeginsANewRunFromTheFirstSection) {
  Begin();
  // Stage, score and heart are all moved away from their starting values so that each reset shows.
  // The 9 points are the exception: a restart must leave them alone.
  Om().Get_MapManager()->Load_Map(3, 1);
  Data().Add_Point(9);
  Data().Add_Score(70);
  Data().Set_Heart(0);
  Gui().Display(Common::ZT_FORM_DEAD, true, true);
  Frames(30);
  events_.clear();
  Click("BU_10103");
  EXPECT_FALSE(On("IT_10100"));
  EXPECT_EQ(Count("skin", "op", "Load_Skin"), 1);
  EXPECT_EQ(Om().Get_MapManager()->Get_StageM(), 0);
  EXPECT_EQ(Om().Get_MapManager()->Get_StageS(), 0);
  EXPECT_TRUE(On("Stage_1"));
  EXPECT_FALSE(On("Stage_4"));
  EXPECT_EQ(Data().Get_Score(), 0);
  EXPECT_EQ(Data().Get_Point(), 9);
  EXPECT_EQ(Data().Get_Heart(), Data().Get_MaxHeart());
  Wait_Ms(600);
  EXPECT_EQ(Count("broadcast", "message", "On_PigReady"), 1);
}

TEST_F(GameScreens, ShareButtonPostsAndAReturnedPostGrantsAtTheShareScore) {
  struct Case {
    int score;
    int granted;
  };
  // These scores lie on either side of the limit from which a returned post pays its 3 points.
  const Case cases[] = {{99, 0}, {100, 1}};
  Begin();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.score);
    Data().Clear_Score();
    Data().Add_Score(c.score);
    events_.clear();
    // Showing the screen again must also enable the button that the round before left greyed.
    Gui().Display(Common::ZT_FORM_DEAD, true, true);
    EXPECT_TRUE(Button("BU_10104")->IsEnabled);
    Frames(30);
    Click("BU_10104");
    EXPECT_EQ(Count("social", "op", "FB_Post"), 1);
    // A failed post pays nothing and lets the player try again; one that went through
    // pays once and greys the button.
    Gui().On_Action(Common::ZTA_RF_FB_SHARE, 0, nullptr);
    EXPECT_TRUE(Button("BU_10104")->IsEnabled);
    // A payment may come some time after the action, so the zero is checked after a wait and not
    // straight away.
    Wait_Ms(350);
    EXPECT_EQ(Count("add_point", "points", 3), 0);
    Gui().On_Action(Common::ZTA_RF_FB_SHARE, 1, nullptr);
    // The button greys at 99 as well, where the post went through but pays nothing.
    EXPECT_FALSE(Button("BU_10104")->IsEnabled);
    Wait_Ms(350);
    EXPECT_EQ(Count("add_point", "points", 3), c.granted);
  }
}

}  // namespace
