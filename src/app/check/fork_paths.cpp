// Paths as forked processes: each live path is a copy of the game process paused at its
// decision point, so no path is ever simulated twice.
#include <semaphore.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "app/check/search.h"

namespace check {
namespace {

// A worker that hears nothing for this long takes it that the checker went away.
constexpr int kWorkerPatienceSeconds = 120;

struct Shared {
  sem_t reports;
  Slot slots[2][2 * kMaxBeam];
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
[[noreturn]] void Worker(Shared* sh, Check_Sim& sim, int bank, int index) {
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

}  // namespace

// One breadth-first search with this beam, from the untouched state of this process.
// 0: solved (the path in `solution`), 1: no path, 2: the search failed. Figures go to
// `result`.
int Search_Forked(Check_Sim& sim, const Level_Check_Options& o, int beam, json& result,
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

}  // namespace check
