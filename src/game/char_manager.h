// Game flow and points. For now the calls the screens make, shown in the trace until the
// game flow is built.
#pragma once

#include <memory>

#include "engine/core/trace.h"
#include "frame/manager.h"

class ztCharData;
class ztPlayer;

class ztCharManager : public ztIManager {
 public:
  ztCharManager();
  ~ztCharManager() override;

  // Makes and loads the progress record.
  void Create() override;

  ztCharData* Get_PData() const { return _CharData.get(); }
  ztPlayer* Get_Player() const { return _Player; }
  // The device's user number (0 before the account exists).
  int Get_UID() const;

  // Play begins (the "On_PigStart" broadcast, through ztMain).
  void On_PigStart() {}
  // A new run: the continue is unused and the score 0.
  void Reset();
  // Whether the game-over screen offers the video / the points continue.
  bool Check_AdsCont() { return false; }
  bool Check_PointCont();
  // Revives the pig once per run.
  void Continue();
  // The share bonus, 300 ms after the coin effect.
  void Add_SharePoint() { eng::Trace::Event("game", {{"op", "Add_SharePoint"}}); }

 private:
  ztPlayer* _Player = nullptr;
  std::unique_ptr<ztCharData> _CharData;
  bool _bContinue = false;
};
