// Rewarded video through ad SDK B, placement "rewardedVideo". Its results arrive on the
// loop and reach the game as outside input events; every effect on the game runs later
// from the delayed callbacks.
#pragma once

#include "ads/ads_manager.h"

namespace sdk::ads_b {
enum class ShowResult;
}

class ztUAdsManager : public ztIAdsManager {
 public:
  // Ad SDK B is set up outside the game code.
  void Create() override { _bInit = true; }
  void Show(int iDelay) override;
  bool Get_Ready() override;

 private:
  void _Show();
  void _CB_Result(sdk::ads_b::ShowResult result);
  void _Warp();
  void _Continue();

  bool _bInit = false;
  bool _bShowing = false;
  bool _bListening = false;
  int _iRun = -1;  // the run the video was shown in
};
