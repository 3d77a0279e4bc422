// The fixture panel with every widget kind, drawn headless, against its golden image.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/core/log.h"
#include "engine/loop/engine.h"
#include "engine/render/renderer.h"
#include "engine/render/resources.h"
#include "engine/scene/engine_kinds.h"
#include "engine/scene/loader.h"
#include "engine/scene/registry.h"
#include "engine/ui/ui_root.h"
#include "engine/ui/widget.h"

namespace {

const std::string kSource = TT_SOURCE_DIR;
// Built from kSource, so it must stay below it: constants in one file are initialised in the order
// they are written.
const std::string kGolden = kSource + "/tests/fixtures/ui/panel_golden.png";

class DrawTest : public testing::Test {
 protected:
  // The component kinds and the content root have to be in place before the panel's scene file is
  // loaded. If an ASSERT fails in here, googletest doesn't run the test body, so the tests can use
  // the renderer without checking it.
  void SetUp() override {
    eng::RegisterEngineComponents(eng::ComponentRegistry::Global());
    auto& res = eng::ResourceLoader::Global();
    res.ClearRoots();
    res.ClearCache();
    res.AddRoot(kSource + "/content");
    renderer = eng::Renderer::CreateHeadless();
    ASSERT_NE(renderer, nullptr);
    eng::UISystem::Of(engine);
    eng::LogCapture cap;
    auto r = eng::LoadSceneFile(kSource + "/tests/fixtures/ui/panel.json", engine.GetScene());
    ASSERT_TRUE(r.Ok()) << (r.errors.empty() ? "" : r.errors[0]);
    // The first line is read just when the count is not 0, so there is at least one line to show.
    ASSERT_EQ(cap.Count(eng::LogLevel::Error), 0) << cap.Lines()[0].text;
  }
  // The order matters: Frame lays out the grids, DrawScene draws the result, and ReadPixels then
  // copies it out.
  eng::Image Draw() {
    engine.Frame(1.0 / 60);  // lays out grids
    renderer->DrawScene(engine.GetScene());
    return renderer->ReadPixels();
  }
  eng::Engine engine;
  std::unique_ptr<eng::Renderer> renderer;
};

TEST_F(DrawTest, PanelMatchesGolden) {
  eng::Image frame = Draw();
  if (std::getenv("TT_UPDATE_GOLDEN")) {
    ASSERT_TRUE(eng::SavePNG(frame, kGolden));
    GTEST_SKIP() << "golden image rewritten: " << kGolden;
  }
  eng::Image golden = eng::LoadImageFile(kGolden);
  ASSERT_FALSE(golden.Empty());
  eng::ImageDiff d = eng::CompareImages(frame, golden, 6);
  // The actual frame is written out just on a mismatch, and the failure message says where.
  if (!d.same_size || d.fraction > 0.002) {
    std::string out = std::string(TT_BINARY_DIR) + "/panel.actual.png";
    eng::SavePNG(frame, out);
    ADD_FAILURE() << d.differing << " pixels differ; actual image: " << out;
  }
}

// The point (240, 400) lies on the panel and (5, 5) outside it. They differ while the panel shows
// and match once its alpha is 0, so the panel's children must fade with it.
TEST_F(DrawTest, HiddenAndFadedWidgetsDrawNothing) {
  eng::Image shown = Draw();
  auto* panel = engine.GetScene().Find("IT_09900")->Get<eng::Panel>();
  panel->Alpha = 0;
  eng::Image faded = Draw();
  // Only the scene camera's sky colour is left.
  EXPECT_EQ(faded.At(240, 400), faded.At(5, 5));
  EXPECT_NE(shown.At(240, 400), shown.At(5, 5));
}

// Compares the identity of the label's cache: the same one after a frame without changes, another
// one after the text changes. The first Draw is needed because the cache is made when drawing.
TEST_F(DrawTest, UnchangedLabelsKeepTheirLayout) {
  Draw();
  auto* label = engine.GetScene().Find("LA_09902")->Get<eng::Label>();
  auto cache = label->draw_cache;
  ASSERT_NE(cache, nullptr);
  Draw();
  EXPECT_EQ(label->draw_cache, cache);
  label->SetText("Best 1");
  Draw();
  EXPECT_NE(label->draw_cache, cache);
}

}  // namespace

namespace {

// Big texts fill the shared text pages until they are cleared; labels then lay
// themselves out again and the panel still draws as before.
TEST_F(DrawTest, FullTextPagesStartOverWithoutLosingLabels) {
  auto* label = engine.GetScene().Find("LA_09902")->Get<eng::Label>();
  std::string original = label->Text;
  int size = label->FontSize;
  label->FontSize = 100;  // about 800 x 120 pixels a text: 8 to a page, 4 pages
  // The number makes each text new, so each needs its own space. 4 pages of 8 hold 32 texts, so 40
  // are sure to overrun them.
  for (int i = 0; i < 40; i++) {
    label->SetText("WWWWWW " + std::to_string(i));
    Draw();
  }
  // The label must be back to its loaded size and text, or the final frame could not match the
  // golden image.
  label->FontSize = size;
  label->SetText(original);
  eng::Image frame = Draw();
  eng::Image golden = eng::LoadImageFile(kGolden);
  eng::ImageDiff d = eng::CompareImages(frame, golden, 6);
  EXPECT_TRUE(d.same_size);
  EXPECT_LE(d.fraction, 0.002) << d.differing << " pixels differ";
}

}  // namespace
