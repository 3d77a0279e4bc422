// tt_levelpilot: flies the pig in headless direct play by following the good line of the
// section under it (maps/NAME.line.json, written by build_levels.py; in a boss map, the
// line of the looping piece the pig is over), and writes the taps it made as an input
// script that the game replays exactly.
//
//   tt_levelpilot Tilemap1_2 content/replays/Tilemap1_2.txt [--seed N] [--content DIR]
//   tt_levelpilot --stage Tilemap1_1 content/replays/Stage1.txt [--seed N] [--content DIR]
//
// One section: exit code 0 when the pig walked out of it. With --stage, one run from the
// section through every section the stage map loads after it, up to the boss and its
// defeat: exit code 0 when the boss was beaten and the pig landed (the boss-beaten screen
// was asked for). 1 when the pig died or time ran out.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/trace.h"
#include "engine/input/input.h"
#include "engine/loop/engine.h"
#include "engine/physics/rigidbody.h"
#include "frame/common.h"
#include "frame/main_behaviour.h"
#include "frame/object_manager.h"
#include "game/map_manager.h"
#include "game/player.h"
#include "pilot/pilot.h"

namespace {

using pilot::kFrame;
using pilot::Line;

// The line under the pig and the pig's x along it; null when there is none.
struct Under {
  const Line* line = nullptr;
  float x = 0;
};

class Lines {
 public:
  explicit Lines(std::string content) : content_(std::move(content)) {}
  const Line& Of(const std::string& name) {
    auto it = lines_.find(name);
    if (it == lines_.end()) {
      Line l;
      pilot::ReadLine(content_, name, l);
      it = lines_.emplace(name, l).first;
    }
    return it->second;
  }

 private:
  std::string content_;
  std::map<std::string, Line> lines_;
};

// The section the stage map has on screen (a boss map: the piece under the pig).
Under Stage_Line(eng::Engine& engine, eng::Object* pig, Lines& lines) {
  ztMapManager* mm = ztMain::Get_ObjMgr()->Get_MapManager();
  int m = mm->Get_StageM(), s = mm->Get_StageS();
  eng::Object* map = engine.GetScene().Find(ztMapManager::Section_Name(m, s));
  Under u;
  if (s == -1 && map) {
    for (size_t k = 0; k < map->Children().size(); k++) {
      eng::Object* piece = map->Children()[k];
      if (piece->Name().rfind("Tilemap", 0) != 0) continue;
      const Line& l = lines.Of(map->Name() + "_" + piece->Name().substr(7));
      float px = pig->LocalPosition().x - piece->LocalPosition().x;
      if (px >= -0.5f && px <= l.Length()) {
        u.line = &l;
        u.x = px;
        break;
      }
    }
  } else if (map) {
    u.line = &lines.Of(map->Name());
    u.x = pig->LocalPosition().x - map->LocalPosition().x;
  }
  return u;
}

}  // namespace

int main(int argc, char** argv) {
  // "--stage" may stand anywhere; the rest is the pilots' common command line.
  bool stage = false;
  std::vector<char*> rest;
  for (int i = 0; i < argc; i++) {
    if (i > 0 && std::strcmp(argv[i], "--stage") == 0)
      stage = true;
    else
      rest.push_back(argv[i]);
  }
  const char* tool = "tt_levelpilot";
  pilot::Args args;
  if (!pilot::ParseArgs(static_cast<int>(rest.size()), rest.data(), tool, TT_CONTENT_DIR, args))
    return 2;
  const std::string &section = args.section, &out_path = args.out, &content = args.content;
  const uint64_t seed = args.seed;
  pilot::UseOfflineStore(std::string(stage ? "tt-stagepilot-" : "tt-autopilot-") + section);

  Lines lines(content);
  Line section_line;
  if (!stage && !pilot::ReadLine(content, section, section_line)) {
    std::fprintf(stderr, "%s: no line for %s\n", tool, section.c_str());
    return 2;
  }

  bool walked_out = false, won = false, dead = false;
  int boss_hits = 0;
  eng::Trace::SetSink([&](const nlohmann::json& e) {
    if (e["ev"] == "pig_walked_out") walked_out = true;
    if (e["ev"] == "pig_dead") dead = true;
    if (e["ev"] == "display" && e["form"] == Common::ZT_FORM_WIN) won = true;
    if (e["ev"] == "sound" && e["index"] == 10) boss_hits++;
  });
  pilot::DirectPlay play;
  if (std::string e = play.Start(content, section, seed); !e.empty()) {
    std::fprintf(stderr, "%s: %s\n", tool, e.c_str());
    return 2;
  }
  eng::Engine& engine = play.engine;
  eng::Object* pig = engine.GetScene().Find("Player");
  eng::Object* map = engine.GetScene().Find(section);
  auto* body = pig->Get<eng::Rigidbody2D>();
  auto& input = eng::Input::Of(engine);
  auto done = [&] { return dead || (stage ? won : walked_out); };

  std::vector<double> taps;
  const int max_frames = 60 * (stage ? 600 : 120);
  int last_tap = -100;
  int frame = 0;
  for (; frame < max_frames && !done(); frame++) {
    auto* player = pig->Get<ztPlayer>();
    Under under;
    if (stage) {
      if (player && ztMain::Get_ObjMgr() && player->Is_Started() && !player->Is_Exit() &&
          !player->Is_Win())
        under = Stage_Line(engine, pig, lines);
    } else if (player && player->Is_Started() && !player->Is_Exit()) {
      under = {&section_line, pig->LocalPosition().x - map->LocalPosition().x};
    }
    if (under.line) {
      // Aim half a jump below the line, looking a little ahead, so that the pig's arcs
      // centre on it.
      float target =
          std::max(under.line->At(under.x + 0.6f), under.line->At(under.x + 1.4f)) - 0.55f;
      float y = pig->LocalPosition().y, vy = body->Velocity().y;
      if (y < target && vy < 1.0f && frame - last_tap >= 6) {
        input.Feed(eng::InputEvent::Key(eng::keys::kSpace, true));
        input.Feed(eng::InputEvent::Key(eng::keys::kSpace, false));
        taps.push_back((frame + 0.5) * kFrame);
        last_tap = frame;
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
  if (stage)
    out << "# " << section
        << " to the boss: taps for headless direct play at 60 frames a second, seed " << seed
        << "\n# written by tools/levels/pilot.cpp (tt_levelpilot --stage); "
        << (won ? "the boss is beaten" : "the pig does not make it") << " after " << frame
        << " frames\n";
  else
    out << "# " << section << ": taps for headless direct play at 60 frames a second, seed " << seed
        << "\n# written by tools/levels/pilot.cpp (tt_levelpilot); "
        << (walked_out ? "the pig walks out" : "the pig does not make it") << " after " << frame
        << " frames\n";
  char buf[64];
  for (double t : taps) {
    std::snprintf(buf, sizeof buf, "%.4f tap\n", t);
    out << buf;
  }
  const char* end = dead ? "died" : "ran out of time";
  if (stage)
    std::printf("%s: %s in %s at (%.2f, %.2f) after %d frames (%.1f s), %zu taps, %d boss hits\n",
                section.c_str(), won ? "boss beaten" : end, where.c_str(), at.x, at.y, frame,
                frame * kFrame, taps.size(), boss_hits);
  else
    std::printf("%s: %s after %d frames (%.1f s), %zu taps\n", section.c_str(),
                walked_out ? "walked out" : end, frame, frame * kFrame, taps.size());
  return (stage ? won : walked_out) ? 0 : 1;
}
