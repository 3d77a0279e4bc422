// libFuzzer target: Tiled maps. A map that parses is built into scene objects (bodies,
// colliders, tile layers) and one frame runs, so sizes and positions reach physics.
#include <memory>
#include <vector>

#include "engine/core/object.h"
#include "engine/loop/engine.h"
#include "engine/tilemap/map_loader.h"
#include "engine/tilemap/tiled.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto map = std::make_shared<eng::tiled::Map>();
  std::vector<std::string> errors;
  // External tilesets are looked up beside the fixture maps.
  std::string path = std::string(TT_SOURCE_DIR) + "/tests/fixtures/maps/fuzz.tmj";
  if (!eng::tiled::ParseMap(fuzz::Text(data, size), path, *map, errors)) return 0;
  eng::Engine engine;
  eng::Object* root = engine.GetScene().NewObject("map");
  eng::BuildMapObjects(map, root);
  engine.GetScene().FinishLoad();
  engine.Frame(1.0 / 60);
  return 0;
}
