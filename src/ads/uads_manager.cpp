/*
 * Plays one video at a time and turns its result into a delayed reward. The SDK's callback only
 * reports the result; the listener picks it up as an input event and calls _CB_Result, which
 * queues _Warp or _Continue 200 ms on.
 */
#include "ads/uads_manager.h"

#include "engine/core/trace.h"
#include "frame/cb_manager.h"
#include "frame/main_behaviour.h"
#include "frame/object_manager.h"
#include "sdk/ads_b/ads_b.h"

namespace {

constexpr const char* kPlacement = "rewardedVideo";

}  // namespace

bool ztUAdsManager::Get_Ready() {
  return sdk::ads_b::Instance().IsReady(kPlacement);
}

void ztUAdsManager::Show(int iDelay) {
  if (iDelay == 0) {
    _Show();
    return;
  }
  // A delayed show needs the object manager; without one no video is shown.
  if (ztObjectManager* om = ztMain::Get_ObjMgr())
    om->Get_CBManager()->Add_CallBack(iDelay, ztDelegate(this, &ztUAdsManager::_Show));
}

void ztUAdsManager::_Show() {
  // A second tap while a video is up shows nothing more and pays nothing more.
  if (_bShowing) return;
  _bShowing = true;
  // Kept for the reward checks: a video shown in run 3 continues nothing once run 4 has begun.
  _iRun = _Run_Now();
  eng::Trace::Event("ads", {{"provider", "B"}, {"op", "show"}});
  if (!_bListening) {
    _bListening = true;
    _Listen([this](const std::string& what) {
      for (auto r : {sdk::ads_b::ShowResult::Finished, sdk::ads_b::ShowResult::Skipped,
                     sdk::ads_b::ShowResult::Failed})
        if (what == std::string("ads_b:") + sdk::ads_b::ToString(r)) _CB_Result(r);
    });
  }
  // The lambda captures nothing, so a late result does not touch this manager.
  sdk::ads_b::Instance().Show(kPlacement, [](sdk::ads_b::ShowResult r) {
    _Report(std::string("ads_b:") + sdk::ads_b::ToString(r));
  });
}

void ztUAdsManager::_CB_Result(sdk::ads_b::ShowResult result) {
  // Cleared for every result, so a skipped or failed video does not block the next.
  _bShowing = false;
  eng::Trace::Event(
      "ads", {{"provider", "B"}, {"op", "result"}, {"result", sdk::ads_b::ToString(result)}});
  if (result != sdk::ads_b::ShowResult::Finished) return;
  ztObjectManager* om = ztMain::Get_ObjMgr();
  if (!om) return;
  if (_iMode != 0) {
    om->Get_CBManager()->Add_CallBack(200, ztDelegate(this, &ztUAdsManager::_Warp));
    return;
  }
  // Must come before _Hide_Dead, which takes down the screen tested here.
  if (!_Dead_Screen_Up(_iRun)) {
    eng::Trace::Event("ads", {{"provider", "B"}, {"op", "dropped"}});
    return;
  }
  _Hide_Dead();
  om->Get_CBManager()->Add_CallBack(200, ztDelegate(this, &ztUAdsManager::_Continue));
}

void ztUAdsManager::_Continue() {
  // The run may have changed during the 200 ms wait.
  if (!_Same_Run(_iRun)) {
    eng::Trace::Event("ads", {{"provider", "B"}, {"op", "dropped"}});
    return;
  }
  _Continue_Run();
}

void ztUAdsManager::_Warp() {
  _Warp_To_Section();
}
