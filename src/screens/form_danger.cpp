/*
 * Turns one tap on the warning into the start of play. The tap starts the leaving clip and
 * broadcasts the start message at once, so play does not wait for the clip; a callback switches
 * the panel off 1000 ms later, leaving the clip time to be seen.
 */
#include "screens/form_danger.h"

#include "engine/anim/animation.h"
#include "engine/core/object.h"
#include "engine/ui/widget.h"
#include "frame/cb_manager.h"
#include "frame/common.h"
#include "frame/events.h"
#include "frame/main_behaviour.h"
#include "frame/object_manager.h"

ztFormDanger::ztFormDanger() : ztIFormBase(Common::ZT_FORM_DANGER) {}

void ztFormDanger::On_Visible() {
  if (eng::Button* b = Find_Button(1302)) b->GetObject()->SetActive(true);
}

bool ztFormDanger::On_ButtonClick(eng::Button*, int iFID, bool&) {
  if (iFID != 1302) return false;
  _On_Tap();
  return true;
}

void ztFormDanger::_On_Tap() {
  if (eng::Widget* w = Find_Widget(1301))
    if (auto* anim = w->GetObject()->Get<eng::Animation>()) anim->Play("danger_disappear_ani");
  ztBroadcast(Common::ZT_MSG_PIG_START);
  // Without an object manager there is no callback, so the panel stays active.
  if (ztObjectManager* om = ztMain::Get_ObjMgr())
    om->Get_CBManager()->Add_CallBack(1000, ztDelegate(this, &ztFormDanger::_Close));
}

void ztFormDanger::_Close() {
  if (eng::Object* o = Get_FormObject()) o->SetActive(false);
}
