// Server-tunable settings. For now only the fields the frame reads, and a download task
// that fetches the settings document and logs how it went.
#pragma once

#include "engine/loop/task.h"

class ztSetting {
 public:
  int iAds = 1;      // 0 suppresses the banner ad
  int iAdsType = 0;  // rewarded-video provider tried first: 0 ad SDK B, else ad SDK A

  // The download task, started on the entry behaviour by the object manager.
  eng::Task Load_Data();
};
