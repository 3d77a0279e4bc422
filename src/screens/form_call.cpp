/*
 * Shows the group's size against the size needed, and offers an invitation or the way back to the
 * title. The group size is read when the screen appears and again on the refresh action, while the
 * needed number is written only on appearing. Inviting leaves this screen open.
 */
#include "screens/form_call.h"

#include "data/setting.h"
#include "frame/common.h"
#include "frame/main_behaviour.h"
#include "frame/object_manager.h"
#include "screens/gui_manager.h"
#include "social/fb_manager.h"
#include "social/friend_manager.h"

ztFormCall::ztFormCall() : ztIFormBase(Common::ZT_FORM_CALL) {}

void ztFormCall::On_Visible() {
  ztObjectManager* om = ztMain::Get_ObjMgr();
  if (!om) return;
  _Refresh_Clump();
  Set_Field(10502, om->Get_Setting()->NumClump);
}

void ztFormCall::_Refresh_Clump() {
  ztObjectManager* om = ztMain::Get_ObjMgr();
  if (!om) return;
  Set_Field(10501, static_cast<int>(om->Get_FriendManager()->Get_ClumpList().size()));
}

bool ztFormCall::On_ButtonClick(eng::Button*, int iFID, bool&) {
  ztObjectManager* om = ztMain::Get_ObjMgr();
  if (iFID != 10501 && iFID != 10502) return false;
  if (!om) return true;
  if (iFID == 10502) {
    _On_Call();
  } else {
    Play(false, false, false);
    om->Get_GUIManager()->Display(Common::ZT_FORM_MENU, true, true);
  }
  return true;
}

// The one caller has already checked the object manager. The mode is set before the branch, so it
// is in place for the login as well as for the request.
void ztFormCall::_On_Call() {
  ztFBManager* fb = ztMain::Get_ObjMgr()->Get_FBManager();
  fb->Set_Mode(1);
  if (fb->Get_FBID().empty())
    fb->Init();
  else
    fb->App_Request();
}

void ztFormCall::On_Action(int iTypeID, int, const std::string&) {
  if (iTypeID == Common::ZTA_RF_CLUMP) _Refresh_Clump();
}
