// tt_autopilot: flies the pig through one section in headless direct play by following
// the section's good line (maps/NAME.line.json, written by build_levels.py), and writes
// the taps it made as an input script that the game replays exactly:
//
//   tt_autopilot Tilemap1_2 content/replays/Tilemap1_2.txt [--seed N] [--content DIR]
//
// Exit code 0 when the pig walked out of the section, 1 when it died or ran out of time.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "data/char_data.h"
#include "engine/anim/anim_system.h"
#include "engine/core/log.h"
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
#include "frame/config.h"
#include "frame/main_behaviour.h"
#include "frame/object_manager.h"
#include "game/char_manager.h"
#include "game/direct_play.h"
#include "game/player.h"
#include "game/register.h"
#include "pilot/pilot.h"

namespace {

using pilot::kFrame;
using pilot::Line;

}  // namespace

int main(int argc, char** argv) {
  pilot::Args args;
  if (!pilot::ParseArgs(argc, argv, "tt_autopilot", TT_CONTENT_DIR, args)) return 2;
  const std::string &section = args.section, &out_path = args.out, &content = args.content;
  const uint64_t seed = args.seed;
  pilot::UseOfflineStore("tt-autopilot-" + section);

  Line line;
  if (!pilot::ReadLine(content, section, line)) {
    std::fprintf(stderr, "tt_autopilot: no line for %s\n", section.c_str());
    return 2;
  }

  // The same set-up as the game executable in headless direct play.
  bool walked_out = false, dead = false;
  eng::Trace::SetSink([&](const nlohmann::json& e) {
    if (e["ev"] == "pig_walked_out") walked_out = true;
    if (e["ev"] == "pig_dead") dead = true;
  });
  pilot::DirectPlay play;
  if (std::string e = play.Start(content, section, seed); !e.empty()) {
    std::fprintf(stderr, "tt_autopilot: %s\n", e.c_str());
    return 2;
  }
  eng::Engine& engine = play.engine;
  eng::Object* pig = engine.GetScene().Find("Player");
  eng::Object* map = engine.GetScene().Find(section);
  auto* body = pig->Get<eng::Rigidbody2D>();
  auto& input = eng::Input::Of(engine);

  std::vector<double> taps;
  const int max_frames = 60 * 120;
  int last_tap = -100;
  int frame = 0;
  for (; frame < max_frames && !walked_out && !dead; frame++) {
    auto* player = pig->Get<ztPlayer>();
    if (player && player->Is_Started() && !player->Is_Exit()) {
      float mx = pig->LocalPosition().x - map->LocalPosition().x;
      // Aim half a jump below the line, looking a little ahead, so that the pig's arcs
      // centre on it.
      float target = std::max(line.At(mx + 0.6f), line.At(mx + 1.4f)) - 0.55f;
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
  ztMain::Shutdown();
  eng::Trace::SetSink(nullptr);

  std::ofstream out(out_path);
  out << "# " << section << ": taps for headless direct play at 60 frames a second, seed " << seed
      << "\n# written by tools/levels/autopilot (tt_autopilot); "
      << (walked_out ? "the pig walks out" : "the pig does not make it") << " after " << frame
      << " frames\n";
  char buf[64];
  for (double t : taps) {
    std::snprintf(buf, sizeof buf, "%.4f tap\n", t);
    out << buf;
  }
  std::printf("%s: %s after %d frames (%.1f s), %zu taps\n", section.c_str(),
              walked_out ? "walked out" : (dead ? "died" : "ran out of time"), frame,
              frame * kFrame, taps.size());
  return walked_out ? 0 : 1;
}
