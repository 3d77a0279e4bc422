#include "app/level_check.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "app/check/search.h"
#include "app/replay.h"
#include "data/char_data.h"
#include "engine/core/object.h"
#include "engine/core/trace.h"
#include "engine/input/input.h"
#include "engine/input/replay.h"
#include "engine/loop/engine.h"
#include "engine/physics/rigidbody.h"
#include "frame/main_behaviour.h"
#include "frame/object_manager.h"
#include "game/boss.h"
#include "game/map_manager.h"
#include "game/player.h"
#include "game/tile_move.h"

namespace {

using check::kAlive;
using check::kDead;
using check::kDone;
using check::kLost;
using check::Slot;
using check::Status;
using nlohmann::json;

// What the trace says about the pig that the behaviours do not keep.
struct Watch {
  std::string killer;
  bool walked_out = false, boss_landed = false;
};
Watch g_watch;

void Watch_Trace() {
  eng::Trace::SetSink([](const json& e) {
    const std::string& ev = e["ev"].get_ref<const std::string&>();
    if (ev == "pig_hit_solid" || ev == "barrier") g_watch.killer = e.value("name", "");
    if (ev == "pig_walked_out") g_watch.walked_out = true;
    // The pig that beat the boss landed: the win (or ending) screen is asked for.
    if (ev == "display" && (e.value("form", 0) == 1400 || e.value("form", 0) == 10600))
      g_watch.boss_landed = true;
  });
}

ztPlayer* Pig() {
  ztObjectManager* om = ztMain::Get_ObjMgr();
  return om ? om->Find<ztPlayer>("Player") : nullptr;
}

// How far the current section's tile map has scrolled from its start.
float Progress() {
  ztObjectManager* om = ztMain::Get_ObjMgr();
  if (!om) return 0;
  ztMapManager* map = om->Get_MapManager();
  ztTileMove* tiles =
      om->Find<ztTileMove>(ztMapManager::Section_Name(map->Get_StageM(), map->Get_StageS()));
  if (!tiles) return 0;
  return tiles->Start_Position().x - tiles->GetObject()->LocalPosition().x;
}

uint64_t Mix(uint64_t h, int64_t v) {
  h ^= static_cast<uint64_t>(v) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  return h;
}

class Sim : public check::Check_Sim {
 public:
  Sim(eng::Engine& engine, const Level_Check_Options& o) : engine_(engine), o_(o) {}

  ztPlayer* Pig() {
    if (!pig_) pig_ = ::Pig();
    return pig_;
  }

  // The boss of the section being played, if it is a boss section.
  ztBoss* Boss() {
    if (!boss_looked_) {
      boss_looked_ = true;
      for (ztBoss* b : engine_.GetScene().FindComponents<ztBoss>())
        if (b->GetObject()->ActiveInHierarchy()) boss_ = b;
    }
    return boss_;
  }

  // The player's bullets, listed again only when the scene's components change (a walk
  // over every loaded component at each decision would cost more than the play).
  const std::vector<ztBullet*>& Bullets() {
    eng::Scene& scene = engine_.GetScene();
    if (!bullets_listed_ || bullets_version_ != scene.ComponentsVersion()) {
      bullets_ = scene.FindComponents<ztBullet>();
      bullets_version_ = scene.ComponentsVersion();
      bullets_listed_ = true;
    }
    return bullets_;
  }

  Status Now() override {
    ztPlayer* pig = Pig();
    if (!pig) return kDead;
    if (pig->Is_Exit() || pig->Is_Win()) return kDone;
    if (pig->Is_Dead()) return kDead;
    if (engine_.Time() > o_.max_seconds) return kLost;
    return kAlive;
  }

  // One decision: a tap (or none) in the first frame, then frames to the next point.
  Status Advance(bool tap) override {
    if (tap) Tap();
    Status s = kAlive;
    for (int i = 0; i < o_.decision_frames && s == kAlive; i++) {
      engine_.Frame(o_.frame_seconds);
      s = Now();
    }
    return s;
  }

  // A press and release in the middle of the screen, where direct play has no widget.
  void Tap() {
    using T = eng::InputEvent::Type;
    eng::Input& in = eng::Input::Of(engine_);
    in.Feed(eng::InputEvent::Pointer(T::PointerDown, {240, 400}));
    in.Feed(eng::InputEvent::Pointer(T::PointerUp, {240, 400}));
  }

  void Fill(Slot& s, Status st) override {
    s.status = st;
    s.pid = getpid();
    s.time = engine_.Time();
    s.progress = Progress();
    std::snprintf(s.killer, sizeof s.killer, "%s", g_watch.killer.c_str());
    ztPlayer* pig = Pig();
    if (!pig) return;
    eng::Vec2 p = pig->GetObject()->LocalPosition();
    eng::Rigidbody2D* body = pig->GetObject()->Get<eng::Rigidbody2D>();
    s.x = p.x;
    s.y = p.y;
    s.vy = body ? body->Velocity().y : 0;
    s.hearts = pig->Get_PData() ? pig->Get_PData()->Get_Heart() : 0;
    s.boss_hp = Boss() ? Boss()->Hp : -1;
    s.shots = 0;
    if (Boss())
      for (ztBullet* b : Bullets())
        if (b->Is_Flying() && !b->Has_Hit()) s.shots++;
    bool grace = engine_.Time() < pig->Skip_Col();
    auto q = [](float v, float step) { return static_cast<int64_t>(std::lround(v / step)); };
    uint64_t k = 1469598103934665603ull;
    for (int64_t v :
         {q(s.x, 0.1f), q(s.y, 0.08f), q(s.vy, 0.4f), int64_t{s.hearts}, int64_t{grace}})
      k = Mix(k, v);
    s.key = k;
  }

