/*
 * Sells one section for points or a rewarded video. iStageM and iStageS must be set before the
 * form is shown, because On_Visible builds the caption and price from them and the payment reads
 * them again. The points route pays, closes the form and loads the map itself, while the video
 * route only sets the ads mode and starts the ad.
 */
#include "screens/form_section.h"

#include "ads/ads_manager.h"
#include "data/char_data.h"
#include "data/setting.h"
#include "frame/main_behaviour.h"
#include "frame/object_manager.h"
#include "game/char_manager.h"
#include "screens/gui_manager.h"

void ztFormSection::On_Visible() {
  Set_Field(10301, " " + std::to_string(iStageM + 1) + " - " + std::to_string(iStageS + 1));
  ztObjectManager* om = ztMain::Get_ObjMgr();
  if (!om) return;
  if (ztStageData* stage = om->Get_Setting()->Get_StageData(iStageM)) {
    Set_Field(10302, stage->iPointCont);
    ztCharData* data = om->Get_CharManager()->Get_PData();
    // The price itself is enough: at a price of 50, 50 points enable the button and 49 do not.
    Set_Enable("button", 10302, data && data->Get_Point() >= stage->iPointCont);
  }
  Set_Enable("button", 10303, om->Get_AdsManager()->Get_Ready());
}

bool ztFormSection::On_ButtonClick(eng::Button*, int iFID, bool&) {
  switch (iFID) {
    case 10303:
      _On_Ads();
      return true;
    case 10302:
      _On_Point();
      return true;
    case 10301:
      Play(false, false, false);
      return true;
  }
  return false;
}

void ztFormSection::_On_Point() {
  ztObjectManager* om = ztMain::Get_ObjMgr();
  if (!om) return;
  ztStageData* stage = om->Get_Setting()->Get_StageData(iStageM);
  ztCharData* data = om->Get_CharManager()->Get_PData();
  // Stage and player data are fetched again rather than kept from On_Visible, so the check below
  // uses the points held at the click.
  if (!stage || !data) return;
  // Fewer points than the price buy nothing (paying stops at 0 and would give it away).
  if (data->Get_Point() < stage->iPointCont) return;
  data->Sub_Point(stage->iPointCont);
  Play(false, false, false);
  om->Get_GUIManager()->Display(Common::ZT_FORM_MAP, false, false);
  om->Get_CharManager()->Load_Map(iStageM, iStageS);
}

void ztFormSection::_On_Ads() {
  ztObjectManager* om = ztMain::Get_ObjMgr();
  Play(false, false, false);
  if (!om) return;
  // The mode is set before Show so that it is already in place when the ad starts.
  om->Set_AdsMode(1);
  om->Get_AdsManager()->Show(0);
}
