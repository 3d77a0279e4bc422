// What cameras and renderers put where: projection, sorting, alpha, rotation, pivots,
// the UI camera, render textures and screenshots from the loop.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/log.h"
#include "engine/loop/engine.h"
#include "engine/render/camera.h"
#include "engine/render/demo_scenes.h"
#include "engine/render/draw_system.h"
#include "engine/render/render_fixture.h"
#include "engine/render/sprite_renderer.h"
#include "engine/render/text_renderer.h"
#include "engine/scene/registry.h"

namespace {

using render_test::RenderTest;

// Pixels are packed as 0xRRGGBBAA: red is the top byte and alpha the lowest.
constexpr uint32_t kRed = 0xff0000ff, kBlue = 0x0000ffff, kGreen = 0x00ff00ff;
constexpr uint32_t kBackground = 0x000000ff;

// A sprite of one colour, 8x8 texels (0.1 units at 80 per unit).
std::shared_ptr<eng::Sprite> Solid(uint32_t rgba, eng::Vec2 pivot = {0.5f, 0.5f}) {
  eng::Image img(8, 8);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) img.Set(x, y, rgba);
  auto s = eng::WholeSprite(std::make_shared<eng::Texture>(std::move(img), "solid"));
  s->pivot = pivot;
  return s;
}

// Gives each test an empty scene beside the headless renderer made in RenderTest's SetUp. No
// camera exists until a test adds one, and the helpers return pointers so that a test can adjust
// what it made before reading pixels.
class Draw : public RenderTest {
 protected:
  eng::Object* Camera(const char* name = "Camera", eng::Vec2 at = {}) {
    auto* o = scene.NewObject(name);
    o->SetLocalPosition(at);
    o->Add<eng::Camera>();
    return o;
  }
  // At scale 10 under the default view the sprite reaches 40 px to each side of its position. With
  // a parent, pos is local to that parent.
  eng::SpriteRenderer* Sprite(uint32_t rgba, eng::Vec2 pos, float scale = 10,
                              eng::Object* parent = nullptr) {
    auto* o = scene.NewObject("s", parent);
    o->SetLocalPosition(pos);
    o->SetLocalScale({scale, scale});  // 1 unit = 80 px square
    auto* r = o->Add<eng::SpriteRenderer>();
    r->SetSprite(Solid(rgba));
    return r;
  }
  // Draws the scene afresh on each call, so a change made between two expectations shows in the
  // second. Pixel y counts down from the top of the frame.
  uint32_t At(int x, int y) {
    renderer->DrawScene(scene);
    return renderer->ReadPixels().At(x, y);
  }
  eng::Scene scene;
};

TEST_F(Draw, SceneUnitsAreEightyPixelsFromTheCentreWithYUp) {
  Camera();
  // x is 240 + 1 * 80 and y is 400 - 2 * 80. The square covers 280 to 360 by 200 to 280, and the
  // probes sit one pixel to either side of its edges.
  Sprite(kRed, {1, 2});  // centre at pixel (320, 240)
  EXPECT_EQ(At(320, 240), kRed);
  EXPECT_EQ(At(281, 201), kRed);
  EXPECT_EQ(At(359, 279), kRed);
  EXPECT_EQ(At(279, 240), kBackground);
  EXPECT_EQ(At(361, 240), kBackground);
  EXPECT_EQ(At(320, 199), kBackground);
}

TEST_F(Draw, CameraPositionAndSizeSetTheView) {
  auto* cam = Camera("Camera", {1, 2});
  // The size is half the view height in units: 800 px / (2 * 10) = 40 px. The sprite is then 40 px
  // wide, so 19 px from its centre is inside and 21 px is outside.
  cam->Get<eng::Camera>()->ortho_size = 10;  // 40 px per unit
  Sprite(kRed, {1, 2});
  EXPECT_EQ(At(240, 400), kRed);
  EXPECT_EQ(At(240 + 19, 400), kRed);
  EXPECT_EQ(At(240 + 21, 400), kBackground);
}

// Sprite a is red and made first, b is blue and made second. On a full tie the later one covers
// the earlier, so blue is the result when no other key decides.
struct SortCase {
  const char* name;
  // Two overlapping sprites made in this order; which colour is on top.
  const char* layer_a;
  int order_a;
  float z_a;
  const char* layer_b;
  int order_b;
  float z_b;
  uint32_t top;
};
// Test names show the case name, not its bytes.
void PrintTo(const SortCase& c, std::ostream* os) {
  *os << c.name;
}

class Sorting : public Draw, public testing::WithParamInterface<SortCase> {};

