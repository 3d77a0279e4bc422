// Stage map manager. For now only the current section and the calls the game flow
// makes, shown in the trace until the stage map is built.
#pragma once

#include "engine/core/trace.h"
#include "frame/manager.h"

class ztStageData;

class ztMapManager : public ztIManager {
 public:
  int Get_StageM() const { return _iStageM; }
  int Get_StageS() const { return _iStageS; }
  // Stage data of the current main stage, or none (the settings report it).
  ztStageData* Get_StageData();

  // Makes section (M, S) current (S -1: the boss section).
  void Load_Map(int iStageM, int iStageS) {
    _iStageM = iStageM;
    _iStageS = iStageS;
    eng::Trace::Event("map", {{"op", "Load_Map"}, {"stage_m", iStageM}, {"stage_s", iStageS}});
  }

 private:
  int _iStageM = 0;
  int _iStageS = 0;
};
