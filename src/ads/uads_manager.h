// Rewarded video through ad SDK B. For now its readiness is a plain flag.
#pragma once

#include "ads/ads_manager.h"

class ztUAdsManager : public ztIAdsManager {
 public:
  bool Get_Ready() override { return Ready; }
  bool Ready = false;  // stands in for the SDK until it exists
};
