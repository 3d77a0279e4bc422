/*
 * Ends a run and brings back the title, for this screen's one button and for the game-over screen.
 * The shared routine is static and takes the form to hide as its argument, so it needs no ending
 * screen.
 */
#include "screens/form_end.h"

#include "ads/admob_manager.h"
#include "assets/sound_manager.h"
#include "frame/common.h"
#include "frame/main_behaviour.h"
#include "frame/object_manager.h"
#include "game/char_manager.h"
#include "game/map_manager.h"
#include "screens/gui_manager.h"

ztFormEnd::ztFormEnd() : ztIFormBase(Common::ZT_FORM_END) {}

bool ztFormEnd::On_ButtonClick(eng::Button*, int iFID, bool&) {
  if (iFID != 10601) return false;
  Back_To_Menu(*this);
  return true;
}

void ztFormEnd::Back_To_Menu(ztIFormBase& form) {
  ztObjectManager* om = ztMain::Get_ObjMgr();
  // Without an object manager nothing is changed, and the calling form stays visible.
  if (!om) return;
  om->Get_SoundManager()->Play_Music(1);
  om->Get_CharManager()->Reset();
  om->Get_MapManager()->Clear_Stage();
  om->Get_AdMobManager()->Destroy_Banner();
  form.Play(false, false, false);
  om->Get_GUIManager()->Display(Common::ZT_FORM_MENU, true, true);
  om->Get_GUIManager()->Display(Common::ZT_FORM_SCORE, false, false);
}
