/*
 * Shows the result of a run that ended and starts whichever way on the player picks. Restarting
 * and continuing for points hide the screen at once and finish in a delayed callback, while the
 * video continue only hands over to the ads manager. Sharing is spread over two steps: the tap
 * starts the post, and its answer comes back later through On_Action, which settles the button and
 * the reward.
 */
#include "screens/form_dead.h"

#include "ads/ads_manager.h"
#include "assets/skin_manager.h"
#include "data/char_data.h"
#include "data/setting.h"
#include "frame/cb_manager.h"
#include "frame/common.h"
#include "frame/events.h"
#include "frame/main_behaviour.h"
#include "frame/object_manager.h"
#include "game/char_manager.h"
#include "game/map_manager.h"
#include "screens/form_end.h"
#include "social/fb_manager.h"

ztFormDead::ztFormDead() : ztIFormBase(Common::ZT_FORM_DEAD) {}

void ztFormDead::On_Visible() {
  ztObjectManager* om = ztMain::Get_ObjMgr();
  if (!om) return;
  ztMapManager* map = om->Get_MapManager();
  ztCharData* data = om->Get_CharManager()->Get_PData();
  // A section index of -1 marks the boss. Other indexes count from zero, so main stage 0 with
  // section 2 is shown as "1-3".
  if (map->Get_StageS() == -1)
    Set_Field(10101, std::string("Boss"));
  else
    Set_Field(10101,
              std::to_string(map->Get_StageM() + 1) + "-" + std::to_string(map->Get_StageS() + 1));
  if (data) {
    Set_Field(10102, "[ff4c4c]" + std::to_string(data->Get_MaxScore()) + "[-]");
    Set_Field(10103, "[ffcc00]" + std::to_string(data->Get_Score()) + "[-]");
  }
  if (ztStageData* stage = map->Get_StageData()) Set_Field(10104, stage->iPointCont);
  _Check_Continue();
  // The state is asked for at each showing, so a post still under way when the screen comes back
  // keeps the button greyed.
  Set_Enable("button", 10104, !om->Get_FBManager()->Is_Posting());
}

void ztFormDead::_Check_Continue() {
  ztObjectManager* om = ztMain::Get_ObjMgr();
  if (!om) return;
  Set_Enable("button", 10101, om->Get_CharManager()->Check_AdsCont());
  Set_Enable("button", 10102, om->Get_CharManager()->Check_PointCont());
}

bool ztFormDead::On_ButtonClick(eng::Button*, int iFID, bool&) {
  ztObjectManager* om = ztMain::Get_ObjMgr();
  // Ids outside the range are reported as not handled. Ids inside it count as handled even when no
  // object manager exists to act on them.
  if (iFID < 10101 || iFID > 10105) return false;
  if (!om) return true;
  switch (iFID) {
    case 10101:
      _On_AdsCont();
      break;
    case 10102:
      Play(false, false, false);
      // Nothing is paid at the tap: the price is taken in the callback 200 ms later, together with
      // the continue itself.
      om->Get_CBManager()->Add_CallBack(200, ztDelegate(this, &ztFormDead::_On_PointCont));
      break;
    case 10103:
      _On_Restart();
      break;
    case 10104:
      // One post at a time: greyed from the tap until the network has answered (after
      // the capture, so the picture shows the button as the player saw it).
      if (om->Get_FBManager()->FB_Post()) Set_Enable("button", 10104, false);
      break;
    case 10105:
      ztFormEnd::Back_To_Menu(*this);
      break;
  }
  return true;
}

void ztFormDead::_On_AdsCont() {
  ztObjectManager* om = ztMain::Get_ObjMgr();
  om->Set_AdsMode(0);
  om->Get_AdsManager()->Show(0);
}

void ztFormDead::_On_PointCont() {
  ztObjectManager* om = ztMain::Get_ObjMgr();
  if (!om) return;
  ztStageData* stage = om->Get_MapManager()->Get_StageData();
  // Without stage data there is no price, so the method leaves before taking points or continuing.
  if (!stage) return;
  if (ztCharData* data = om->Get_CharManager()->Get_PData()) data->Sub_Point(stage->iPointCont);
  om->Get_CharManager()->Continue();
}

// The panel is hidden first, then skin and map are loaded from the very start (0, 0) and the
// character is reset. Hearts are filled after the reset, so the reset cannot undo them. The ready
// message follows 500 ms later through _Start.
void ztFormDead::_On_Restart() {
  ztObjectManager* om = ztMain::Get_ObjMgr();
  Play(false, false, false);
  om->Get_SkinManager()->Load_Skin();
  om->Get_MapManager()->Load_Map(0, 0);
  om->Get_CharManager()->Reset();
  if (ztCharData* data = om->Get_CharManager()->Get_PData()) data->Full_Heart();
  om->Get_CBManager()->Add_CallBack(500, ztDelegate(this, &ztFormDead::_Start));
}

void ztFormDead::_Start() {
  ztBroadcast(Common::ZT_MSG_PIG_READY);
}

void ztFormDead::On_Action(int iTypeID, int dwDa1, const std::string&) {
  if (iTypeID == Common::ZTA_RF_FB_SHARE) _On_FBShare(dwDa1 != 0);
}

void ztFormDead::_On_FBShare(bool bPosted) {
  // A post that failed pays nothing, and the player may try again.
  Set_Enable("button", 10104, !bPosted);
  if (!bPosted) return;
  ztObjectManager* om = ztMain::Get_ObjMgr();
  if (!om) return;
  ztCharData* data = om->Get_CharManager()->Get_PData();
  // The threshold itself counts: with iShareScore at 500, a score of 500 earns the points and 499
  // does not.
  if (data && data->Get_Score() >= om->Get_Setting()->iShareScore)
    om->Get_CharManager()->Add_SharePoint();
}
