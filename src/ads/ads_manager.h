// Base of the two rewarded-video providers: a manager with Show, Get_Ready and Set_Mode,
// and what a completed video rewards (the same for both).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "frame/manager.h"

namespace eng {
class Engine;
}

class ztIAdsManager : public ztIManager {
 public:
  ~ztIAdsManager() override;
  // Shows the video iDelay ms from now (0: at once).
  virtual void Show(int iDelay) { (void)iDelay; }
  virtual bool Get_Ready() { return false; }
  // 0 continue mode, 1 warp mode (any value but 0).
  virtual void Set_Mode(int iMode) { _iMode = iMode; }
  int Get_Mode() const { return _iMode; }

 protected:
  // The game flow's run number now (-1 without one).
  static int _Run_Now();
  // A continue reward may go on only in the run its video was shown in, while that
  // run's game-over screen is still up.
  static bool _Dead_Screen_Up(int iRun);
  static bool _Same_Run(int iRun) { return iRun == _Run_Now(); }
  // Continue mode: hides the game-over screen; the caller queues the continue 200 ms on.
  static void _Hide_Dead();
  // The continue itself: revive the pig, then the ad points.
  static void _Continue_Run();
  // Warp mode: the section chosen on the section screen, with the stage map hidden.
  static void _Warp_To_Section();

  // An SDK's answer (an event, a result) reaches the game as an outside input event of
  // the next frame: a run's record then keeps the frame it came in, and a replay feeds
  // it back there while the live SDK's answers are dropped. _Report queues one;
  // _Listen hands every outside event to `on_event` (once per manager).
  static void _Report(std::string what);
  void _Listen(std::function<void(const std::string&)> on_event);

  int _iMode = 0;

 private:
  eng::Engine* _Engine = nullptr;
  int _iListener = 0;
  std::shared_ptr<bool> _Alive = std::make_shared<bool>(true);
};
