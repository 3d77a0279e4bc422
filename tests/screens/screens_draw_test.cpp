// Draws each of the screens of a run over the game's scene with the software renderer and
// keeps the pictures (build-test/screens/*.png) for looking at: each screen must change a
// good part of the frame.
#include <filesystem>

#include "data/char_data.h"
#include "data/setting.h"
#include "engine/core/scene.h"
#include "engine/render/image.h"
#include "engine/render/renderer.h"
#include "engine/render/resources.h"
#include "engine/scene/loader.h"
#include "frame/common.h"
#include "game/char_manager.h"
#include "game/map_manager.h"
#include "screens/form_base.h"
#include "screens/gui_manager.h"
#include "screens_fixture.h"

namespace {

// Compares two captures of the same engine scene, one just before a screen is displayed and one
// after, so the difference measures that screen and not the map behind it. The fixture boots the
// game through its base class and adds one headless renderer that all captures go through. A table
// supplies the form, its display flag and the map to load, and the cases run one after another in
// a single game, so each must hide its screen again.
class ScreensDraw : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    // The loader is global, so roots set earlier would still be searched if they were not dropped
    // first.
    eng::ResourceLoader::Global().ClearRoots();
    eng::ResourceLoader::Global().AddRoot(TT_CONTENT_DIR);
    renderer_ = eng::Renderer::CreateHeadless();
    // A fatal failure in SetUp skips the test body, so Capture never runs with a null renderer.
    ASSERT_NE(renderer_, nullptr);
    std::filesystem::create_directories(Out(""));
  }
  static std::string Out(const std::string& name) {
    return std::string(TT_BINARY_DIR) + "/screens/" + name;
  }
  eng::Image Capture() { return renderer_->Capture(engine_->GetScene()); }
  std::unique_ptr<eng::Renderer> renderer_;
};

struct DrawCase {
  const char* file;
  int form;
  bool tween;
  int stage_m, stage_s;
};

TEST_F(ScreensDraw, EveryScreenDrawsOverTheGame) {
  const DrawCase cases[] = {
      {"danger.png", Common::ZT_FORM_DANGER, true, 0, -1},
      {"win.png", Common::ZT_FORM_WIN, false, 0, -1},
      {"end.png", Common::ZT_FORM_END, false, 3, -1},
      {"dead_boss.png", Common::ZT_FORM_DEAD, true, 1, -1},
      {"ready.png", Common::ZT_FORM_READY, true, 0, 0},
      {"pause.png", Common::ZT_FORM_PUSH, false, 0, 2},
  };
  auto r =
      eng::LoadSceneFile(std::string(TT_CONTENT_DIR) + "/scenes/game.json", engine_->GetScene());
  ASSERT_TRUE(r.read);
  Frames(2);
  // The stage data is an optional that may still be empty after the scene loads, so wait for it
  // before the first map load.
  ASSERT_TRUE(PumpUntil([this] { return Om().Get_Setting()->StageData.has_value(); }));
  Om().Get_CharManager()->Get_PData()->Add_Point(23);
  Om().Get_CharManager()->Get_PData()->Add_Score(140);
  for (const DrawCase& c : cases) {
    SCOPED_TRACE(c.file);
    Gui().Display(Common::ZT_FORM_MENU, false, false);
    Om().Get_MapManager()->Load_Map(c.stage_m, c.stage_s);
    // Let the hidden menu and new map settle first, or their changes would count towards the
    // screen's difference.
    Frames(40);
    eng::Image before = Capture();
    Gui().Display(c.form, true, c.tween);
    Frames(40);
    eng::Image after = Capture();
    EXPECT_TRUE(eng::SavePNG(after, Out(c.file)));
    eng::ImageDiff d = eng::CompareImages(before, after, 8);
    // More than a twentieth of the pixels must differ: for a 480 by 800 frame, over 19200 of
    // 384000.
    EXPECT_GT(d.differing, before.width * before.height / 20);
    // Left up, this screen would appear in the next case's "before" picture.
    Gui().Display(c.form, false, false);
    Frames(2);
  }
}

}  // namespace
