/*
 * Tests the entry behaviour ztMain: how a button's name becomes a widget id, when a click makes a
 * sound, what a change of focus or a broadcast does, and what remains after its object is
 * destroyed. Clicks go through On_ButtonClick to the GUI manager's Click_Handler, which the tests
 * replace with their own. They load the entry and run one frame first, because the managers'
 * Create runs only in that frame.
 */
#include "engine/core/object.h"
#include "frame/common.h"
#include "frame/events.h"
#include "frame_fixture.h"
#include "screens/gui_manager.h"

namespace {

struct IdCase {
  const char* name;
  int id;
};

void PrintTo(const IdCase& c, std::ostream* os) {
  *os << c.name;
}

// FrameTest already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would add a second Test base.
class ButtonIds : public FrameTest, public testing::WithParamInterface<IdCase> {};

TEST_P(ButtonIds, NameGivesTheWidgetId) {
  Load();
  Frames(1);
  std::vector<int> seen;
  Om().Get_GUIManager()->Click_Handler = [&](eng::Object*, int id, bool&) {
    seen.push_back(id);
    return false;
  };
  ztMain::Get_Instance()->On_ButtonClick(nullptr, GetParam().name);
  EXPECT_EQ(seen, std::vector<int>{GetParam().id});
}

// Leading zeros drop out (BU_00005 gives 5), the marker may stand later in the name
// (Panel_BU_10101), and the first of two markers wins (7, not 8). Names without a usable number
// still reach the handler, with id 0.
INSTANTIATE_TEST_SUITE_P(Frame, ButtonIds,
                         testing::Values(IdCase{"BU_01102", 1102}, IdCase{"BU_00005", 5},
                                         IdCase{"Start", 0}, IdCase{"BU_", 0}, IdCase{"BU_12x", 0},
                                         IdCase{"Panel_BU_10101", 10101},
                                         IdCase{"BU_00007BU_00008", 7}));

struct SoundCase {
  const char* name;
  bool handled;
  bool handler_sets_flag;
  bool plays;
};

void PrintTo(const SoundCase& c, std::ostream* os) {
  *os << c.name;
}

class ClickSound : public FrameTest, public testing::WithParamInterface<SoundCase> {};

// The handler's return value says whether it took the click, and the flag lets it keep the sound
// from playing. Of the four combinations, only handled with the flag left false gives a sound
// event.
TEST_P(ClickSound, OnlyAHandledClickWithTheFlagLeftFalsePlaysSoundOne) {
  const SoundCase& c = GetParam();
  Load();
  Frames(1);
  Om().Get_GUIManager()->Click_Handler = [&](eng::Object*, int, bool& sound) {
    if (c.handler_sets_flag) sound = true;
    return c.handled;
  };
  ztMain::Get_Instance()->On_ButtonClick(nullptr, "BU_01102");
  auto sounds = Events("sound");
  if (c.plays) {
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0]["index"], 1);
  } else {
    EXPECT_TRUE(sounds.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Frame, ClickSound,
                         testing::Values(SoundCase{"unhandled", false, false, false},
                                         SoundCase{"handled", true, false, true},
                                         SoundCase{"handled_quiet", true, true, false},
                                         SoundCase{"unhandled_flag_set", false, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FrameTest, LosingFocusSendsThePauseActionGainingDoesNothing) {
  Load();
  Frames(1);
  engine_->SetFocus(false);
  engine_->SetFocus(true);
  auto actions = Events("action");
  // Exactly one action after both changes shows that losing focus sent it and gaining focus added
  // none.
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0]["type"], Common::ZTA_RF_PUSH);
}

TEST_F(FrameTest, BroadcastsAreTracedAndTheEntryTakesOnPigStart) {
  ztMain* entry = Load();
  Frames(1);
  // The return value tells whether the entry took the message, so false for the reset message
  // means it was left alone.
  EXPECT_TRUE(entry->OnMessage(Common::ZT_MSG_PIG_START));
  EXPECT_FALSE(entry->OnMessage(Common::ZT_MSG_RESET));
  ztBroadcast(Common::ZT_MSG_PIG_START);
  ztBroadcastToKind("ztMain", Common::ZT_MSG_STOP);
  auto b = Events("broadcast");
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0]["message"], "On_PigStart");
  EXPECT_EQ(b[1]["kind"], "ztMain");
}

TEST_F(FrameTest, EntryGoneLeavesNoInstanceButTheObjectManager) {
  ztMain* entry = Load();
  Frames(1);
  engine_->GetScene().Destroy(entry->GetObject());
  // This frame gives the engine the chance to carry out the removal before the instance is
  // checked.
  Frames(1);
  EXPECT_EQ(ztMain::Get_Instance(), nullptr);
  EXPECT_NE(ztMain::Get_ObjMgr(), nullptr);
  Om().Error_Log("no entry");  // no task to run it on: only the log line
  EXPECT_TRUE(log_.Has(eng::LogLevel::Error, "no entry"));
}

}  // namespace
