// libFuzzer target: scene files. Every input loads (or is refused with error lines) and
// one frame of the loaded scene runs: physics, animators and tile maps included.
#include "engine/loop/engine.h"
#include "engine/scene/loader.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  eng::Engine engine;
  eng::LoadSceneText(fuzz::Text(data, size), engine.GetScene(), "fuzz.json");
  engine.Frame(1.0 / 60);
  return 0;
}