TEST_P(Sorting, LayerThenOrderThenZThenLoadOrder) {
  const SortCase& c = GetParam();
  Camera();
  auto* a = Sprite(kRed, {0, 0});
  a->SetSortingLayer(c.layer_a);
  a->SetOrder(c.order_a);
  a->GetObject()->SetZ(c.z_a);
  auto* b = Sprite(kBlue, {0, 0});
  b->SetSortingLayer(c.layer_b);
  b->SetOrder(c.order_b);
  b->GetObject()->SetZ(c.z_b);
  EXPECT_EQ(At(240, 400), c.top);
}

// The larger order or z is on top, and a key counts only when those before it tie. In
// "background_under" blue has order 5 and z 9 yet stays below, because its layer ranks under
// Default. In "unknown_layer_is_default" the layers tie, so load order picks blue.
INSTANTIATE_TEST_SUITE_P(
    Draw, Sorting,
    testing::Values(SortCase{"load_order", "Default", 0, 0, "Default", 0, 0, kBlue},
                    SortCase{"order", "Default", 1, 0, "Default", 0, 0, kRed},
                    SortCase{"layer_beats_order", "Foreground", 0, 0, "Default", 9, 0, kRed},
                    SortCase{"background_under", "Default", 0, 0, "Background", 5, 9, kRed},
                    SortCase{"z", "Default", 0, 2, "Default", 0, 1, kRed},
                    SortCase{"order_beats_z", "Default", 0, 5, "Default", 1, 0, kBlue},
                    SortCase{"unknown_layer_is_default", "Nope", 0, 0, "Default", 0, 0, kBlue}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Draw, AlphaBlendsOverWhatIsBelow) {
  Camera();
  Sprite(kRed, {0, 0});
  // Blue at a quarter alpha gives 0.25 * 255 = 64 and leaves 0.75 * 255 = 191 of the red below.
  // The tolerance of 3 leaves room for rounding.
  Sprite(kBlue, {0, 0})->SetColor({1, 1, 1, 0.25f});
  uint32_t p = At(240, 400);
  int r = p >> 24, b = (p >> 8) & 255;
  EXPECT_NEAR(r, 191, 3);
  EXPECT_NEAR(b, 64, 3);
  // Colour multiplies the texture.
  Sprite(0xffffffff, {0, 0})->SetColor({0, 1, 0, 1});
  // White times the green tint is pure green. Being opaque and made last, it hides both sprites
  // below.
  EXPECT_EQ(At(240, 400), kGreen);
}

TEST_F(Draw, InactiveAndDisabledRenderersDrawNothing) {
  Camera();
  // The three sprites share one spot, so a single one drawn by mistake would colour the probed
  // pixel. The blue one is active itself and is hidden only through its parent.
  auto* a = Sprite(kRed, {0, 0});
  a->GetObject()->SetActive(false);
  auto* parent = scene.NewObject("p");
  Sprite(kBlue, {0, 0}, 10, parent);
  parent->SetActive(false);
  auto* c = Sprite(kGreen, {0, 0});
  c->SetEnabled(false);
  EXPECT_EQ(At(240, 400), kBackground);
}

TEST_F(Draw, RotationIsCounterClockwiseAboutThePivot) {
  Camera();
  // A 1x0.5 unit bar whose pivot is its left end, turned 90 degrees: it points up.
  auto* o = scene.NewObject("bar");
  o->SetLocalScale({10, 5});
  o->SetLocalRotation(90);
  o->Add<eng::SpriteRenderer>()->SetSprite(Solid(kRed, {0, 0.5f}));
  // Upright, the bar covers y 320 to 400. The other two probes lie where it would be if turned
  // clockwise (y 420) or not turned at all (x 300).
  EXPECT_EQ(At(240, 400 - 60), kRed);
  EXPECT_EQ(At(240, 400 + 20), kBackground);
  EXPECT_EQ(At(240 + 60, 400), kBackground);
}

TEST_F(Draw, MirroringFlipsAroundThePivot) {
  Camera();
  auto* r = Sprite(kRed, {0, 0});
  r->SetSprite(Solid(kRed, {0, 0.5f}));  // extends to the right of the position
  EXPECT_EQ(At(240 + 40, 400), kRed);
  // The sprite moves from x 240..320 to 160..240. Mirroring about its own middle would leave it in
  // place. A negative x scale must give the same result as the flip.
  r->flip_x = true;
  EXPECT_EQ(At(240 + 40, 400), kBackground);
  EXPECT_EQ(At(240 - 40, 400), kRed);
  r->flip_x = false;
  r->GetObject()->SetLocalScale({-10, 10});
  EXPECT_EQ(At(240 - 40, 400), kRed);
}

TEST_F(Draw, UiCameraDrawsItsSubtreeOverTheScene) {
  auto* cam = Camera();
  cam->Get<eng::Camera>()->background = eng::Color::FromRgba(0x404040ff);
  Sprite(kRed, {0, 0}, 30);
  // The UI camera stands 100 units away, so its subtree is far outside the scene camera's view.
  // Its depth puts it after the scene camera, and not clearing keeps the scene's picture beneath
  // the bar.
  auto* ui = Camera("UI_Camera", {100, 0});
  auto* uc = ui->Get<eng::Camera>();
  uc->is_ui = true;
  uc->depth = 1;
  uc->clear = false;
  auto* bar = Sprite(kBlue, {0, 0}, 10, ui);  // local to the UI camera: screen centre
  bar->SetSortingLayer("Background");         // layers sort within a camera only
  // The scene camera never sees UI objects and the UI camera never sees the world.
  Sprite(kGreen, {100, 2}, 10);
  // The bar covers y 360 to 440 and the red square 280 to 520, so y 300 shows red alone. The green
  // sprite is 2 units above the UI camera's centre and would land on y 240 if that camera drew
  // world objects.
  EXPECT_EQ(At(240, 400), kBlue);
  EXPECT_EQ(At(240, 400 - 100), kRed);
  EXPECT_EQ(At(10, 10), 0x404040ffu);
  EXPECT_EQ(At(240, 240), 0x404040ffu) << "a world object drawn by the UI camera";
}

TEST_F(Draw, WithoutACameraTheDefaultViewStillDraws) {
  Sprite(kRed, {0, 0});
  EXPECT_EQ(At(240, 400), kRed);
}

TEST_F(Draw, TextIsDrawnInItsColour) {
  Camera();
  auto* o = scene.NewObject("label");
  auto* t = o->Add<eng::TextRenderer>();
  t->SetText("MMMM");
  t->SetFont("DejaVuSans", 40);
  t->SetColor({1, 1, 0, 1});
  EXPECT_GT(t->PixelWidth(), 60);
  EXPECT_GT(t->PixelHeight(), 30);
  renderer->DrawScene(scene);
  eng::Image img = renderer->ReadPixels();
  int yellow = 0;
  for (int y = 350; y < 450; y++)
    for (int x = 140; x < 340; x++)
      if (img.At(x, y) == 0xffff00ffu) yellow++;
  // Only pure yellow is counted. Smoothed glyph edges blend with the background and do not match,
  // so the bound is a loose minimum.
  EXPECT_GT(yellow, 300);
  // Capturing starts after the first draw, so the count covers only the switch to the missing font
  // and the draw after it.
  eng::LogCapture log;
  t->SetFont("NoSuchFont", 12);
  renderer->DrawScene(scene);
  EXPECT_EQ(log.Count(eng::LogLevel::Error, "Font not found: NoSuchFont"), 1);
}

TEST_F(Draw, RenderTextureTakesCameraThenUiCamera) {
  eng::BuildFixtureScene(scene);
  eng::RenderTexture rt(*renderer, 480, 800);
  ASSERT_TRUE(rt.Valid());
  auto* cam = scene.FindWithKind("Camera", "Camera")->Get<eng::Camera>();
  auto* ui = scene.FindWithKind("UI_Camera", "Camera")->Get<eng::Camera>();
  // The world image must be read before the UI camera draws into the same target. The second pass
  // adds to the first, and together they must equal Capture byte for byte.
  renderer->RenderCamera(scene, *cam, rt);
  eng::Image world = rt.Read();
  renderer->RenderCamera(scene, *ui, rt);
  eng::Image both = rt.Read();
  eng::Image capture = renderer->Capture(scene);
  renderer->DrawScene(scene);
  eng::Image frame = renderer->ReadPixels();
  EXPECT_EQ(both.rgba, capture.rgba);
  // The frame may differ from the capture by one step per channel, but no pixel may differ by
  // more.
  EXPECT_LE(eng::CompareImages(frame, capture, 1).fraction, 0.0);
  EXPECT_GT(eng::CompareImages(world, both, 1).differing, 1000);  // the overlay
  auto png = eng::EncodePNG(both);
  EXPECT_EQ(eng::DecodeImage(png).rgba, both.rgba);
}

TEST_F(Draw, LoopSavesScheduledScreenshots) {
  eng::Engine engine;
  eng::BuildFixtureScene(engine.GetScene());
  eng::DrawSystem draw(engine, *renderer);
  // Constructing the DrawSystem is enough to make the renderer available as an engine service.
  EXPECT_EQ(engine.Service<eng::Renderer>(), renderer.get());
  auto path = std::filesystem::path(render_test::BinaryDir()) / "loop_screenshot.png";
  // A file left by an earlier run would break the check that nothing is written before the
  // requested time. Two frames reach 0.2 s, and the third reaches 0.3 s and saves.
  std::filesystem::remove(path);
  draw.RequestScreenshot(path.string(), 0.3);
  engine.Frame(0.1);
  engine.Frame(0.1);
  EXPECT_FALSE(std::filesystem::exists(path));
  engine.Frame(0.1);
  EXPECT_EQ(draw.PendingScreenshots(), 0);
  eng::Image shot = eng::LoadImageFile(path.string());
  EXPECT_EQ(shot.width, 480);
  EXPECT_EQ(shot.height, 800);
  EXPECT_EQ(shot.rgba, renderer->Capture(engine.GetScene()).rgba);
}

}  // namespace

