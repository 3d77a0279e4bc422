// The screen manager over the game's own panels: the sixteen forms and their panels,
// Display, the second Create, click routing and action codes.
#include "screens/gui_manager.h"
#include "engine/core/scene.h"
#include "engine/loop/engine.h"
#include "engine/scene/loader.h"
#include "frame/common.h"
#include "screens/form_base.h"
#include "screens_fixture.h"

namespace {

// Runs the screen manager inside the test process and checks which forms it holds, which of them
// show and which clicks they take. Start_Game comes first in each test, before Gui() or Form() is
// used. This array is the expected order of the form list and also the set of ids to loop over.
// Clicks are sent in two ways: by id straight into On_ButtonClick, and by button name through the
// entry behaviour, which adds the click sound.
const int kFormOrder[] = {200, 1400,  10600, 1500, 100,  10200, 10100, 1200,
                          0,   10500, 11000, 1100, 1000, 1300,  10400, 10300};

TEST_F(ScreensTest, SixteenFormsInOrderEachBoundToItsPanel) {
  Start_Game();
  const auto& list = Gui().Get_FormList();
  ASSERT_EQ(list.size(), 16u);
  for (size_t i = 0; i < list.size(); i++) {
    SCOPED_TRACE(kFormOrder[i]);
    EXPECT_EQ(list[i]->Get_FormID(), kFormOrder[i]);
    ASSERT_NE(list[i]->Get_FormObject(), nullptr);
    EXPECT_EQ(list[i]->Get_FormObject()->Name(), ztIFormBase::Widget_Name("IT_", kFormOrder[i]));
    // Lookup by id has to return the very object in the list, not another form with the same id.
    EXPECT_EQ(Gui().Get_Form(kFormOrder[i]), list[i]);
  }
  EXPECT_EQ(log_.Count(eng::LogLevel::Error, "find in resources"), 0);  // every widget is there
}

TEST_F(ScreensTest, StartShowsTheTitleAndHidesTheScoreBar) {
  Start_Game();
  EXPECT_TRUE(Form(Common::ZT_FORM_MENU).Get_FormObject()->ActiveSelf());
  EXPECT_FALSE(Form(Common::ZT_FORM_SCORE).Get_FormObject()->ActiveSelf());
  // Get_Active also weighs position, scale and alpha, so it is asked only after the opening tweens
  // have had time to run.
  Frames(30);
  EXPECT_TRUE(Form(Common::ZT_FORM_MENU).Get_Active());
  EXPECT_FALSE(Form(Common::ZT_FORM_SCORE).Get_Active());
  for (int id : kFormOrder)
    if (id != Common::ZT_FORM_MENU) {
      EXPECT_FALSE(Form(id).Get_Active()) << id;
    }
}

TEST_F(ScreensTest, DirectPlayLeavesThePanelsAlone) {
  // Starting straight in play shows no title and sends no display event.
  Start_Game(0);
  EXPECT_FALSE(Form(Common::ZT_FORM_MENU).Get_FormObject()->ActiveSelf());
  EXPECT_EQ(Events("display").size(), 0u);
}

TEST_F(ScreensTest, DisplayOfAnUnknownIdDoesNothing) {
  Start_Game();
  log_.Clear();
  EXPECT_EQ(Gui().Get_Form(12345), nullptr);
  Gui().Display(12345, true, true);
  Frames(2);
  EXPECT_EQ(log_.Count(eng::LogLevel::Error), 0);
}

TEST_F(ScreensTest, SecondCreateKeepsTheForms) {
  Start_Game();
  ztIFormBase* title = Gui().Get_Form(0);
  Gui().Create();
  EXPECT_EQ(Gui().Get_FormList().size(), 16u);
  // A rebuilt list would have 16 forms too; only the unchanged pointer proves that they were kept.
  EXPECT_EQ(Gui().Get_Form(0), title);
  // A second entry behaviour makes every manager's Create run again.
  auto r = eng::LoadSceneText(
      R"({"version":1,"objects":[{"name":"Main2","components":[{"type":"ztMain"}]}]})",
      engine_->GetScene(), "second.json");
  ASSERT_TRUE(r.Ok());
  Frames(1);
  EXPECT_EQ(Gui().Get_FormList().size(), 16u);
  EXPECT_EQ(Gui().Get_Form(0), title);
}

TEST_F(ScreensTest, ClicksGoByIdentifierEvenToHiddenForms) {
  Start_Game();
  struct Case {
    int id;
    bool taken;
  };
  const Case cases[] = {{0, false},    {1102, true},   {1200, true},  {1302, true},   {1401, true},
                        {10601, true}, {10105, true},  {1001, true},  {5, true},      {6, false},
                        {1100, false}, {10106, false}, {202, false},  {99999, false}, {200, true},
                        {100, true},   {1500, true},   {10501, true}, {10502, true}};
  for (const Case& c : cases) {
    // Fresh for each case, so that one handler's true can't carry over. It stays false even for
    // taken clicks.
    bool sound = false;
    EXPECT_EQ(Gui().On_ButtonClick(nullptr, c.id, sound), c.taken) << c.id;
    EXPECT_FALSE(sound) << c.id;
  }
  EXPECT_FALSE(Form(Common::ZT_FORM_READY).Get_FormObject()->ActiveSelf());
  EXPECT_GE(Count("broadcast", "message", "On_PigStart"), 1);  // the hidden ready screen took 1102
}

TEST_F(ScreensTest, TakenClicksPlayTheClickSoundThroughTheEntryBehaviour) {
  Start_Game();
  Click("BU_00005");  // friend call over the title
  EXPECT_EQ(Count("sound", "index", 1), 1);
  EXPECT_TRUE(Form(Common::ZT_FORM_MENU).Get_FormObject()->ActiveSelf());
  EXPECT_TRUE(Form(Common::ZT_FORM_CALL).Get_FormObject()->ActiveSelf());
}

TEST_F(ScreensTest, ActionCodesReachEveryFormAndUnknownOnesChangeNothing) {
  Start_Game();
  Gui().On_Action(7, 0, nullptr);
  Gui().On_Action(Common::ZTA_RF_PUSH, 0, nullptr);  // no game runs: the score bar is hidden
  // Neither code may pause the game, so time still runs at its normal scale.
  EXPECT_DOUBLE_EQ(engine_->TimeScale(), 1);
  EXPECT_FALSE(Form(Common::ZT_FORM_PUSH).Get_FormObject()->ActiveSelf());
  // False means that no form handled the call.
  EXPECT_FALSE(Gui().On_Escape());
  EXPECT_FALSE(Gui().On_TweenPlay(0, nullptr));
}

}  // namespace
