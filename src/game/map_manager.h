// Stage map manager. For now the calls the screens make: the current section, shown in
// the trace until the stage map is built.
#pragma once

#include "engine/core/trace.h"
#include "frame/manager.h"

class ztStageData;

class ztMapManager : public ztIManager {
 public:
  int Get_StageM() const { return _iStageM; }
  int Get_StageS() const { return _iStageS; }
  // Stage data of the current main stage, or none.
  ztStageData* Get_StageData();

  // Makes section (M, S) current (S -1: the boss section) and shows the score bar.
  void Load_Map(int iStageM, int iStageS);
  void Clear_Stage() { eng::Trace::Event("map", {{"op", "Clear_Stage"}}); }
  void On_StageEnd() { eng::Trace::Event("map", {{"op", "On_StageEnd"}}); }

 private:
  int _iStageM = 0;
  int _iStageS = 0;
};
