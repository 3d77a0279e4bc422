// tt_screens_pilot: plays one run from the title screen through the screens in headless
// normal play, the way a player would, and writes what it did as an input script that the
// game replays exactly (same frame rate and seed):
//
//   tt_screens_pilot tests/fixtures/screens/run.txt [--seed N] [--content DIR]
//
// The run: start; the ready tap; fly (following each section's good line) until there
// are points for a continue; fall; continue for points; fly, pause and resume; fall;
// restart; the ready tap; fall; back to the title. Also prints the moments at which each
// screen stands, for --screenshot. Exit code 0 when every step was reached.
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "data/char_data.h"
#include "engine/core/object.h"
#include "engine/core/trace.h"
#include "engine/input/input.h"
#include "engine/loop/engine.h"
#include "engine/loop/setup.h"
#include "engine/physics/rigidbody.h"
#include "engine/platform/random.h"
#include "engine/scene/loader.h"
#include "engine/scene/registry.h"
#include "engine/store/store.h"
#include "frame/common.h"
#include "frame/config.h"
#include "frame/main_behaviour.h"
#include "frame/object_manager.h"
#include "game/char_manager.h"
#include "game/map_manager.h"
#include "game/player.h"
#include "game/register.h"
#include "pilot/pilot.h"
#include "screens/form_base.h"
#include "screens/gui_manager.h"

namespace {

using pilot::kFrame;
using pilot::Line;

Line Load_Line(const std::string& content, const std::string& section) {
  Line line;
  pilot::ReadLine(content, section, line);
  return line;
}

// The steps of the run, in order.
enum class Step {
  Title,
  Ready1,
  Fly1,
  Fall1,

  Fly2,
  Paused,
  Fly3,
  Fall2,
  Ready2,
  Fall3,
  Menu,
  Done
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: tt_screens_pilot OUT.txt [--seed N] [--content DIR]\n");
    return 2;
  }
  std::string out_path = argv[1], content = TT_CONTENT_DIR;
  uint64_t seed = 1;
  for (int i = 2; i + 1 < argc; i += 2) {
    std::string f = argv[i];
    if (f == "--seed") seed = std::stoull(argv[i + 1]);
    if (f == "--content") content = argv[i + 1];
  }
  pilot::UseOfflineStore("tt-screens-pilot");

  // The same set-up as the game executable headless.
  eng::Engine engine;
  eng::Random::Global().Seed(seed);
  eng::SetUp(engine, content);
  RegisterAllComponents(eng::ComponentRegistry::Global());
  if (!eng::LoadSceneFile(content + "/scenes/game.json", engine.GetScene()).read) return 2;
  auto& input = eng::Input::Of(engine);
  eng::Object* pig = engine.GetScene().Find("Player");

