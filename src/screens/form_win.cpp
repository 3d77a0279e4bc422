/*
 * Answers the next button alone: a click on 1401 hides the form at once, then has the map manager
 * run On_StageEnd.
 */
#include "screens/form_win.h"

#include "frame/common.h"
#include "frame/main_behaviour.h"
#include "frame/object_manager.h"
#include "game/map_manager.h"

ztFormWin::ztFormWin() : ztIFormBase(Common::ZT_FORM_WIN) {}

bool ztFormWin::On_ButtonClick(eng::Button*, int iFID, bool&) {
  if (iFID != 1401) return false;
  Play(false, false, false);
  if (ztObjectManager* om = ztMain::Get_ObjMgr()) om->Get_MapManager()->On_StageEnd();
  return true;
}
