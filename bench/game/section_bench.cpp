// A whole section of the first main stage simulated headless without drawing: the game
// scene in direct play, the committed tap script fed by the input script player as
// "Jump" presses, frames of 1/60 s as the game runs them, until the pig has walked out.
// Reports physics ticks per second of wall time: every behaviour's physics and frame
// ticks, every manager, the physics step and the contacts, and the UI's frame work (the
// screen manager makes the UI system). Animators are left out; BM_SectionWithPresentation
// runs them too, and hands the input to the UI as the game does.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/log.h"
#include "engine/core/trace.h"
#include "engine/input/input.h"
#include "engine/input/script.h"
#include "engine/loop/engine.h"
#include "engine/loop/setup.h"
#include "engine/scene/loader.h"
#include "engine/scene/registry.h"
#include "engine/store/store.h"
#include "frame/config.h"
#include "frame/main_behaviour.h"
#include "game/direct_play.h"
#include "game/register.h"

namespace {

const std::string kContent = TT_SOURCE_DIR "/content";

void Run_Section(benchmark::State& state, const char* section, bool presentation) {
  namespace fs = std::filesystem;
  fs::path data = fs::temp_directory_path() / "tt-section-bench";
  fs::create_directories(data);
  eng::Store::Default().Open((data / "store.db").string());
  ztConfig::Get().Set("server_url", "http://127.0.0.1:9/");
  ztConfig::Get().Set("log_server_url", "http://127.0.0.1:9/");
  eng::SetLogToStderr(false);
  RegisterAllComponents(eng::ComponentRegistry::Global());
  eng::InputScript script;
  eng::LoadInputScript(kContent + "/replays/" + section + ".txt", script);

  int64_t ticks = 0;
  bool walked_out = true;
  for (auto _ : state) {
    state.PauseTiming();
    bool out = false;
    eng::Trace::SetSink([&](const nlohmann::json& e) {
      if (e["ev"] == "pig_walked_out") out = true;
    });
    auto engine = std::make_unique<eng::Engine>();
    eng::SetUp(*engine, kContent, {.presentation = presentation});
    eng::LoadSceneFile(kContent + "/scenes/game.json", engine->GetScene());
    ztDirect_Play(engine->GetScene(), section);
    eng::InputScriptPlayer::Start(*engine, script);
    state.ResumeTiming();
    for (int f = 0; f < 60 * 80 && !out; f++) engine->Frame(1.0 / 60.0);
    state.PauseTiming();
    ticks += static_cast<int64_t>(engine->FixedTickCount());
    walked_out = walked_out && out;
    ztMain::Shutdown();
    engine.reset();
    eng::Trace::SetSink(nullptr);
    state.ResumeTiming();
  }
  state.counters["ticks_per_second"] =
      benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kIsRate);
  state.counters["ticks_per_run"] =
      static_cast<double>(ticks) / static_cast<double>(state.iterations());
  state.counters["walked_out"] = walked_out ? 1 : 0;
  eng::Store::Default().Close();
}

void BM_Section(benchmark::State& state, const char* section) {
  Run_Section(state, section, false);
}
void BM_SectionWithPresentation(benchmark::State& state, const char* section) {
  Run_Section(state, section, true);
}

BENCHMARK_CAPTURE(BM_Section, Tilemap1_1, "Tilemap1_1")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Section, Tilemap1_2, "Tilemap1_2")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Section, Tilemap1_3, "Tilemap1_3")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Section, Tilemap1_4, "Tilemap1_4")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SectionWithPresentation, Tilemap1_4, "Tilemap1_4")
    ->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
