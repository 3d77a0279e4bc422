// Building one section's objects from its map, parsed before (the parse is done ahead on
// the work-ahead worker): what of a section change stays in the frame that makes the
// section live. Each iteration builds the map under a fresh object and lets
// its behaviours hear Created, as TileMapGroup::Load does; taking it down is not timed.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/loop/engine.h"
#include "engine/loop/setup.h"
#include "engine/scene/registry.h"
#include "engine/tilemap/map_loader.h"
#include "engine/tilemap/prefetch.h"
#include "game/register.h"

namespace {

const std::string kContent = TT_SOURCE_DIR "/content";

void BM_SectionBuild(benchmark::State& state, const char* map) {
  eng::SetLogToStderr(false);
  RegisterAllComponents(eng::ComponentRegistry::Global());
  eng::Engine engine;
  eng::SetUp(engine, kContent);
  eng::ParsedMap parsed = eng::ParseMapFile(kContent + "/maps/" + map + ".tmj");
  if (!parsed.ok) {
    state.SkipWithError("the map does not parse");
    return;
  }
  eng::Scene& scene = engine.GetScene();
  size_t objects = 0;
  for (auto _ : state) {
    eng::Object* root = scene.NewObject("section");
    auto built = eng::BuildMapObjects(parsed.map, root);
    scene.FinishLoad();
    state.PauseTiming();
    objects = scene.ObjectCount();
    scene.Destroy(root);
    scene.Flush();
    engine.Frame(0);  // systems drop what went away
    state.ResumeTiming();
  }
  state.counters["objects"] = static_cast<double>(objects);
}
BENCHMARK_CAPTURE(BM_SectionBuild, Tilemap1_2, "Tilemap1_2")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SectionBuild, Tilemap1_4, "Tilemap1_4")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SectionBuild, Tilemap1_B_2, "Tilemap1_B_2")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
