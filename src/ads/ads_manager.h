// Base of the two rewarded-video providers: a manager with Show, Get_Ready and Set_Mode.
#pragma once

#include "frame/manager.h"

class ztIAdsManager : public ztIManager {
 public:
  // Shows the video iDelay ms from now (0: at once).
  virtual void Show(int iDelay) { (void)iDelay; }
  virtual bool Get_Ready() { return false; }
  // 0 continue mode, 1 warp mode.
  virtual void Set_Mode(int iMode) { _iMode = iMode; }
  int Get_Mode() const { return _iMode; }

 protected:
  int _iMode = 0;
};
