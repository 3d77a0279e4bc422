/*
 * Finds a section by name among the stage objects and leaves only it and its stage switched on.
 * ztMapManager::Create later reads the section's address back from those active flags, so
 * ztDirect_Play has to run before the managers are created.
 */
#include "game/direct_play.h"

#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "engine/core/trace.h"
#include "frame/main_behaviour.h"
#include "game/map_manager.h"

namespace {

// Stage objects by main stage index (absent ones stay null).
std::vector<eng::Object*> Stages(eng::Scene& scene) {
  std::vector<eng::Object*> out;
  for (int k = 1;; k++) {
    eng::Object* s = scene.Find("Stage_" + std::to_string(k));
    // The scan ends at the first missing number, so index m is always "Stage_{m + 1}".
    if (!s) break;
    out.push_back(s);
  }
  return out;
}

}  // namespace

std::vector<std::string> ztSection_Names(eng::Scene& scene) {
  std::vector<std::string> out;
  auto stages = Stages(scene);
  for (size_t m = 0; m < stages.size(); m++)
    for (eng::Object* c : stages[m]->Children())
      if (ztMapManager::Section_Index(static_cast<int>(m), c->Name()) != ztMapManager::kNoSection)
        out.push_back(c->Name());
  return out;
}

std::string ztDirect_Play(eng::Scene& scene, const std::string& name) {
  auto stages = Stages(scene);
  eng::Object* found = nullptr;
  size_t stage = 0;
  // The name must also fit the stage it is found under: "Tilemap2_1" below "Stage_1" is not
  // accepted.
  for (size_t m = 0; m < stages.size() && !found; m++)
    if (eng::Object* c = stages[m]->Child(name);
        c && ztMapManager::Section_Index(static_cast<int>(m), name) != ztMapManager::kNoSection) {
      found = c;
      stage = m;
    }
  if (!found) {
    std::string list;
    for (const auto& n : ztSection_Names(scene)) list += (list.empty() ? "" : ", ") + n;
    return "no section '" + name + "'; the sections are: " + (list.empty() ? "none" : list);
  }
  for (auto* m : scene.FindComponents<ztMain>()) m->Mode = 0;
  for (size_t m = 0; m < stages.size(); m++) stages[m]->SetActive(m == stage);
  // "Canvas" keeps its state because it is not a section.
  for (eng::Object* c : stages[stage]->Children())
    if (c->Name() != "Canvas") c->SetActive(c == found);
  if (eng::Object* pig = scene.Find("Player")) pig->SetActive(true);
  eng::Trace::Event("direct", {{"section", name}});
  return "";
}
