/*
 * Ends the pause, either at once or through the settings form's countdown. The choice depends on
 * the player's countdown option and on the settings form being found.
 */
#include "screens/form_push.h"

#include "data/options.h"
#include "engine/core/scene.h"
#include "engine/loop/engine.h"
#include "frame/common.h"
#include "frame/events.h"
#include "frame/main_behaviour.h"
#include "frame/object_manager.h"
#include "screens/form_settings.h"
#include "screens/gui_manager.h"

ztFormPush::ztFormPush() : ztIFormBase(Common::ZT_FORM_PUSH) {}

bool ztFormPush::On_ButtonClick(eng::Button*, int iFID, bool&) {
  if (iFID != 1200) return false;
  // Asked for in the settings: 3-2-1 on screen before play goes on.
  ztObjectManager* om = ztMain::Get_ObjMgr();
  auto* settings =
      om ? dynamic_cast<ztFormSettings*>(om->Get_GUIManager()->Get_Form(Common::ZT_FORM_SETTINGS))
         : nullptr;
  if (settings && ztOptions::Current().Countdown && Get_Active()) {
    // A second tap while the count runs is taken without starting it again. On this path the
    // handler itself leaves the time scale and the panel alone.
    if (!settings->Counting()) settings->Start_Countdown();
    return true;
  }
  if (eng::Scene* s = ztGameScene(); s && s->GetEngine()) s->GetEngine()->SetTimeScale(1);
  Play(false, false, false);
  return true;
}
