// The stage map screen of the whole game scene with every main stage reached and forty
// friends' pictures (ten per main stage): how many frames after the title's map button is
// tapped the map stands drawn on screen, and the CPU time of a frame with the map up, in
// software and in the window renderer (needs a display, e.g. xvfb-run -a).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "data/setting.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/scene.h"
#include "engine/input/script.h"
#include "engine/loop/engine.h"
#include "engine/loop/setup.h"
#include "engine/render/renderer.h"
#include "engine/render/resources.h"
#include "engine/render/texture.h"
#include "engine/scene/loader.h"
#include "engine/scene/registry.h"
#include "engine/store/store.h"
#include "engine/ui/input_bridge.h"
#include "engine/ui/ui_root.h"
#include "engine/ui/widget.h"
#include "frame/config.h"
#include "frame/main_behaviour.h"
#include "frame/object_manager.h"
#include "game/register.h"
#include "screens/form_map.h"
#include "screens/gui_manager.h"

namespace {

const std::string kContent = TT_SOURCE_DIR "/content";
constexpr double kDt = 1.0 / 60.0;

// The game as the executable runs it, on the title screen, with the renderer drawing.
class Game {
 public:
  explicit Game(eng::Renderer& renderer) : renderer_(renderer) {
    namespace fs = std::filesystem;
    fs::path data = fs::temp_directory_path() / "tt-map-bench";
    fs::remove_all(data);
    fs::create_directories(data);
    eng::Store::Default().Open((data / "store.db").string());
    eng::Store::Default().SetInt("stage_m", 3);
    eng::Store::Default().SetInt("stage_s", 4);
    ztConfig::Get().Set("server_url", "http://127.0.0.1:9/");
    ztConfig::Get().Set("log_server_url", "http://127.0.0.1:9/");
    eng::SetLogToStderr(false);
    RegisterAllComponents(eng::ComponentRegistry::Global());
    engine_ = std::make_unique<eng::Engine>();
    eng::SetUp(*engine_, kContent);
    eng::LoadSceneFile(kContent + "/scenes/game.json", engine_->GetScene());
    for (int f = 0; f < 600 && !Om().Get_Setting()->StageData; f++) Frame();
    Place_Friends();
  }
  ~Game() {
    ztMain::Shutdown();
    engine_.reset();
    eng::Store::Default().Close();
  }
  ztObjectManager& Om() { return *ztMain::Get_ObjMgr(); }
  ztIFormBase& Map() { return *Om().Get_GUIManager()->Get_Form(200); }
  void Frame() {
    engine_->Frame(kDt);
    renderer_.DrawScene(engine_->GetScene());
    renderer_.Present();
  }
  size_t Components() { return engine_->GetScene().AllComponents().size(); }
  void Draw() {
    renderer_.DrawScene(engine_->GetScene());
    renderer_.Present();
  }
  // Taps the title's map button and runs frames until the map is up: the frames it took.
  int Open_Map() {
    eng::InputScriptPlayer::Start(*engine_, eng::ParseInputScript("0 click 75 662"));
    for (int f = 1; f <= 10; f++) {
      Frame();
      if (Map().Get_Active()) return f;
    }
    return 99;
  }
  void Back_To_Title() {
    bool sound = true;
    Om().Get_GUIManager()->On_ButtonClick(nullptr, 200, sound);
    for (int f = 0; f < 30; f++) Frame();
  }

 private:
  // Ten friends at each main stage, each with a picture of its own.
  void Place_Friends() {
    std::vector<std::pair<int, std::string>> friends;
    for (int i = 0; i < 40; i++) friends.emplace_back(i / 10, "friend" + std::to_string(i));
    auto& map = dynamic_cast<ztFormMap&>(Map());
    map.Place_Friends(friends);
    for (int i = 0; i < 40; i++) {
      eng::Image pic(50, 50);
      for (int y = 0; y < 50; y++)
        for (int x = 0; x < 50; x++)
          pic.Set(x, y,
                  0x000000ffu | (static_cast<uint32_t>(i * 6) << 24) |
                      (static_cast<uint32_t>(x * 5) << 16) | (static_cast<uint32_t>(y * 5) << 8));
      map.Set_Texture(201 + 10 * (i / 10) + i % 10, std::make_shared<eng::Texture>(pic));
    }
  }
  eng::Renderer& renderer_;
  std::unique_ptr<eng::Engine> engine_;
};

std::unique_ptr<eng::Renderer> Make(bool window, benchmark::State& state) {
  if (!window) return eng::Renderer::CreateHeadless();
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no DISPLAY (run under xvfb-run -a)");
    return nullptr;
  }
  eng::WindowOptions options;
  options.vsync = false;
  return eng::Renderer::CreateWindow(options);
}

// Each iteration: the tap and the frames until the map is drawn.
void BM_MapOpen(benchmark::State& state, bool window) {
  auto renderer = Make(window, state);
  if (!renderer) return;
  Game game(*renderer);
  for (int f = 0; f < 60; f++) game.Frame();
  int64_t frames = 0, worst = 0;
  for (auto _ : state) {
    int n = game.Open_Map();
    frames += n;
    worst = std::max<int64_t>(worst, n);
    state.PauseTiming();
    game.Back_To_Title();
    state.ResumeTiming();
  }
  state.counters["frames_to_open"] =
      static_cast<double>(frames) / static_cast<double>(state.iterations());
  state.counters["worst_frames_to_open"] = static_cast<double>(worst);
  state.SetLabel(renderer->DeviceName());
}

// Each iteration: one whole frame (update and draw) with the map up and settled.
void BM_MapFrame(benchmark::State& state, bool window) {
  auto renderer = Make(window, state);
  if (!renderer) return;
  Game game(*renderer);
  for (int f = 0; f < 60; f++) game.Frame();
  if (game.Open_Map() > 10) return state.SkipWithError("the map did not open");
  for (int f = 0; f < 120; f++) game.Frame();  // the clips and the fade are done
  for (auto _ : state) game.Frame();
  state.SetLabel(renderer->DeviceName());
}

// Each iteration: drawing alone, the map up and settled.
void BM_MapDraw(benchmark::State& state, bool window) {
  auto renderer = Make(window, state);
  if (!renderer) return;
  Game game(*renderer);
  for (int f = 0; f < 60; f++) game.Frame();
  if (game.Open_Map() > 10) return state.SkipWithError("the map did not open");
  for (int f = 0; f < 120; f++) game.Frame();
  for (auto _ : state) game.Draw();
  state.counters["components"] = static_cast<double>(game.Components());
  state.SetLabel(renderer->DeviceName());
}

// Each iteration: drawing the title screen over the same scene, for comparison.
void BM_TitleDraw(benchmark::State& state, bool window) {
  auto renderer = Make(window, state);
  if (!renderer) return;
  Game game(*renderer);
  for (int f = 0; f < 120; f++) game.Frame();
  for (auto _ : state) game.Draw();
  state.SetLabel(renderer->DeviceName());
}

BENCHMARK_CAPTURE(BM_MapOpen, Software, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MapOpen, Window, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MapFrame, Software, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MapFrame, Window, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MapDraw, Software, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MapDraw, Window, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TitleDraw, Window, true)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
