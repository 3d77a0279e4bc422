// The level checker's search, apart from the game: breadth first over decision points,
// with a beam; its live paths are kept either as saved states of this process
// (in_process.cpp) or as forked processes (fork_paths.cpp). The game side, a Check_Sim,
// says where a path stands and plays one decision.
#pragma once

#include <semaphore.h>
#include <sys/types.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/level_check.h"

namespace check {

using nlohmann::json;

enum Status : int { kAlive = 0, kDead = 1, kDone = 2, kLost = 3 };

constexpr int kMaxBeam = 128;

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

// One path as the search sees it.
class Check_Sim {
 public:
  virtual ~Check_Sim() = default;
  // Where the path stands now.
  virtual Status Now() = 0;
  // One decision: a tap (or none) in the first frame, then frames to the next point.
  virtual Status Advance(bool tap) = 0;
  // The path's report at this point.
  virtual void Fill(Slot& slot, Status status) = 0;
};

// What a search has seen so far; plain data, so it may live in memory no load touches.
struct Figures {
  int64_t expanded = 0, survived = 0, layers = 0;
  int narrowest = 1 << 30;
  bool has_narrowest = false, has_death = false, lost = false;
  Slot narrowest_at, last_death;
};

// Up to `n` of the candidates: the best ranked first, spread over the height so that
// the paths kept do not all hug one line.
std::vector<size_t> Choose(const std::vector<const Slot*>& c, size_t n);

// One decision point's reports, `reports[2 * r + branch]` for each live path r: counts
// them, merges alive paths that reached the same state, and picks the ones that go on
// (report indices, best first, at most `beam`). Returns the index of the first report
// that completed the section, or -1.
int Judge(const Slot* const* reports, size_t live, int beam, Figures& f, std::vector<int>& keep,
          std::vector<int>& stop);

// The verdict and figures of a search that ran to its end: 0 solved, 1 not.
int Report(const Figures& f, const Level_Check_Options& o, bool solved,
           const std::vector<uint8_t>& solution, json& result);

// One search with this beam, each path a forked process, from the untouched state of
// this process. 0: solved (the path in `solution`), 1: no path, 2: the search failed.
// Figures go to `result`.
int Search_Forked(Check_Sim& sim, const Level_Check_Options& o, int beam, json& result,
                  std::vector<uint8_t>& solution);

struct Beam_Result {
  int beam = 0, code = 1;  // code as Search_Forked's
  Figures figures;
  std::string error;
};

// Every beam from narrow to wide (6, 12, ... up to `max_beam`, until one does not fail
// to find a way), each path a saved state of this process (page_states.h), and back in
// the untouched state at the end. `stack_from` is a local of the caller: its frame and
// those above hold the game (the engine). False (with the reason) when this process
// cannot keep its states: the caller then searches with forked paths.
bool Search_In_Process(Check_Sim& sim, int max_beam, const void* stack_from,
                       std::vector<Beam_Result>& runs, std::vector<uint8_t>& solution, json& paths,
                       std::string& why);

}  // namespace check
