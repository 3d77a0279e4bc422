/*
 * Shows a rewarded video and turns its reward into a continued run or a warp, and puts up and
 * removes the banner. Create must come before a video can be shown. The SDK's events are only
 * posted to an inbox; Update takes them out and reports them by name, which leads to the closed
 * and rewarded handlers. Whichever of the two comes second queues the gift, which is then paid
 * through delayed callbacks. The flags, the reward and the run noted when the video starts tie
 * these steps together.
 */
#include "ads/admob_manager.h"

#include "data/setting.h"
#include "engine/core/trace.h"
#include "frame/cb_manager.h"
#include "frame/config.h"
#include "frame/main_behaviour.h"
#include "frame/object_manager.h"
#include "sdk/ads_a/ads_a.h"

namespace {

// Can be null, so each caller checks it before use.
ztObjectManager* Om() {
  return ztMain::Get_ObjMgr();
}

}  // namespace

ztAdMobManager::~ztAdMobManager() {
  // Waits for a handler running on the SDK's thread: the inbox goes with this manager.
  if (_RewardBasedVideo) {
    _RewardBasedVideo->Unsubscribe(_iClosedSub);
    _RewardBasedVideo->Unsubscribe(_iRewardedSub);
  }
}

// Further calls do nothing, so the handlers are subscribed only once.
void ztAdMobManager::Create() {
  if (!_bInit) _Init();
}

void ztAdMobManager::_Init() {
  _bInit = true;
  _RewardBasedVideo = &sdk::ads_a::Instance().RewardedVideo();
  // The SDK's thread only posts; the loop acts on the events in Update.
  _iClosedSub = _RewardBasedVideo->OnAdClosed([this] { _Inbox.Post(Event::Closed); });
  _iRewardedSub = _RewardBasedVideo->OnAdRewarded([this] { _Inbox.Post(Event::Rewarded); });
  // These names must match the ones Update reports, or the event is dropped without a sign.
  _Listen([this](const std::string& what) {
    if (what == "ads_a:closed") _OnVideoClosed();
    if (what == "ads_a:rewarded") _On_VideoRewarded();
  });
  // Loaded last, when both handlers are in place, so no event of this ad can be missed.
  _RewardBasedVideo->LoadAd(sdk::ads_a::AdRequest::Builder().Build(),
                            ztConfig::Get().ad_video_unit);
}

void ztAdMobManager::Update() {
  for (Event e : _Inbox.Take()) _Report(e == Event::Closed ? "ads_a:closed" : "ads_a:rewarded");
}

bool ztAdMobManager::Get_Ready() {
  return _RewardBasedVideo && _RewardBasedVideo->IsLoaded();
}

// A delay of 0 shows the video within this call; any other goes through the callback manager, and
// without an object manager nothing is shown.
void ztAdMobManager::Show(int iDelay) {
  if (iDelay == 0) {
    _Show();
    return;
  }
  if (ztObjectManager* om = Om())
    om->Get_CBManager()->Add_CallBack(iDelay, ztDelegate(this, &ztAdMobManager::_Show));
}

void ztAdMobManager::_Show() {
  if (!_RewardBasedVideo) return;
  // A second tap while a video is up shows nothing more and pays nothing more.
  if (_bShowing) return;
  // Read before Show, which may use up the ad. If none was loaded, the state below stays as it
  // was: _bShowing would otherwise wait for a close that does not come.
  bool loaded = _RewardBasedVideo->IsLoaded();
  _RewardBasedVideo->Show();
  eng::Trace::Event("ads", {{"provider", "A"}, {"op", "show"}, {"loaded", loaded}});
  if (!loaded) return;
  _bShowing = true;
  // Clears what the last video left, so that an old reward or close cannot pay for this one.
  _bClosed = _bGiftQueued = false;
  _iReward = 0;
  // Noted now and compared when the gift is paid, as the player may have left the run by then.
  _iRun = _Run_Now();
}

void ztAdMobManager::_On_VideoRewarded() {
  eng::Trace::Event("ads", {{"provider", "A"}, {"op", "rewarded"}});
  _iReward = 1;
  // The SDK may report the reward after the close.
  if (_bClosed) _Queue_Gift();
}

void ztAdMobManager::_OnVideoClosed() {
  eng::Trace::Event("ads", {{"provider", "A"}, {"op", "closed"}, {"reward", _iReward}});
  _bShowing = false;
  _bClosed = true;
  if (_iReward != 1) return;
  _Queue_Gift();
}

void ztAdMobManager::_Queue_Gift() {
  // One gift per video, even if a reward is reported both before and after the close.
  if (_bGiftQueued) return;
  _bGiftQueued = true;
  if (ztObjectManager* om = Om())
    om->Get_CBManager()->Add_CallBack(500, ztDelegate(this, &ztAdMobManager::_Get_Gift));
}

void ztAdMobManager::_Get_Gift() {
  if (_iReward < 1) return;
  ztObjectManager* om = Om();
  if (!om) return;
  // In any mode but 0 the reward is a warp, which does not depend on the run being still there.
  if (_iMode != 0) {
    om->Get_CBManager()->Add_CallBack(200, ztDelegate(this, &ztAdMobManager::_Warp));
    return;
  }
  if (!_Dead_Screen_Up(_iRun)) {
    // The run it was earned in has ended (restart or menu during the delays).
    eng::Trace::Event("ads", {{"provider", "A"}, {"op", "dropped"}});
    _iReward = 0;
    return;
  }
  _Hide_Dead();
  om->Get_CBManager()->Add_CallBack(200, ztDelegate(this, &ztAdMobManager::_Continue));
}

void ztAdMobManager::_Continue() {
  // Spent before the check, so the reward is gone whether the run continues or not.
  _iReward = 0;
  // Checked a second time because the run can also end during the 200 delay after _Get_Gift.
  if (!_Same_Run(_iRun)) {
    eng::Trace::Event("ads", {{"provider", "A"}, {"op", "dropped"}});
    return;
  }
  _Continue_Run();
}

void ztAdMobManager::_Warp() {
  _iReward = 0;
  _Warp_To_Section();
}

void ztAdMobManager::Request_Banner() {
  ztObjectManager* om = Om();
  if (!om || om->Get_Setting()->iAds == 0) return;
  eng::Trace::Event("banner", {{"op", "request"}, {"replaces", _BannerView != nullptr}});
  // The new banner takes the place of one still held; the trace above notes when that happens.
  _BannerView = sdk::ads_a::Instance().CreateBanner(ztConfig::Get().ad_banner_unit,
                                                    sdk::ads_a::AdSize::SmartBanner,
                                                    sdk::ads_a::AdPosition::Bottom);
  _BannerView->LoadAd(sdk::ads_a::AdRequest::Builder().Build());
}

void ztAdMobManager::Destroy_Banner() {
  eng::Trace::Event("banner", {{"op", "destroy"}, {"had", _BannerView != nullptr}});
  // Calling this without a banner is harmless and leaves only the trace.
  if (!_BannerView) return;
  _BannerView->Destroy();
  _BannerView.reset();
}
