#include "app/level_check.h"

#include <semaphore.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <vector>

#include "app/check/page_states.h"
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

using nlohmann::json;

enum Status : int { kAlive = 0, kDead = 1, kDone = 2, kLost = 3 };

constexpr int kMaxBeam = 128;
// A worker that hears nothing for this long takes it that the checker went away.
constexpr int kWorkerPatienceSeconds = 120;

// One path's report at a decision point, in memory shared by every process.
struct Slot {
  sem_t go;  // the checker says: go on from here, as path number `rank`
  int rank = 0;
  pid_t pid = 0;
  int status = kAlive;
  int hearts = 0;
  int boss_hp = -1;  // -1: no boss in this section
  int shots = 0;     // player bullets on their way to the boss
  float x = 0, y = 0, vy = 0;
  double time = 0;     // game clock
  float progress = 0;  // units the section has scrolled past
  uint64_t key = 0;    // the merged state
  char killer[64] = {};
};

struct Shared {
  sem_t reports;
  Slot slots[2][2 * kMaxBeam];
};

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

class Sim {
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

  Status Now() {
    ztPlayer* pig = Pig();
    if (!pig) return kDead;
    if (pig->Is_Exit() || pig->Is_Win()) return kDone;
    if (pig->Is_Dead()) return kDead;
    if (engine_.Time() > o_.max_seconds) return kLost;
    return kAlive;
  }

  // One decision: a tap (or none) in the first frame, then frames to the next point.
  Status Advance(bool tap) {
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

  void Fill(Slot& s, Status st) {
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
      for (ztBullet* b : engine_.GetScene().FindComponents<ztBullet>())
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
};

bool Wait(sem_t& s, int seconds) {
  timespec until{};
  clock_gettime(CLOCK_REALTIME, &until);
  until.tv_sec += seconds;
  while (sem_timedwait(&s, &until) != 0)
    if (errno != EINTR) return false;
  return true;
}

// A path's process: waits at its decision point for the checker's word, then forks; the
// child taps, the parent does not, and each reports from the next decision point. Paths
// that are not kept are killed, never told: a slot is used again two points later, and
// a told process that was slow to wake would read the next path's command there.
[[noreturn]] void Worker(Shared* sh, Sim& sim, int bank, int index) {
  for (;;) {
    Slot& me = sh->slots[bank][index];
    if (!Wait(me.go, kWorkerPatienceSeconds)) _exit(0);
    int rank = me.rank;
    pid_t pid = fork();
    int branch = pid == 0 ? 1 : 0;
    bank = 1 - bank;
    index = 2 * rank + branch;
    Slot& next = sh->slots[bank][index];
    Status st = pid < 0 ? kDead : sim.Advance(branch == 1);
    sim.Fill(next, st);
    if (pid < 0) std::snprintf(next.killer, sizeof next.killer, "(cannot fork)");
    sem_post(&sh->reports);
    if (st != kAlive) _exit(0);
  }
}

struct Live {
  int index = 0;
  std::vector<uint8_t> path;
};

// The order in which candidates are worth keeping: the boss nearest death (counting the
// shots on their way as hits), then most hearts left.
int Boss_Left(const Slot& s) {
  return s.boss_hp - s.shots;
}
bool Better(const Slot& a, const Slot& b) {
  if (Boss_Left(a) != Boss_Left(b)) return Boss_Left(a) < Boss_Left(b);
  return a.hearts > b.hearts;
}
bool Same_Rank(const Slot& a, const Slot& b) {
  return Boss_Left(a) == Boss_Left(b) && a.hearts == b.hearts;
}

// Up to `n` of the candidates: the best ranked first, spread over the height so that
// the paths kept do not all hug one line.
std::vector<size_t> Choose(const std::vector<const Slot*>& c, size_t n) {
  std::vector<size_t> order(c.size());
  for (size_t i = 0; i < order.size(); i++) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (!Same_Rank(*c[a], *c[b])) return Better(*c[a], *c[b]);
    return c[a]->y < c[b]->y;
  });
  if (order.size() <= n) return order;
  std::vector<size_t> out;
  size_t start = 0;
  while (out.size() < n && start < order.size()) {
    size_t end = start;
    while (end < order.size() && Same_Rank(*c[order[end]], *c[order[start]])) end++;
    size_t group = end - start, want = std::min(group, n - out.size());
    for (size_t k = 0; k < want; k++)
      out.push_back(order[start + (want == 1 ? group / 2 : k * (group - 1) / (want - 1))]);
    start = end;
  }
  return out;
}

double Round2(double v) {
  return std::round(v * 100) / 100;
}

json Where(const Slot& s) {
  return {{"time", Round2(s.time)}, {"x", Round2(s.progress)}, {"pig_y", Round2(s.y)}};
}

