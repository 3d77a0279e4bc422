#include "app/check/search.h"

#include <algorithm>
#include <cmath>

namespace check {
namespace {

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

double Round2(double v) {
  return std::round(v * 100) / 100;
}

json Where(const Slot& s) {
  return {{"time", Round2(s.time)}, {"x", Round2(s.progress)}, {"pig_y", Round2(s.y)}};
}

}  // namespace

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

}  // namespace check
