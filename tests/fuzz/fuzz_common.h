// Shared set-up of the libFuzzer targets: quiet logs, SDL without a display, no work ahead,
// resources from the source tree's content folder.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/core/log.h"
#include "engine/core/work_ahead.h"
#include "engine/render/resources.h"
#include "engine/scene/engine_kinds.h"
#include "engine/scene/registry.h"

namespace fuzz {

inline void Init() {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  eng::SetLogToStderr(false);
  // Every input runs alone on the fuzzer's thread: a unit's time and coverage must not
  // depend on what a worker parses beside it (a scene's maps would be parsed twice).
  eng::WorkAhead::SetEnabled(false);
  eng::RegisterEngineComponents(eng::ComponentRegistry::Global());
  auto& res = eng::ResourceLoader::Global();
  res.ClearRoots();
  res.AddRoot(std::string(TT_SOURCE_DIR) + "/content");
}

inline std::string Text(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

}  // namespace fuzz