// What a search has seen so far; plain data, so it may live in memory no load touches.
struct Figures {
  int64_t expanded = 0, survived = 0, layers = 0;
  int narrowest = 1 << 30;
  bool has_narrowest = false, has_death = false, lost = false;
  Slot narrowest_at, last_death;
};

// One decision point's reports, `reports[2 * r + branch]` for each live path r: counts
// them, merges alive paths that reached the same state, and picks the ones that go on
// (report indices, best first, at most `beam`). Returns the index of the first report
// that completed the section, or -1.
int Judge(const Slot* const* reports, size_t live, int beam, Figures& f, std::vector<int>& keep,
          std::vector<int>& stop) {
  keep.clear();
  stop.clear();
  f.layers++;
  f.expanded += static_cast<int64_t>(2 * live);
  int solved = -1;
  std::vector<const Slot*> alive;
  std::vector<int> index_of;
  std::vector<uint64_t> seen;
  for (size_t r = 0; r < live; r++)
    for (int branch = 0; branch < 2; branch++) {
      int index = static_cast<int>(2 * r) + branch;
      const Slot& s = *reports[index];
      if (s.status == kDone && solved < 0) {
        solved = index;
      } else if (s.status == kDead) {
        if (!f.has_death || s.time >= f.last_death.time) {
          f.last_death = s;
          f.has_death = true;
        }
      } else if (s.status == kLost) {
        f.lost = true;
      } else if (s.status == kAlive) {
        f.survived++;
        if (std::find(seen.begin(), seen.end(), s.key) != seen.end()) {
          stop.push_back(index);
          continue;
        }
        seen.push_back(s.key);
        alive.push_back(&s);
        index_of.push_back(index);
      }
    }
  int width = static_cast<int>(alive.size());
  if (width < f.narrowest && width > 0) {
    f.narrowest = width;
    f.narrowest_at = *alive.front();
    f.has_narrowest = true;
  }
  std::vector<size_t> chosen = solved >= 0 ? std::vector<size_t>{} : Choose(alive, beam);
  for (size_t i : chosen) keep.push_back(index_of[i]);
  for (size_t i = 0; i < alive.size(); i++)
    if (std::find(chosen.begin(), chosen.end(), i) == chosen.end()) stop.push_back(index_of[i]);
  return solved;
}

// The verdict and figures of a search that ran to its end.
int Report(const Figures& f, const Level_Check_Options& o, bool solved,
           const std::vector<uint8_t>& solution, json& result) {
  result["decisions"] = f.layers;
  result["states"] = f.expanded;
  double survival =
      f.expanded ? static_cast<double>(f.survived) / static_cast<double>(f.expanded) : 0;
  result["survival"] = std::round(survival * 1000) / 1000;
  // The share of searched branches that die: 0 for open air, near 100 for a needle's eye.
  result["difficulty"] = std::round((1 - survival) * 1000) / 10;
  if (f.has_narrowest)
    result["narrowest"] = {{"width", f.narrowest}, {"at", Where(f.narrowest_at)}};
  result["passable"] = solved;
  if (!solved) {
    if (f.has_death) {
      json dies_at = Where(f.last_death);
      dies_at["killer"] = f.last_death.killer;
      result["dies_at"] = dies_at;
    }
    if (f.lost)
      result["lost"] = "a path still flies after " +
                       std::to_string(static_cast<int>(o.max_seconds)) +
                       " s of game time without completing the section";
    return 1;
  }
  result["taps"] = std::count(solution.begin(), solution.end(), uint8_t{1});
  return 0;
}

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

