// Game flow and points. For now only what the pig and the stage map need: the progress
// record, the pig, and the run-end calls, which only show in the trace until the game
// flow is built.
#pragma once

#include <memory>

#include "frame/manager.h"

class ztCharData;
class ztPlayer;

class ztCharManager : public ztIManager {
 public:
  ztCharManager();
  ~ztCharManager() override;

  // Makes the progress record; finds the pig (hidden in the normal game).
  void Create() override;

  ztCharData* Get_PData() const { return _CharData.get(); }
  ztPlayer* Get_Player() const { return _Player; }

  // Play begins (the "On_PigStart" broadcast, through ztMain).
  void On_PigStart() {}
  // The pig died: records the run.
  void On_PlayerDead();
  // The game-over screen is wanted (100 ms later, normal game only).
  void Display_Menu();
  // The boss is beaten and the pig landed.
  void Add_BossPoint();
  // The end of a run at section (iStageM, iStageS).
  void Save_Stage(int iStageM, int iStageS);

 private:
  ztPlayer* _Player = nullptr;
  std::unique_ptr<ztCharData> _CharData;
};
