// One 480x800 frame of 300 sprites (100 of them rotated with alpha): the software
// renderer used headless, and the window's default renderer (needs a display, e.g.
// xvfb-run -a; skipped without one).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "engine/core/scene.h"
#include "engine/render/demo_scenes.h"
#include "engine/render/renderer.h"
#include "engine/render/resources.h"

namespace {

void UseContent() {
  auto& res = eng::ResourceLoader::Global();
  res.ClearRoots();
  res.AddRoot(std::string(TT_SOURCE_DIR) + "/tests/fixtures/render");
  res.AddRoot(std::string(TT_SOURCE_DIR) + "/content");
}

// Arguments: sprites, of which rotated with alpha.
void DrawFrames(benchmark::State& state, eng::Renderer& renderer) {
  eng::Scene scene;
  eng::BuildSpriteField(scene, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  renderer.DrawScene(scene);  // uploads the textures once
  renderer.Present();
  uint64_t quads = renderer.QuadCount();
  for (auto _ : state) {
    renderer.DrawScene(scene);
    renderer.Present();
  }
  state.counters["quads_per_frame"] =
      static_cast<double>(renderer.QuadCount() - quads) / static_cast<double>(state.iterations());
  state.SetLabel(renderer.DeviceName());
}

void BM_SoftwareFrame(benchmark::State& state) {
  UseContent();
  auto renderer = eng::Renderer::CreateHeadless();
  if (!renderer) return state.SkipWithError("no software renderer");
  DrawFrames(state, *renderer);
}
BENCHMARK(BM_SoftwareFrame)
    ->Args({300, 100})
    ->Args({300, 0})
    ->Args({0, 0})
    ->Unit(benchmark::kMillisecond);

// The same with the turned sprites turning 3 degrees a frame and every sprite moving,
// as in play (nothing drawn can come from a previous frame's work).
void BM_SoftwareFrameMoving(benchmark::State& state) {
  UseContent();
  auto renderer = eng::Renderer::CreateHeadless();
  if (!renderer) return state.SkipWithError("no software renderer");
  eng::Scene scene;
  eng::BuildSpriteField(scene, 300, 100);
  auto objects = scene.Objects();
  float step = 0;
  for (auto _ : state) {
    step += 1;
    for (auto* o : objects) {
      if (o->LocalRotation() != 0) o->SetLocalRotation(o->LocalRotation() + 3);
      o->Translate({0.01f * (static_cast<int>(step) % 2 ? 1.0f : -1.0f), 0});
    }
    renderer->DrawScene(scene);
  }
}
BENCHMARK(BM_SoftwareFrameMoving)->Unit(benchmark::kMillisecond);

void BM_WindowFrame(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) return state.SkipWithError("no DISPLAY (run under xvfb-run -a)");
  UseContent();
  eng::WindowOptions options;
  options.vsync = false;  // measure the drawing, not the display rate
  auto renderer = eng::Renderer::CreateWindow(options);
  if (!renderer) return state.SkipWithError("no window");
  DrawFrames(state, *renderer);
}
BENCHMARK(BM_WindowFrame)->Args({300, 100})->Args({300, 0})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
