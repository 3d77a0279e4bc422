// Rewarded video and banner through ad SDK A. For now its readiness is a plain flag.
#pragma once

#include "ads/ads_manager.h"
#include "engine/core/trace.h"

class ztAdMobManager : public ztIAdsManager {
 public:
  bool Get_Ready() override { return Ready; }
  bool Ready = false;  // stands in for the SDK until it exists

  // The bottom banner; only shown in the trace until the SDK exists.
  void Destroy_Banner() { eng::Trace::Event("banner", {{"op", "destroy"}}); }
  void Request_Banner() { eng::Trace::Event("banner", {{"op", "request"}}); }
};
