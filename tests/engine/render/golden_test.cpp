// The fixture scene against its committed golden image (software renderer), and the
// same scene in a real window when a display is there (xvfb-run -a).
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

}  // namespace