// One breadth-first search with this beam, from the untouched state of this process.
// 0: solved (the path in `solution`), 1: no path, 2: the search failed. Figures go to
// `result`.
int Search(Sim& sim, const Level_Check_Options& o, int beam, json& result,
           std::vector<uint8_t>& solution) {
  void* mem =
      mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (mem == MAP_FAILED) {
    result["error"] = "cannot map shared memory";
    return 2;
  }
  Shared* sh = new (mem) Shared();
  sem_init(&sh->reports, 1, 0);
  for (auto& bank : sh->slots)
    for (Slot& s : bank) sem_init(&s.go, 1, 0);
  // Paths whose parent path ended become ours, so none is left behind.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  std::fflush(stdout);
  std::fflush(stderr);

  pid_t root = fork();
  if (root == 0) {
    setpgid(0, 0);             // every path's process is in this group: one kill ends all
    signal(SIGCHLD, SIG_IGN);  // each path's process reaps the ones it forked
    Status st = sim.Now();
    sim.Fill(sh->slots[0][0], st);
    sem_post(&sh->reports);
    if (st == kAlive) Worker(sh, sim, 0, 0);
    _exit(0);
  }
  if (root < 0) {
    result["error"] = "cannot fork";
    return 2;
  }
  setpgid(root, root);  // also here: the group must exist before the first kill

  std::vector<Live> live = {{0, {}}};
  int bank = 0;
  bool search_ok = Wait(sh->reports, kWorkerPatienceSeconds);
  solution.clear();
  bool solved = false;
  Figures f;
  if (sh->slots[0][0].status == kDone) solved = true;
  if (sh->slots[0][0].status != kAlive && !solved) live.clear();

  std::vector<int> keep, stop;
  std::vector<const Slot*> reports;
  while (search_ok && !solved && !live.empty()) {
    for (size_t r = 0; r < live.size(); r++) {
      Slot& s = sh->slots[bank][live[r].index];
      s.rank = static_cast<int>(r);
      sem_post(&s.go);
    }
    for (size_t k = 0; k < 2 * live.size() && search_ok; k++)
      search_ok = Wait(sh->reports, kWorkerPatienceSeconds);
    if (!search_ok) break;
    int nb = 1 - bank;
    reports.clear();
    for (size_t k = 0; k < 2 * live.size(); k++) reports.push_back(&sh->slots[nb][k]);
    int done = Judge(reports.data(), live.size(), beam, f, keep, stop);
    auto path_of = [&](int index) {
      std::vector<uint8_t> path = live[static_cast<size_t>(index / 2)].path;
      path.push_back(static_cast<uint8_t>(index % 2));
      return path;
    };
    if (done >= 0) {
      solved = true;
      solution = path_of(done);
    }
    std::vector<Live> next;
    for (int index : keep) next.push_back({index, path_of(index)});
    // Everything not kept stops.
    for (int index : stop) kill(sh->slots[nb][index].pid, SIGKILL);
    live = std::move(next);
    bank = nb;
    // Paths whose parent already stopped are ours to reap.
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
  }
  // Whatever is left, kept or lost (a path that never reported included), stops.
  kill(-root, SIGKILL);
  while (waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
  }
  munmap(mem, sizeof(Shared));
  if (!search_ok) {
    Report(f, o, false, solution, result);
    result.erase("passable");
    result.erase("dies_at");
    result.erase("lost");
    result["error"] = "the search lost touch with its paths";
    return 2;
  }
  return Report(f, o, solved, solution, result);
}

// The in-process search: each path is a saved state of this process (Page_States), so
// no path costs a process of its own. Its bookkeeping lives in a Workspace, which no load
// touches; nothing on the heap may be held across a load.
constexpr int kMaxDecisions = 1 << 14;
constexpr size_t kMaxNodes = size_t{2} * kMaxBeam * kMaxDecisions;
constexpr int kMaxBeams = 8;

struct Node {
  int32_t parent;  // -1: the first decision
  uint8_t branch;
};

struct Beam_Run {
  int beam = 0, code = 1;
  Figures figures;
  char error[96] = {};
};

struct Workspace {
  Slot reports[2 * kMaxBeam];
  int report_state[2 * kMaxBeam];
  int live_state[kMaxBeam], live_node[kMaxBeam], next_state[kMaxBeam], next_node[kMaxBeam];
  Beam_Run runs[kMaxBeams];
  int run_count = 0;
  uint8_t solution[kMaxDecisions];
  int solution_length = 0;
  uint64_t pages_copied = 0;
  size_t pages_kept = 0;
  Node nodes[kMaxNodes];
  size_t node_count = 0;
};

void Fail_Run(Beam_Run& run, const char* why) {
  run.code = 2;
  std::snprintf(run.error, sizeof run.error, "%s", why);
}

