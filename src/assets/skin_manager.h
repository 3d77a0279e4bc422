// Pig and boss skins. For now only the calls others make, shown in the trace.
#pragma once

#include "engine/core/trace.h"
#include "frame/manager.h"

class ztSkinManager : public ztIManager {
 public:
  // The selected pig skin, before a run starts.
  void Load_Skin() { eng::Trace::Event("skin", {{"op", "Load_Skin"}}); }
  // The boss skin of main stage iStageM.
  void Load_BossSkin(int iStageM) { eng::Trace::Event("boss_skin", {{"stage_m", iStageM}}); }
};
