// Rewarded video and the bottom banner through ad SDK A. Its one video is loaded at set-up
// and no other in the same run of the application (ad SDK B stays the fallback). The
// SDK's events come from its own thread into a locked inbox; the loop drains it each
// frame into outside input events (applied in the next frame's input), and every effect
// on the game runs later from the delayed callbacks.
#pragma once

#include <memory>

#include "ads/ads_inbox.h"
#include "ads/ads_manager.h"

namespace sdk::ads_a {
class RewardBasedVideoAd;
class BannerView;
}  // namespace sdk::ads_a

class ztAdMobManager : public ztIAdsManager {
 public:
  ~ztAdMobManager() override;
  // Sets the SDK up once (the first Create).
  void Create() override;
  // Drains the inbox of the SDK's events.
  void Update() override;
  void Show(int iDelay) override;
  bool Get_Ready() override;

  // A new bottom banner (setting iAds not 0). Its handle replaces the last one.
  void Request_Banner();
  // Destroys the last banner and forgets its handle.
  void Destroy_Banner();

  int Get_Reward() const { return _iReward; }
  bool Has_Banner() const { return _BannerView != nullptr; }

 private:
  enum class Event { Closed, Rewarded };
  void _Init();
  void _OnVideoClosed();
  void _On_VideoRewarded();
  void _Show();
  void _Get_Gift();
  void _Warp();
  void _Continue();
  void _Queue_Gift();

  int _iReward = 0;
  bool _bInit = false;
  std::shared_ptr<sdk::ads_a::BannerView> _BannerView;
  sdk::ads_a::RewardBasedVideoAd* _RewardBasedVideo = nullptr;
  ztAdsInbox<Event> _Inbox;
  int _iClosedSub = 0, _iRewardedSub = 0;
  // The video that is up or was last shown: whether it closed, whether its reward is
  // queued, and the run it was shown in (a reward continues only that run).
  bool _bShowing = false, _bClosed = false, _bGiftQueued = false;
  int _iRun = -1;
};
