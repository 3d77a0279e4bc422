/*
 * Carries an SDK's answer into the game and applies what a completed video pays. An answer goes in
 * through _Report as an outside input event and comes back out through the callback given to
 * _Listen. The reward helpers look up the object manager on each call and do nothing without one,
 * so a callback that fires late finds the game as it is then.
 */
#include "ads/ads_manager.h"

#include "engine/core/trace.h"
#include "engine/input/input.h"
#include "engine/loop/engine.h"
#include "frame/common.h"
#include "frame/main_behaviour.h"
#include "frame/object_manager.h"
#include "game/char_manager.h"
#include "screens/form_base.h"
#include "screens/form_section.h"
#include "screens/gui_manager.h"

ztIAdsManager::~ztIAdsManager() {
  // The listener goes with the input when the engine went first.
  if (_iListener && _Engine && eng::Engine::Current() == _Engine)
    if (auto* input = _Engine->Service<eng::Input>()) input->RemoveListener(_iListener);
}

void ztIAdsManager::_Report(std::string what) {
  if (eng::Engine* engine = eng::Engine::Current())
    eng::Input::Of(*engine).FeedOutside(std::move(what));
}

void ztIAdsManager::_Listen(std::function<void(const std::string&)> on_event) {
  eng::Engine* engine = eng::Engine::Current();
  // A second call keeps the first callback.
  if (!engine || _iListener) return;
  _Engine = engine;
  // The listener holds only a weak reference, so it expires with the manager and on_event, which
  // may capture that manager, is not called afterwards.
  std::weak_ptr<bool> alive = _Alive;
  _iListener = eng::Input::Of(*engine).AddListener(
      [alive, on_event = std::move(on_event)](const eng::InputEvent& e) {
        if (e.type == eng::InputEvent::Type::Outside && !alive.expired()) on_event(e.name);
      });
}

int ztIAdsManager::_Run_Now() {
  ztObjectManager* om = ztMain::Get_ObjMgr();
  return om ? om->Get_CharManager()->Get_Run() : -1;
}

bool ztIAdsManager::_Dead_Screen_Up(int iRun) {
  ztObjectManager* om = ztMain::Get_ObjMgr();
  // Without an object manager _Run_Now gives -1, which would match an iRun of -1, so the null
  // check is needed too.
  if (!om || !_Same_Run(iRun)) return false;
  ztIFormBase* dead = om->Get_GUIManager()->Get_Form(Common::ZT_FORM_DEAD);
  return dead && dead->Get_Active();
}

void ztIAdsManager::_Hide_Dead() {
  if (ztObjectManager* om = ztMain::Get_ObjMgr())
    om->Get_GUIManager()->Display(Common::ZT_FORM_DEAD, false, false);
}

void ztIAdsManager::_Continue_Run() {
  ztObjectManager* om = ztMain::Get_ObjMgr();
  if (!om) return;
  eng::Trace::Event("ads_reward", {{"op", "continue"}});
  om->Get_CharManager()->Continue();
  om->Get_CharManager()->Add_AdsPoint();
}

void ztIAdsManager::_Warp_To_Section() {
  ztObjectManager* om = ztMain::Get_ObjMgr();
  if (!om) return;
  // Stage 0, 0 is loaded when the section form is absent or of another type.
  int m = 0, s = 0;
  if (auto* section =
          dynamic_cast<ztFormSection*>(om->Get_GUIManager()->Get_Form(Common::ZT_FORM_SECTION))) {
    m = section->iStageM;
    s = section->iStageS;
  }
  eng::Trace::Event("ads_reward", {{"op", "warp"}, {"stage_m", m}, {"stage_s", s}});
  om->Get_GUIManager()->Display(Common::ZT_FORM_MAP, false, false);
  om->Get_CharManager()->Load_Map(m, s);
}