namespace {

struct ShotArg {
  const char* text;
  bool ok;
  const char* file;
  double seconds;
};

TEST(ScreenshotRequest, FileAtSeconds) {
  for (ShotArg c : {ShotArg{"shot.png@2.5", true, "shot.png", 2.5},
                    ShotArg{"out/a@b.png@0", true, "out/a@b.png", 0},
                    ShotArg{"shot.png", false, "", 0}, ShotArg{"shot.png@", false, "", 0},
                    ShotArg{"@3", false, "", 0}, ShotArg{"shot.png@-1", false, "", 0},
                    ShotArg{"shot.png@2s", false, "", 0}, ShotArg{"shot.png@nan", false, "", 0}}) {
    std::string file;
    // No case expects -7, so an accepted text that left seconds unwritten would fail the
    // comparison.
    double seconds = -7;
    EXPECT_EQ(eng::ParseScreenshotRequest(c.text, file, seconds), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(file, c.file);
      EXPECT_EQ(seconds, c.seconds);
    }
  }
}

// Scene data reaches the renderers through the registry and their field descriptions.
TEST_F(Draw, RenderersComeFromSceneData) {
  eng::ComponentRegistry registry;
  eng::RegisterRenderComponents(registry);
  struct Made {
    const char* kind;
    nlohmann::json fields;
  };
  std::vector<Made> made = {
      {"Camera", {{"OrthoSize", 5}, {"Background", "#102030"}, {"Depth", 0}}},
      {"SpriteRenderer",
       {{"Atlas", "fixture"},
        {"Sprite", "block"},
        {"Color", "#ff000080"},
        {"SortingLayer", "Foreground"},
        {"Order", 3},
        {"FlipX", true}}},
      {"TextRenderer", {{"Text", "Hi"}, {"FontSize", 30}, {"Pivot", {0, 0}}}},
  };
  for (auto& m : made) {
    auto c = registry.Make(m.kind);
    ASSERT_NE(c, nullptr) << m.kind;
    eng::JsonFieldSetter set(m.fields);
    // Describe hands the component's fields to the setter, which fills them from the JSON.
    // CheckUnknown has to come after it, since only then is it known which keys no field asked
    // for.
    c->Describe(set);
    set.CheckUnknown();
    // The message after << is built only on failure, so front() is not called on an empty list.
    EXPECT_TRUE(set.Errors().empty()) << m.kind << ": " << set.Errors().front();
    scene.NewObject(m.kind)->AddComponent(std::move(c));
  }
  auto* r = scene.Find("SpriteRenderer")->Get<eng::SpriteRenderer>();
  ASSERT_NE(r->GetSprite(), nullptr);
  EXPECT_EQ(r->GetSprite()->name, "block");
  EXPECT_EQ(r->Order(), 3);
  EXPECT_NEAR(r->Alpha(), 128 / 255.0f, 1e-6);
  EXPECT_TRUE(r->flip_x);
  // Moves the text's pivot to pixel (80, 640), away from the probes near the centre.
  scene.Find("TextRenderer")->SetLocalPosition({-2, -3});
  // The block's pivot is its bottom edge: it stands on the centre line, tinted red at
  // half alpha over the background.
  EXPECT_EQ(At(240, 410), 0x102030ffu);
  uint32_t p = At(240, 390);
  EXPECT_NE(p, 0x102030ffu);
  // The background has less red (0x10) than green (0x20), so red exceeding green can only come
  // from the tinted block.
  EXPECT_GT(p >> 24, (p >> 16) & 255);
}

}  // namespace

namespace {

// Under a camera of size 400 one unit is one design pixel; renderers there set one pixel
// per unit and keep their texel size.
TEST_F(Draw, PixelUnitsUnderAPixelCamera) {
  auto* cam = Camera("UI_Camera");
  // 800 px / (2 * 400) gives 1 px per unit. At one texel per unit the sprite is 8 px wide around x
  // = 340, so 3 px from its centre is inside and 5 px is outside.
  cam->Get<eng::Camera>()->ortho_size = 400;
  auto* r = Sprite(kRed, {100, 0}, 1, cam);  // 8x8 texels
  r->SetPixelsPerUnit(1);
  EXPECT_EQ(r->Size(), (eng::Vec2{8, 8}));
  EXPECT_EQ(At(340 - 3, 400), kRed);
  EXPECT_EQ(At(340 + 3, 400), kRed);
  EXPECT_EQ(At(340 + 5, 400), kBackground);
}

}  // namespace
