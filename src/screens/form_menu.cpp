/*
 * Runs the title screen: it starts a new run or opens another screen, and shows the player's
 * picture and best score. Fixed labels are written once in the constructor, while score and
 * picture are renewed at each showing. Late answers arrive through On_Action, which updates the
 * user number or the picture in place.
 */
#include "screens/form_menu.h"

#include "assets/skin_manager.h"
#include "data/char_data.h"
#include "engine/core/object.h"
#include "engine/ui/widget.h"
#include "frame/cb_manager.h"
#include "frame/common.h"
#include "frame/events.h"
#include "frame/main_behaviour.h"
#include "frame/object_manager.h"
#include "game/char_manager.h"
#include "game/map_manager.h"
#include "social/fb_manager.h"

ztFormMenu::ztFormMenu() : ztIFormBase(Common::ZT_FORM_MENU) {
  Set_Field(2, std::string(Common::ZT_VERSION));
  ztObjectManager* om = ztMain::Get_ObjMgr();
  int uid = om ? om->Get_CharManager()->Get_UID() : 0;
  // A user number of 0 means there is none yet, so both labels are blanked.
  if (uid != 0) {
    Set_Field(3, std::string("UID :"));
    Set_Field(4, uid);
  } else {
    Set_Field(3, std::string());
    Set_Field(4, std::string());
  }
}

void ztFormMenu::On_Visible() {
  _Set_Facebook();
  // The best score so far, at the top (label 6).
  ztObjectManager* om = ztMain::Get_ObjMgr();
  if (ztCharData* data = om ? om->Get_CharManager()->Get_PData() : nullptr)
    Set_Field(6, "BEST " + std::to_string(data->Get_MaxScore()));
}

void ztFormMenu::_Set_Facebook() {
  eng::TextureWidget* tex = Find_Texture(1);
  if (!tex) return;
  ztObjectManager* om = ztMain::Get_ObjMgr();
  ztCharData* data = om ? om->Get_CharManager()->Get_PData() : nullptr;
  // Missing player data is treated like a missing social id. Past this test the object manager is
  // known to exist, because data could only come from it.
  if (!data || data->Get_FB().empty()) {
    tex->GetObject()->SetActive(false);
    return;
  }
  // The social manager is initialised before the picture is requested, and the texture is made
  // active before it is handed over to be filled.
  om->Get_FBManager()->Init();
  tex->GetObject()->SetActive(true);
  om->Get_FBManager()->Add_IconList(data->Get_FB(), tex);
}

bool ztFormMenu::On_ButtonClick(eng::Button*, int iFID, bool&) {
  ztObjectManager* om = ztMain::Get_ObjMgr();
  if (iFID < 1 || iFID > 5) return false;
  if (!om) return true;
  switch (iFID) {
    case 1:
      // The title is hidden and the run prepared right away, but the ready message waits 500 ms.
      // Hearts are filled after Reset so that it cannot overwrite them.
      Play(false, false, false);
      om->Get_SkinManager()->Load_Skin();
      om->Get_MapManager()->Load_Map(0, 0);
      om->Get_CharManager()->Reset();
      if (ztCharData* data = om->Get_CharManager()->Get_PData()) data->Full_Heart();
      om->Get_CBManager()->Add_CallBack(500, ztDelegate(this, &ztFormMenu::_Start));
      break;
    case 2:
      Play(false, false, false);
      Play(true, Common::ZT_FORM_MAP, false, true);
      break;
    case 3:
      Play(false, false, false);
      Play(true, Common::ZT_FORM_SKIN, false, true);
      break;
    case 4:
      Play(false, false, false);
      Play(true, Common::ZT_FORM_RANK, false, true);
      break;
    case 5:
      // Unlike the other screens, the friend call opens over the title, which is not hidden first.
      Play(true, Common::ZT_FORM_CALL, false, true);
      break;
  }
  return true;
}

void ztFormMenu::_Start() {
  ztBroadcast(Common::ZT_MSG_PIG_READY);
}

void ztFormMenu::On_Action(int iTypeID, int, const std::string&) {
  ztObjectManager* om = ztMain::Get_ObjMgr();
  if (iTypeID == Common::ZTA_RF_UID && om)
    Set_Field(4, om->Get_CharManager()->Get_UID());
  else if (iTypeID == Common::ZTA_RF_FACEBOOK)
    _Set_Facebook();
}
