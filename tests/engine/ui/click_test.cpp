#include <gtest/gtest.h>

#include "engine/loop/engine.h"
#include "engine/ui/ui_root.h"
#include "engine/ui/widget.h"

namespace {

using eng::Object;
using eng::UiPointerEvent;

// A UI root with a panel holding two overlapping buttons and an opaque dialog.
class ClickTest : public testing::Test {
 protected:
  void SetUp() override {
    auto& scene = engine.GetScene();
    root = scene.NewObject("UI_Root");
    root->Add<eng::UIRoot>();
    panel = scene.NewObject("IT_00000", root);
    panel->Add<eng::Panel>()->Size = {480, 800};
    low = MakeButton("BU_00001", {0, 0}, 0);
    high = MakeButton("BU_00002", {20, 0}, 1);  // drawn later: on top where they overlap
    dialog = scene.NewObject("IT_01200", root);
    auto* p = dialog->Add<eng::Panel>();
    p->Size = {200, 100};
    p->Opaque = true;
    dialog->SetLocalPosition({0, -300});
    dialog->SetActive(false);
    ui = &eng::UISystem::Of(engine);
    ui->SetClickHandler([this](eng::Button&, const std::string& name) { clicks.push_back(name); });
  }

  Object* MakeButton(const char* name, eng::Vec2 pos, int depth) {
    Object* o = engine.GetScene().NewObject(name, panel);
    auto* b = o->Add<eng::Button>();
    b->Size = {100, 60};
    b->Depth = depth;
    o->SetLocalPosition(pos);
    return o;
  }

  // Screen coordinates: top-left origin; the UI origin is the screen centre.
  void Tap(float x, float y) {
    ui->Pointer({UiPointerEvent::Type::Down, {x, y}});
    ui->Pointer({UiPointerEvent::Type::Up, {x, y}});
  }

  eng::Engine engine;
  eng::UISystem* ui = nullptr;
  Object *root, *panel, *low, *high, *dialog;
  std::vector<std::string> clicks;
};

TEST_F(ClickTest, TopmostEnabledButtonTakesTheClick) {
  Tap(240 - 40, 400);  // only the low button
  Tap(240 + 10, 400);  // both: the high one is on top
  EXPECT_EQ(clicks, (std::vector<std::string>{"BU_00001", "BU_00002"}));
}

TEST_F(ClickTest, DisabledButtonTakesNoClickAndStaysVisible) {
  high->Get<eng::Button>()->IsEnabled = false;
  Tap(240 + 60, 400);  // only the disabled one is there
  EXPECT_TRUE(clicks.empty());
  EXPECT_FALSE(ui->GameTap());  // it still swallowed the press
  EXPECT_TRUE(high->ActiveInHierarchy());
  EXPECT_EQ(high->Get<eng::Button>()->StateTint(), high->Get<eng::Button>()->Disabled);
}

TEST_F(ClickTest, PressAndReleaseMustBeOnTheSameButton) {
  ui->Pointer({UiPointerEvent::Type::Down, {200, 400}});
  ui->Pointer({UiPointerEvent::Type::Up, {240, 100}});
  EXPECT_TRUE(clicks.empty());
}

TEST_F(ClickTest, TapOnNoWidgetReachesTheGame) {
  EXPECT_FALSE(ui->Pointer({UiPointerEvent::Type::Down, {240, 150}}));
  EXPECT_TRUE(ui->GameTap());
  engine.Frame(0.016);
  EXPECT_FALSE(ui->GameTap());  // one frame only
}

TEST_F(ClickTest, OpaquePanelStopsClicksFallingThrough) {
  dialog->SetActive(true);
  dialog->SetLocalPosition({0, 0});  // over both buttons
  Tap(240, 400);
  EXPECT_TRUE(clicks.empty());
  EXPECT_FALSE(ui->GameTap());
}

TEST_F(ClickTest, InactiveButtonIsNotThere) {
  high->SetActive(false);
  Tap(240 + 60, 400);
  EXPECT_TRUE(clicks.empty());
  EXPECT_TRUE(ui->GameTap());
}

TEST_F(ClickTest, ClickObjectByName) {
  EXPECT_TRUE(ui->ClickObject("BU_00001"));
  EXPECT_EQ(clicks, std::vector<std::string>{"BU_00001"});
  EXPECT_FALSE(ui->ClickObject("BU_09999"));
}

}  // namespace

namespace {

TEST_F(ClickTest, HideOnClickButtonGoesAwayAfterItsClickByPointerOrByName) {
  low->Get<eng::Button>()->HideOnClick = true;
  Tap(240 - 40, 400);
  EXPECT_EQ(clicks, std::vector<std::string>{"BU_00001"});
  EXPECT_FALSE(low->ActiveSelf());
  Tap(240 - 40, 400);  // nothing there any more
  EXPECT_EQ(clicks.size(), 1u);
  low->SetActive(true);
  EXPECT_TRUE(ui->ClickObject("BU_00001"));
  EXPECT_FALSE(low->ActiveSelf());
  EXPECT_TRUE(high->ActiveSelf());  // a plain button stays
}

}  // namespace

// A modal overlay (the social network's dialogs) takes every press and scripted click
// while it is up; the screens below get nothing, and nothing counts as a game tap.
class ModalTest : public ClickTest {
 protected:
  void SetUp() override {
    ClickTest::SetUp();
    auto& scene = engine.GetScene();
    overlay = scene.NewObject("SN_Root");
    overlay->Add<eng::UIRoot>();
    ok = scene.NewObject("SN_Ok", overlay);
    ok->Add<eng::Button>()->Size = {100, 60};
    ok->SetLocalPosition({0, 200});
    ui->SetModal(overlay, [this](eng::Button&, const std::string& n) { modal.push_back(n); });
  }
  Object* overlay = nullptr;
  Object* ok = nullptr;
  std::vector<std::string> modal;
};

TEST_F(ModalTest, OnlyTheOverlayClicksAndNothingIsATap) {
  Tap(240 - 40, 400);  // over a screen button
  EXPECT_FALSE(ui->GameTap());
  Tap(20, 780);  // over nothing at all
  EXPECT_FALSE(ui->GameTap());
  EXPECT_FALSE(ui->ClickObject("BU_00001"));
  Tap(240, 200);  // the overlay's button
  EXPECT_TRUE(ui->ClickObject("SN_Ok"));
  EXPECT_TRUE(clicks.empty());
  EXPECT_EQ(modal, (std::vector<std::string>{"SN_Ok", "SN_Ok"}));
  ui->ClearModal(overlay);
  Tap(240 - 40, 400);
  Tap(20, 780);
  EXPECT_TRUE(ui->GameTap());
  EXPECT_EQ(clicks, (std::vector<std::string>{"BU_00001"}));
}

TEST_F(ModalTest, ClearingAnotherRootLeavesTheModal) {
  ui->ClearModal(root);
  EXPECT_EQ(ui->Modal(), overlay);
  ui->ClearModal();
  EXPECT_EQ(ui->Modal(), nullptr);
}
