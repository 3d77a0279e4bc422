#include <sys/mman.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "app/check/page_states.h"
#include "app/check/search.h"

namespace check {
namespace {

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
  uint64_t layer_keys[2 * kMaxBeam];  // merged states of this decision point's alive paths
  int64_t merged_unsaved = 0;
  Beam_Run runs[kMaxBeams];
  int run_count = 0;
  uint8_t solution[kMaxDecisions];
  int solution_length = 0;
  uint64_t pages_copied = 0;
  size_t pages_kept = 0, pages_open = 0;
  Node nodes[kMaxNodes];
  size_t node_count = 0;
};

void Fail_Run(Beam_Run& run, const char* why) {
  run.code = 2;
  std::snprintf(run.error, sizeof run.error, "%s", why);
}

// One breadth-first search with this beam, from state 0 of `store` (the untouched one).
void One_Search(Check_Sim& sim, Page_States& store, Workspace& w, int beam, Beam_Run& run) {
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
    store.Load(w.live_state[0]);
    int keys = 0;
    for (int r = 0; r < live; r++) {
      for (int branch = 0; branch < 2; branch++) {
        int index = 2 * r + branch;
        // The path played next: this one again, untapped, or the next one.
        int next = branch == 0 ? w.live_state[r] : r + 1 < live ? w.live_state[r + 1] : -1;
        Status s = sim.Advance(branch == 1);
        sim.Fill(w.reports[index], s);
        // An alive path whose state an earlier one of this point reached is merged into it
        // (Judge stops it): it is never played on, so it is not saved.
        bool merged = false;
        if (s == kAlive) {
          merged = std::find(w.layer_keys, w.layer_keys + keys, w.reports[index].key) !=
                   w.layer_keys + keys;
          if (!merged) w.layer_keys[keys++] = w.reports[index].key;
        }
        if (s == kAlive && !merged) {
          w.report_state[index] = store.Save_Then_Load(next);
          if (w.report_state[index] < 0)
            return Fail_Run(run, "the search ran out of room for its paths");
        } else {
          w.merged_unsaved += merged;
          w.report_state[index] = -1;
          if (next >= 0) store.Load(next);
        }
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
[[gnu::noinline]] bool Search_All_In_Process(Check_Sim& sim, int max_beam, Workspace& w,
                                             const void* stack_from, std::string& why) {
  Page_States store;
  if (!store.Start({{&w, sizeof w}}, stack_from, why)) return false;
  w.run_count = 0;
  for (int beam = std::min(6, max_beam); w.run_count < kMaxBeams;
       beam = std::min(beam * 2, max_beam)) {
    Beam_Run& run = w.runs[w.run_count++];
    One_Search(sim, store, w, beam, run);
    if (!store.Healthy()) {
      why = run.error;
      store.Stop();
      return false;
    }
    if (run.code != 1 || beam == max_beam) break;
  }
  w.pages_copied = store.Pages_Copied();
  w.pages_kept = store.Tracked_Pages();
  w.pages_open = store.Open_Pages();
  store.Stop();  // back to the untouched state
  return true;
}

// Leaves a gap of a few pages under the caller's frame, so that the store's frames lie
// below the lowest page of the stack that it saves (the page that holds `stack_from`).
[[gnu::noinline]] bool Search_Below(Check_Sim& sim, int max_beam, Workspace& w,
                                    const void* stack_from, std::string& why) {
  volatile char gap[3 * 4096];
  gap[0] = 0;
  return Search_All_In_Process(sim, max_beam, w, stack_from, why) && gap[0] == 0;
}

}  // namespace

[[gnu::noinline]] bool Search_In_Process(Check_Sim& sim, int max_beam, const void* stack_from,
                                         std::vector<Beam_Result>& runs,
                                         std::vector<uint8_t>& solution, json& paths,
                                         std::string& why) {
  if (std::getenv("TT_CHECK_FORK")) {
    why = "TT_CHECK_FORK is set";
    return false;
  }
  // The bookkeeping lives outside the heap; untouched pages stay unmapped.
  void* mem = mmap(nullptr, sizeof(Workspace), PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mem == MAP_FAILED) {
    why = "cannot map the workspace";
    return false;
  }
  auto* w = new (mem) Workspace;
  bool ok = Search_Below(sim, max_beam, *w, stack_from, why);
  if (ok) {
    for (int k = 0; k < w->run_count; k++)
      runs.push_back({w->runs[k].beam, w->runs[k].code, w->runs[k].figures, w->runs[k].error});
    solution.assign(w->solution, w->solution + w->solution_length);
    paths = {{"kept", "in process"},
             {"pages", w->pages_kept},
             {"pages_open", w->pages_open},
             {"merged_unsaved", w->merged_unsaved},
             {"pages_copied", w->pages_copied}};
  }
  munmap(mem, sizeof(Workspace));
  return ok;
}

}  // namespace check
