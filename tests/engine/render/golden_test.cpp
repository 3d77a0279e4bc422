// The fixture scene against its committed golden image (software renderer), and the
// same scene in a real window when a display is there (xvfb-run -a).
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/core/scene.h"
#include "engine/render/demo_scenes.h"
#include "engine/render/render_fixture.h"

namespace {

using render_test::RenderTest;

std::string GoldenPath() {
  return render_test::FixtureDir() + "/golden_scene.png";
}
std::string OutPath(const char* name) {
  return render_test::BinaryDir() + "/" + name;
}

// Per-channel tolerance and the share of pixels allowed past it: room for rounding in
// another SDL build, not for a sprite in the wrong place (one 32x32 sprite is 0.27%).
constexpr int kTolerance = 6;
constexpr double kMaxDiffering = 0.002;

TEST_F(RenderTest, FixtureSceneMatchesGolden) {
  eng::Scene scene;
  eng::BuildFixtureScene(scene);
  renderer->DrawScene(scene);
  eng::Image frame = renderer->ReadPixels();
  ASSERT_EQ(frame.width, 480);
  ASSERT_EQ(frame.height, 800);
  if (std::getenv("TT_UPDATE_GOLDEN")) {
    ASSERT_TRUE(eng::SavePNG(frame, GoldenPath()));
    GTEST_SKIP() << "golden image rewritten: " << GoldenPath();
  }
  eng::Image golden = eng::LoadImageFile(GoldenPath());
  ASSERT_FALSE(golden.Empty()) << GoldenPath();
  eng::ImageDiff d = eng::CompareImages(frame, golden, kTolerance);
  if (!d.same_size || d.fraction > kMaxDiffering) {
    eng::SavePNG(frame, OutPath("golden_scene.actual.png"));
    ADD_FAILURE() << d.differing << " pixels differ (" << d.fraction * 100
                  << "%), worst channel delta " << d.max_channel_delta
                  << "; actual image: " << OutPath("golden_scene.actual.png");
  }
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
  SDL_Quit();  // lets SDL close its D-Bus connection (a leak report otherwise)
  setenv("SDL_VIDEODRIVER", "dummy", 1);
}

}  // namespace
