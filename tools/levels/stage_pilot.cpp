// tt_stagepilot: flies the pig through a whole main stage in one headless direct-play
// run, from its first section through every section the stage map loads after it, up
// to the boss and its defeat, by following each section's good line (and, in the boss
// map, the line of the looping piece the pig is over). Writes the taps as an input
// script that the game replays exactly:
//
//   tt_stagepilot Tilemap1_1 content/replays/Stage1.txt [--seed N] [--content DIR]
//
// Exit code 0 when the boss was beaten and the pig landed (the boss-beaten screen was
// asked for), 1 when the pig died or time ran out.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/anim/anim_system.h"
#include "engine/core/object.h"
#include "engine/core/paths.h"
#include "engine/core/trace.h"
#include "engine/input/input.h"
#include "engine/loop/engine.h"
#include "engine/physics/rigidbody.h"
#include "engine/platform/random.h"
#include "engine/render/resources.h"
#include "engine/scene/loader.h"
#include "engine/store/store.h"
#include "engine/ui/input_bridge.h"
#include "engine/ui/ui_root.h"
#include "frame/common.h"
#include "frame/config.h"
#include "frame/main_behaviour.h"
#include "frame/object_manager.h"
#include "game/direct_play.h"
#include "game/map_manager.h"
#include "game/player.h"
#include "game/register.h"
#include "pilot/pilot.h"

namespace {

using pilot::kFrame;
using pilot::Line;

}  // namespace

int main(int argc, char** argv) {
  pilot::Args args;
  if (!pilot::ParseArgs(argc, argv, "tt_stagepilot", TT_CONTENT_DIR, args)) return 2;
  const std::string &section = args.section, &out_path = args.out, &content = args.content;
  const uint64_t seed = args.seed;
  pilot::UseOfflineStore("tt-stagepilot-" + section);

  bool won = false, dead = false;
  int boss_hits = 0;
  eng::Trace::SetSink([&](const nlohmann::json& e) {
    if (e["ev"] == "pig_dead") dead = true;
    if (e["ev"] == "display" && e["form"] == Common::ZT_FORM_WIN) won = true;
    if (e["ev"] == "sound" && e["index"] == 10) boss_hits++;
  });
  pilot::DirectPlay play;
  if (std::string e = play.Start(content, section, seed); !e.empty()) {
    std::fprintf(stderr, "tt_stagepilot: %s\n", e.c_str());
    return 2;
  }
  eng::Engine& engine = play.engine;
  eng::Object* pig = engine.GetScene().Find("Player");
  auto* body = pig->Get<eng::Rigidbody2D>();
  auto& input = eng::Input::Of(engine);
  std::map<std::string, Line> lines;
  auto line_of = [&](const std::string& name) -> const Line& {
    auto it = lines.find(name);
    if (it == lines.end()) {
      Line l;
      pilot::ReadLine(content, name, l);
      it = lines.emplace(name, l).first;
    }
    return it->second;
  };

  std::vector<double> taps;
  const int max_frames = 60 * 600;
  int last_tap = -100;
  int frame = 0;
  for (; frame < max_frames && !won && !dead; frame++) {
    auto* player = pig->Get<ztPlayer>();
    ztObjectManager* om = ztMain::Get_ObjMgr();
    if (player && om && player->Is_Started() && !player->Is_Exit() && !player->Is_Win()) {
      ztMapManager* mm = om->Get_MapManager();
      int m = mm->Get_StageM(), s = mm->Get_StageS();
      // Direct play starts with the stage map at 0, 0; the section named on the command
      // line is the one on screen until the first walk out.
      std::string name = frame == 0 || s != -1 ? ztMapManager::Section_Name(m, s) : "";
      eng::Object* map = engine.GetScene().Find(ztMapManager::Section_Name(m, s));
      const Line* line = nullptr;
      float mx = 0;
      if (s == -1 && map) {
        // The boss map: the piece under the pig.
        for (size_t k = 0; k < map->Children().size(); k++) {
          eng::Object* piece = map->Children()[k];
          if (piece->Name().rfind("Tilemap", 0) != 0) continue;
          const Line& l = line_of(map->Name() + "_" + piece->Name().substr(7));
          float px = pig->LocalPosition().x - piece->LocalPosition().x;
          if (px >= -0.5f && px <= l.Length()) {
            line = &l;
            mx = px;
            break;
          }
        }
      } else if (map) {
        line = &line_of(map->Name());
        mx = pig->LocalPosition().x - map->LocalPosition().x;
      }
      if (line) {
        float target = std::max(line->At(mx + 0.6f), line->At(mx + 1.4f)) - 0.55f;
        float y = pig->LocalPosition().y, vy = body->Velocity().y;
        if (y < target && vy < 1.0f && frame - last_tap >= 6) {
          input.Feed(eng::InputEvent::Key(eng::keys::kSpace, true));
          input.Feed(eng::InputEvent::Key(eng::keys::kSpace, false));
          taps.push_back((frame + 0.5) * kFrame);
          last_tap = frame;
        }
      }
    }
    engine.Frame(kFrame);
  }
  std::string where;
  if (ztObjectManager* om = ztMain::Get_ObjMgr())
    where = ztMapManager::Section_Name(om->Get_MapManager()->Get_StageM(),
                                       om->Get_MapManager()->Get_StageS());
  eng::Vec2 at = pig->LocalPosition();
  ztMain::Shutdown();
  eng::Trace::SetSink(nullptr);

  std::ofstream out(out_path);
  out << "# " << section
      << " to the boss: taps for headless direct play at 60 frames a second, seed " << seed
      << "\n# written by tools/levels/stage_pilot.cpp (tt_stagepilot); "
      << (won ? "the boss is beaten" : "the pig does not make it") << " after " << frame
      << " frames\n";
  char buf[64];
  for (double t : taps) {
    std::snprintf(buf, sizeof buf, "%.4f tap\n", t);
    out << buf;
  }
  std::printf("%s: %s in %s at (%.2f, %.2f) after %d frames (%.1f s), %zu taps, %d boss hits\n",
              section.c_str(), won ? "boss beaten" : (dead ? "died" : "ran out of time"),
              where.c_str(), at.x, at.y, frame, frame * kFrame, taps.size(), boss_hits);
  return won ? 0 : 1;
}
