// The fixture scene in a real window on SDL's default renderer, when a display is there
// (xvfb-run -a). Its own executable because the X11, GL and D-Bus libraries that SDL
// loads keep a few allocations past their unloading, where no suppression can name them:
// this binary alone runs without the leak check (address and undefined checks stay on).
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/core/scene.h"
#include "engine/render/demo_scenes.h"
#include "engine/render/render_fixture.h"

extern "C" const char* __asan_default_options() {
  return "detect_leaks=0";
}

namespace {

std::string GoldenPath() {
  return render_test::FixtureDir() + "/golden_scene.png";
}
std::string OutPath(const char* name) {
  return render_test::BinaryDir() + "/" + name;
}

// Runs only with a display: SDL's default (GL) renderer in a real window. Its output
// differs from the software renderer in many edge pixels, so it is compared loosely;
// both images are written to the build folder for a look.
TEST(Window, FixtureSceneOpensInAWindow) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY (run under xvfb-run -a)";
  setenv("SDL_VIDEODRIVER", "x11", 1);
  render_test::UseFixtureContent();
  auto window = eng::Renderer::CreateWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->IsWindow());
  eng::Scene scene;
  eng::BuildFixtureScene(scene);
  for (int i = 0; i < 3; i++) {
    window->PollEvents();
    window->DrawScene(scene);
    if (i == 2) {
      eng::Image back = window->ReadPixels();
      EXPECT_GE(back.width, 480);
      eng::SavePNG(back, OutPath("window_backbuffer.png"));
    }
    window->Present();
  }
  eng::Image shot = window->Capture(scene);
  ASSERT_EQ(shot.width, 480);
  ASSERT_EQ(shot.height, 800);
  eng::SavePNG(shot, OutPath("window_capture.png"));
  eng::Image golden = eng::LoadImageFile(GoldenPath());
  eng::ImageDiff d = eng::CompareImages(shot, golden, 48);
  EXPECT_LT(d.fraction, 0.05) << window->DeviceName() << ": " << d.differing << " pixels differ";
  RecordProperty("device", window->DeviceName());
  window.reset();
  SDL_Quit();
  setenv("SDL_VIDEODRIVER", "dummy", 1);
}

}  // namespace