 private:
  eng::Engine& engine_;
  const Level_Check_Options& o_;
  ztPlayer* pig_ = nullptr;
  ztBoss* boss_ = nullptr;
  bool boss_looked_ = false;
  std::vector<ztBullet*> bullets_;
  uint64_t bullets_version_ = 0;
  bool bullets_listed_ = false;
};

// Plays the found path in this (untouched) process and writes it as a replay; true when
// it completes the section here too.
bool Write_Solution(eng::Engine& engine, Sim& sim, const Level_Check_Options& o,
                    const std::vector<uint8_t>& path, json& figures, std::string& error) {
  eng::ReplayRecorder recorder(engine);
  Status st = kAlive;
  for (size_t i = 0; i < path.size() && st == kAlive; i++) st = sim.Advance(path[i] != 0);
  if (st != kDone) {
    error = "the found path does not complete the section when played again";
    return false;
  }
  // Let the pig walk out (or land after the boss) so the file ends past the section.
  ztPlayer* pig = sim.Pig();
  bool boss = pig && pig->Is_Win();
  for (int i = 0; i < 600 && !(boss ? g_watch.boss_landed : g_watch.walked_out); i++)
    engine.Frame(o.frame_seconds);
  // And the boss's points, 300 ms after the landing.
  for (int i = 0; boss && i < 30; i++) engine.Frame(o.frame_seconds);
  if (o.solution.empty()) return true;
  eng::ReplayLog log;
  log.header = o.header;
  log.header["check"] = figures;
  log.frames = recorder.Frames();
  json state = Final_State(engine);
  log.end = {{"state", state}, {"hash", State_Hash(state)}};
  std::ofstream out(o.solution, std::ios::binary | std::ios::trunc);
  out << log.Write();
  out.close();
  if (!out) {
    error = "cannot write " + o.solution;
    return false;
  }
  return true;
}

}  // namespace

int Run_Level_Check(eng::Engine& engine, const Level_Check_Options& o) {
  auto started = std::chrono::steady_clock::now();
  Watch_Trace();
  // On the heap: its cached pointers belong to the state of the path it runs in.
  auto sim = std::make_unique<Sim>(engine, o);
  json result, paths;  // paths: how they were kept (not part of a solution's figures)
  auto finish = [&](int code) {
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    result["seconds"] = std::round(seconds * 10) / 10;
    if (!paths.is_null()) result["paths"] = paths;
    std::printf("%s\n", result.dump().c_str());
    std::fflush(stdout);
    eng::Trace::SetSink(nullptr);
    return code;
  };
  // A boss section is won by beating the boss: without one there is nothing to find.
  std::string direct = o.header.value("direct", "");
  bool boss_section = direct.size() > 2 && direct.compare(direct.size() - 2, 2, "_B") == 0;
  if (boss_section && !sim->Boss()) {
    result = {{"passable", false},
              {"error", "a boss section without an active boss (ztBoss): nothing to beat"}};
    return finish(1);
  }
  // Narrow beams first: an open section is passed quickly, and the beam a section needs
  // says something about it too.
  std::vector<uint8_t> solution;
  int code = 1, max_beam = std::clamp(o.beam, 1, check::kMaxBeam);
  json tried = json::array();
  std::string why;
  std::vector<check::Beam_Result> runs;
  // The frames from here up hold the engine and the rest of the game's state.
  if (check::Search_In_Process(*sim, max_beam, &code, runs, solution, paths, why)) {
    for (const check::Beam_Result& run : runs) {
      result = {{"beam", run.beam}, {"decision_s", o.decision_frames * o.frame_seconds}};
      code = run.code;
      if (code == 2)
        result["error"] = run.error;
      else
        check::Report(run.figures, o, code == 0, solution, result);
      tried.push_back(run.beam);
    }
  } else {
    for (int beam = std::min(6, max_beam);; beam = std::min(beam * 2, max_beam)) {
      result = {{"beam", beam}, {"decision_s", o.decision_frames * o.frame_seconds}};
      code = check::Search_Forked(*sim, o, beam, result, solution);
      tried.push_back(beam);
      if (code != 1 || beam == max_beam) break;
    }
    paths = {{"kept", "forked"}, {"why", why}};
  }
  result["beams_tried"] = tried;
  if (code != 0) return finish(code);
  std::string error;
  json figures = result;
  if (!Write_Solution(engine, *sim, o, solution, figures, error)) {
    result["error"] = error;
    return finish(2);
  }
  if (!o.solution.empty()) result["solution"] = o.solution;
  return finish(0);
}
