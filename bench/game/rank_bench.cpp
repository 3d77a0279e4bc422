// The ranking screen scrolled through all 99 places with every picture in place (96 rows
// and the podiums, pictures from the cache), over the game scene: one whole frame of the
// game loop each iteration (managers, UI, drawing and presenting), the list moved 37
// pixels a frame, back and forth. In the window renderer (needs a display, e.g.
// xvfb-run -a) and in software. CPU time per frame is the figure to watch.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "data/json_object.h"
#include "engine/core/log.h"
#include "engine/loop/engine.h"
#include "engine/loop/setup.h"
#include "engine/net/http.h"
#include "engine/render/draw_system.h"
#include "engine/render/renderer.h"
#include "engine/render/resources.h"
#include "engine/render/texture.h"
#include "engine/scene/loader.h"
#include "engine/scene/registry.h"
#include "engine/store/store.h"
#include "engine/ui/widget.h"
#include "frame/common.h"
#include "frame/config.h"
#include "frame/main_behaviour.h"
#include "frame/object_manager.h"
#include "game/register.h"
#include "screens/form_rank.h"
#include "screens/gui_manager.h"
#include "social/cache_manager.h"

namespace {

const std::string kContent = TT_SOURCE_DIR "/content";

std::shared_ptr<eng::Texture> Picture(int k) {
  eng::Image img(50, 50);
  for (int y = 0; y < 50; y++)
    for (int x = 0; x < 50; x++)
      img.Set(x, y,
              0x40000000u * static_cast<uint32_t>(k % 4) + 0x00406000u + (x * 4u << 8) + 0xffu);
  return std::make_shared<eng::Texture>(std::move(img), "pic" + std::to_string(k));
}

void Scroll_Rank(benchmark::State& state, std::unique_ptr<eng::Renderer> renderer) {
  if (!renderer) return state.SkipWithError("no renderer");
  namespace fs = std::filesystem;
  fs::path data = fs::temp_directory_path() / "tt-rank-bench";
  fs::create_directories(data);
  eng::Store::Default().Open((data / "store.db").string());
  ztConfig::Get().Set("server_url", "http://127.0.0.1:9/");
  ztConfig::Get().Set("log_server_url", "http://127.0.0.1:9/");
  eng::SetLogToStderr(false);
  RegisterAllComponents(eng::ComponentRegistry::Global());
  {
    auto engine = std::make_unique<eng::Engine>();
    // Drawing only: the rank screen's widgets need no animation.
    eng::SetUp(*engine, kContent, {.presentation = false});
    eng::HttpClient::Of(*engine).SetOffline("benchmark");
    eng::DrawSystem draw(*engine, *renderer);
    eng::LoadSceneFile(kContent + "/scenes/game.json", engine->GetScene());
    engine->Frame(1.0 / 60);
    ztObjectManager* om = ztMain::Get_ObjMgr();
    auto* rank = static_cast<ztFormRank*>(om->Get_GUIManager()->Get_Form(Common::ZT_FORM_RANK));
    om->Get_GUIManager()->Display(Common::ZT_FORM_MENU, false, false);
    rank->Play(true, false, false);
    vqJsonObject doc(vqJsonObject::Type::ARRAY);
    for (int k = 0; k < Common::ZT_MAX_RANK; k++) {
      vqJsonPtr e = vqJsonObject::obj();
      e->Add_Field("score", 9000 - 37 * k);
      e->Add_Field("stage_m", k % 4);
      e->Add_Field("stage_s", k % 5);
      std::string fb = k % 7 == 5 ? "" : "p" + std::to_string(k);
      e->Add_Field("fb", fb);
      if (!fb.empty()) om->Get_CacheManager()->Add_FBCache(fb, Picture(k));
      doc.Add(e);
    }
    rank->Refresh_Rank(doc);
    auto* scroll = rank->_Find_ScrollView("SC_01500");
    if (!scroll) return state.SkipWithError("no scroll view");
    for (int f = 0; f < 30; f++) engine->Frame(1.0 / 60);  // text laid out, textures uploaded
    float offset = 0, step = 37;
    for (auto _ : state) {
      offset += step;
      if (offset > scroll->MaxOffset() || offset < 0) {
        step = -step;
        offset += 2 * step;
      }
      scroll->SetOffset(offset);
      engine->Frame(1.0 / 60);
    }
    state.SetLabel(renderer->DeviceName());
    ztMain::Shutdown();
  }
  eng::Store::Default().Close();
}

void BM_RankScrollWindow(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) return state.SkipWithError("no DISPLAY (run under xvfb-run -a)");
  eng::WindowOptions options;
  options.vsync = false;
  Scroll_Rank(state, eng::Renderer::CreateWindow(options));
}
BENCHMARK(BM_RankScrollWindow)->Unit(benchmark::kMillisecond);

void BM_RankScrollSoftware(benchmark::State& state) {
  Scroll_Rank(state, eng::Renderer::CreateHeadless());
}
BENCHMARK(BM_RankScrollSoftware)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
