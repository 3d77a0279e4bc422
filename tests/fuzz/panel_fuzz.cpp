// libFuzzer target: UI panel files, loaded under the UI system and drawn once by the
// headless renderer (widget sizes reach the renderer's pixel arithmetic).
#include <memory>

#include "engine/loop/engine.h"
#include "engine/render/renderer.h"
#include "engine/scene/loader.h"
#include "engine/ui/ui_root.h"
#include "fuzz_common.h"

namespace {
std::unique_ptr<eng::Renderer> g_renderer;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Init();
  g_renderer = eng::Renderer::CreateHeadless();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  eng::Engine engine;
  eng::UISystem::Of(engine);
  eng::LoadSceneText(fuzz::Text(data, size), engine.GetScene(), "panel.json");
  engine.Frame(1.0 / 60);
  if (g_renderer) g_renderer->DrawScene(engine.GetScene());
  return 0;
}