// One breadth-first search with this beam, from state 0 of `store` (the untouched one).
void Search_In_Process(Sim& sim, Page_States& store, Workspace& w, int beam, Beam_Run& run) {
  run.beam = beam;
  run.figures = Figures();
  w.node_count = 0;
  w.solution_length = 0;
  store.Load(0);
  Status st = sim.Now();
  sim.Fill(w.reports[0], st);
  int live = 0;
  if (st == kDone) {
    run.code = 0;
    return;
  }
  if (st == kAlive) {
    w.live_state[0] = store.Save();
    w.live_node[0] = -1;
    live = 1;
  }
  const Slot* reports[2 * kMaxBeam];
  for (size_t k = 0; k < 2 * kMaxBeam; k++) reports[k] = &w.reports[k];
  while (live > 0) {
    if (run.figures.layers >= kMaxDecisions - 1) return Fail_Run(run, "the search ran out of room");
    for (int r = 0; r < live; r++) {
      for (int branch = 0; branch < 2; branch++) {
        int index = 2 * r + branch;
        store.Load(w.live_state[r]);
        Status s = sim.Advance(branch == 1);
        sim.Fill(w.reports[index], s);
        w.report_state[index] = s == kAlive ? store.Save() : -1;
        if (s == kAlive && w.report_state[index] < 0)
          return Fail_Run(run, "the search ran out of room for its paths");
      }
      store.Drop(w.live_state[r]);
      if (!store.Healthy())
        return Fail_Run(run, "the saved states could not be kept (the heap outgrew its room)");
    }
    // Scratch on the heap: made after this layer's last load and gone before the next.
    std::vector<int> keep, stop;
    int done = Judge(reports, static_cast<size_t>(live), beam, run.figures, keep, stop);
    auto add_node = [&](int index) {
      if (w.node_count == kMaxNodes) return -1;
      w.nodes[w.node_count] = {w.live_node[index / 2], static_cast<uint8_t>(index % 2)};
      return static_cast<int>(w.node_count++);
    };
    for (int index : stop) store.Drop(w.report_state[index]);
    if (done >= 0) {
      for (int index : keep) store.Drop(w.report_state[index]);
      int node = add_node(done);
      if (node < 0) return Fail_Run(run, "the search ran out of room");
      int n = 0;
      for (int at = node; at >= 0; at = w.nodes[at].parent) w.solution[n++] = w.nodes[at].branch;
      std::reverse(w.solution, w.solution + n);
      w.solution_length = n;
      run.code = 0;
      return;
    }
    int next = 0;
    for (int index : keep) {
      int node = add_node(index);
      if (node < 0) return Fail_Run(run, "the search ran out of room");
      w.next_state[next] = w.report_state[index];
      w.next_node[next] = node;
      next++;
    }
    std::copy(w.next_state, w.next_state + next, w.live_state);
    std::copy(w.next_node, w.next_node + next, w.live_node);
    live = next;
  }
  run.code = 1;
}

// Every beam from narrow to wide in this process; false (with the reason) when this
// process cannot keep its states, and the forked search must do.
[[gnu::noinline]] bool Search_All_In_Process(Sim& sim, int max_beam, Workspace& w,
                                             const void* stack_from, std::string& why) {
  Page_States store;
  if (!store.Start({{&w, sizeof w}}, stack_from, why)) return false;
  w.run_count = 0;
  for (int beam = std::min(6, max_beam); w.run_count < kMaxBeams;
       beam = std::min(beam * 2, max_beam)) {
    Beam_Run& run = w.runs[w.run_count++];
    Search_In_Process(sim, store, w, beam, run);
    if (!store.Healthy()) {
      why = run.error;
      store.Stop();
      return false;
    }
    if (run.code != 1 || beam == max_beam) break;
  }
  w.pages_copied = store.Pages_Copied();
  w.pages_kept = store.Tracked_Pages();
  store.Stop();  // back to the untouched state
  return true;
}

// Leaves a gap of a few pages under the caller's frame, so that the store's frames lie
// below the lowest page of the stack that it saves (the page that holds `stack_from`).
[[gnu::noinline]] bool Search_Below(Sim& sim, int max_beam, Workspace& w, const void* stack_from,
                                    std::string& why) {
  volatile char gap[3 * 4096];
  gap[0] = 0;
  return Search_All_In_Process(sim, max_beam, w, stack_from, why) && gap[0] == 0;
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
  int code = 1, max_beam = std::clamp(o.beam, 1, kMaxBeam);
  json tried = json::array();
  std::string why;
  void* mem = std::getenv("TT_CHECK_FORK")
                  ? MAP_FAILED
                  : mmap(nullptr, sizeof(Workspace), PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  auto* w = mem == MAP_FAILED ? nullptr : new (mem) Workspace;  // untouched pages stay unmapped
  // The frames from here up hold the engine and the rest of the game's state.
  if (w && Search_Below(*sim, max_beam, *w, &code, why)) {
    for (int k = 0; k < w->run_count; k++) {
      const Beam_Run& run = w->runs[k];
      result = {{"beam", run.beam}, {"decision_s", o.decision_frames * o.frame_seconds}};
      solution.assign(w->solution, w->solution + w->solution_length);
      code = run.code;
      if (code == 2) {
        result["error"] = run.error;
      } else {
        Report(run.figures, o, code == 0, solution, result);
      }
      tried.push_back(run.beam);
    }
    // How the paths were kept: pages of this process saved and put back.
    paths = {{"kept", "in process"}, {"pages", w->pages_kept}, {"pages_copied", w->pages_copied}};
    munmap(mem, sizeof(Workspace));
  } else {
    if (w) munmap(mem, sizeof(Workspace));
    for (int beam = std::min(6, max_beam);; beam = std::min(beam * 2, max_beam)) {
      result = {{"beam", beam}, {"decision_s", o.decision_frames * o.frame_seconds}};
      code = Search(*sim, o, beam, result, solution);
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