  std::vector<std::string> lines, shots;
  Step step = Step::Title;
  int frame = 0, since = 0, wait = 0, last_tap = -100;
  auto now = [&] { return (frame + 0.5) * kFrame; };
  auto emit = [&](const std::string& what) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%.4f %s", now(), what.c_str());
    lines.push_back(buf);
  };
  auto shot = [&](const char* name, double at) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s@%.2f", name, at);
    shots.push_back(buf);
  };
  auto click = [&](const std::string& name) {
    input.Feed(eng::InputEvent::Click(name));
    emit("click-object " + name);
  };
  auto next = [&](Step s) {
    step = s;
    since = 0;
    wait = 0;
  };
  auto shown = [&](int form) {
    ztObjectManager* om = ztMain::Get_ObjMgr();
    ztIFormBase* f = om ? om->Get_GUIManager()->Get_Form(form) : nullptr;
    return f && f->Get_Active();
  };
  // The ready screen's panel stays up after its tap; its button shows whether it waits.
  auto live = [&](const char* name) {
    eng::Object* o = engine.GetScene().Find(name);
    return o && o->ActiveInHierarchy();
  };
  auto fly = [&] {
    auto* player = pig->Get<ztPlayer>();
    ztMapManager* map = ztMain::Get_ObjMgr()->Get_MapManager();
    if (!player || !player->Is_Started() || player->Is_Exit() || player->Is_Dead()) return;
    std::string section = ztMapManager::Section_Name(map->Get_StageM(), map->Get_StageS());
    static std::string loaded;
    static Line line;
    if (section != loaded) line = Load_Line(content, loaded = section);
    eng::Object* m = engine.GetScene().Find(section);
    float mx = pig->LocalPosition().x - (m ? m->LocalPosition().x : 0);
    float target = std::max(line.At(mx + 0.6f), line.At(mx + 1.4f)) - 0.55f;
    float y = pig->LocalPosition().y, vy = pig->Get<eng::Rigidbody2D>()->Velocity().y;
    if (y < target && vy < 1.0f && frame - last_tap >= 6) {
      input.Feed(eng::InputEvent::Key(eng::keys::kSpace, true));
      input.Feed(eng::InputEvent::Key(eng::keys::kSpace, false));
      emit("tap");
      last_tap = frame;
    }
  };
  auto points = [] { return ztMain::Get_ObjMgr()->Get_CharManager()->Get_PData()->Get_Point(); };

  const int max_frames = 60 * 180;
  for (; frame < max_frames && step != Step::Done; frame++, since++) {
    double s = since * kFrame;
    switch (step) {
      case Step::Title:
        if (s >= 1.0) {
          shot("title", now() - 0.1);
          click("BU_00001");
          next(Step::Ready1);
        }
        break;
      case Step::Ready1:
      case Step::Ready2:
        // Wait on the ready screen a moment, as a player reads it, then tap.
        if (shown(Common::ZT_FORM_READY) && live("BU_01102") && ++wait == 50) {
          if (step == Step::Ready1) shot("ready", now() - 0.2);
          click("BU_01102");
          next(step == Step::Ready1 ? Step::Fly1 : Step::Fall3);
        }
        break;
      case Step::Fly1:
        fly();
        if (s > 2.5 && shots.size() == 2) shot("play", now());
        if (points() >= 5 && s > 4.0) next(Step::Fall1);
        break;
      case Step::Fall1:
      case Step::Fall2:
      case Step::Fall3:
        // After the second ready tap one jump, so that the pig falls back at once.
        if (step == Step::Fall3 && since == 20) {
          input.Feed(eng::InputEvent::Key(eng::keys::kSpace, true));
          input.Feed(eng::InputEvent::Key(eng::keys::kSpace, false));
          emit("tap");
        }
        // The game-over screen: read it, then choose.
        if (shown(Common::ZT_FORM_DEAD) && ++wait == 70) {
          shot(step == Step::Fall1   ? "dead1"
               : step == Step::Fall2 ? "dead2"
                                     : "dead3",
               now() - 0.3);
          if (step == Step::Fall1) {
            click("BU_10102");
            next(Step::Fly2);
          } else if (step == Step::Fall2) {
            click("BU_10103");
            next(Step::Ready2);
          } else {
            click("BU_10105");
            next(Step::Menu);
          }
        }
        break;
      case Step::Fly2:
        fly();
        if (s > 2.0) {
          click("BU_01001");
          shot("pause", now() + 0.5);
          next(Step::Paused);
        }
        break;
      case Step::Paused:
        if (s > 1.0) {
          click("BU_01200");
          next(Step::Fly3);
        }
        break;
      case Step::Fly3:
        fly();
        if (s > 1.5) next(Step::Fall2);
        break;
      case Step::Menu:
        if (s > 1.5) {
          shot("title_again", now() - 0.3);
          next(Step::Done);
        }
        break;
      case Step::Done:
        break;
    }
    engine.Frame(kFrame);
  }
  int score = ztMain::Get_ObjMgr()->Get_CharManager()->Get_PData()->Get_Point();
  ztMain::Shutdown();

  std::ofstream out(out_path);
  out << "# One run through the screens from the title, headless at 60 frames a second, seed "
      << seed << ":\n# start, ready tap, fly, fall, continue for points, fly, pause, resume, "
      << "fall,\n# restart, ready tap, fall, menu. Written by tools/screens (tt_screens_pilot).\n";
  for (auto& l : lines) out << l << "\n";
  std::printf("%s after %d frames (%.1f s), %zu events, %d points left\nframes: %d\n",
              step == Step::Done ? "done" : "stuck", frame, frame * kFrame, lines.size(), score,
              frame + 1);
  for (auto& s : shots) std::printf("--screenshot %s\n", s.c_str());
  return step == Step::Done ? 0 : 1;
}
