#include "engine/loop/setup.h"

#include <memory>

#include "engine/anim/anim_system.h"
#include "engine/core/paths.h"
#include "engine/loop/engine.h"
#include "engine/render/resources.h"
#include "engine/scene/engine_kinds.h"
#include "engine/scene/registry.h"
#include "engine/ui/input_bridge.h"
#include "engine/ui/ui_root.h"

namespace eng {

void SetUp(Engine& engine, const std::string& content_dir, SetupOptions options) {
  // The one place that says where content lives: data paths and resources alike.
  SetContentDir(content_dir);
  auto& res = ResourceLoader::Global();
  res.ClearRoots();
  res.AddRoot(content_dir);
  RegisterEngineComponents(ComponentRegistry::Global());
  if (!options.presentation) return;
  engine.Adopt(std::make_unique<AnimSystem>(engine));
  UISystem::Of(engine);
  ConnectInputToUi(engine);
}

}  // namespace eng
