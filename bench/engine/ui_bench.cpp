// A UI frame of 150 visible widgets with text (50 labels, 50 buttons with their sprite
// and label, 50 icons) over a scene camera, in software and in the window renderer
// (needs a display, e.g. xvfb-run -a).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "engine/loop/engine.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "engine/render/resources.h"
#include "engine/ui/ui_root.h"
#include "engine/ui/widget.h"

namespace {

// Fills the engine's scene with a grid of 50 cells, 5 across and 10 down, each holding a button
// with its label, a score label and an icon. The resource loader is global, so its roots are
// cleared first and repeated runs do not pile them up.
void BuildUi(eng::Engine& engine) {
  auto& res = eng::ResourceLoader::Global();
  res.ClearRoots();
  res.AddRoot(std::string(TT_SOURCE_DIR) + "/content");
  auto& scene = engine.GetScene();
  scene.NewObject("Camera")->Add<eng::Camera>()->background = {0.5f, 0.8f, 0.95f, 1};
  eng::Object* cam = scene.NewObject("UI_Camera");
  auto* c = cam->Add<eng::Camera>();
  c->is_ui = true;
  // The higher depth and the disabled clear let the UI go over the scene camera's picture without
  // wiping its background.
  c->depth = 1;
  c->clear = false;
  eng::Object* root = scene.NewObject("UI_Root", cam);
  root->Add<eng::UIRoot>();
  // Children are laid out in pixels, 80 to a scene unit: an 84 by 36 button comes out 1.05 by 0.45
  // units.
  root->SetLocalScale({1 / 80.0f, 1 / 80.0f});
  for (int i = 0; i < 50; i++) {
    // The row uses integer division on purpose. For i = 7 the column is 2 and the row 1, giving x
    // = 0 and y = 284.
    float x = -180 + (i % 5) * 90.0f, y = 360 - (i / 5) * 76.0f;
    eng::Object* b = scene.NewObject("BU_" + std::to_string(i), root);
    b->SetLocalPosition({x, y});
    b->Add<eng::Button>()->Size = {84, 36};
    auto* s = b->Add<eng::SpriteWidget>();
    s->Atlas = "ui";
    s->Sprite = "button_green_normal";
    s->Size = {84, 36};
    eng::Object* l = scene.NewObject("LA_" + std::to_string(i), b);
    auto* label = l->Add<eng::Label>();
    label->Text = "Go " + std::to_string(i);
    label->FontSize = 16;
    label->Size = {80, 30};
    eng::Object* t = scene.NewObject("LA_s" + std::to_string(i), root);
    t->SetLocalPosition({x, y - 28});
    auto* score = t->Add<eng::Label>();
    score->Text = "[ff4c4c]" + std::to_string(i * 37) + "[-] pts";
    score->FontSize = 14;
    score->Size = {86, 20};
    eng::Object* icon = scene.NewObject("PN_" + std::to_string(i), root);
    icon->SetLocalPosition({x + 34, y + 14});
    auto* sp = icon->Add<eng::SpriteWidget>();
    sp->Atlas = "ui";
    sp->Sprite = "icon_coin";
    sp->Size = {20, 20};
  }
}

// Draws the same unchanged scene each iteration. The engine's Frame is not called, so the figure
// holds drawing and presenting but no update work. The first draw stays outside the loop to keep
// one-time costs out.
void DrawUi(benchmark::State& state, eng::Renderer& renderer) {
  eng::Engine engine;
  BuildUi(engine);
  renderer.DrawScene(engine.GetScene());  // text and textures made once
  renderer.Present();
  for (auto _ : state) {
    renderer.DrawScene(engine.GetScene());
    renderer.Present();
  }
  state.SetLabel(renderer.DeviceName());
}

void BM_UiSoftware(benchmark::State& state) {
  auto renderer = eng::Renderer::CreateHeadless();
  if (!renderer) return state.SkipWithError("no software renderer");
  DrawUi(state, *renderer);
}
BENCHMARK(BM_UiSoftware)->Unit(benchmark::kMillisecond);

void BM_UiWindow(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) return state.SkipWithError("no DISPLAY (run under xvfb-run -a)");
  eng::WindowOptions options;
  // With vsync on, presenting could wait for the display and the result would show its refresh
  // rate.
  options.vsync = false;
  auto renderer = eng::Renderer::CreateWindow(options);
  if (!renderer) return state.SkipWithError("no window");
  DrawUi(state, *renderer);
}
BENCHMARK(BM_UiWindow)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
