#include "game/map_manager.h"

#include "data/setting.h"
#include "frame/common.h"
#include "frame/main_behaviour.h"
#include "frame/object_manager.h"
#include "screens/form_score.h"
#include "screens/gui_manager.h"

ztStageData* ztMapManager::Get_StageData() {
  ztObjectManager* om = ztMain::Get_ObjMgr();
  return om ? om->Get_Setting()->Get_StageData(_iStageM) : nullptr;
}

void ztMapManager::Load_Map(int iStageM, int iStageS) {
  eng::Trace::Event("map", {{"op", "Load_Map"}, {"m", iStageM}, {"s", iStageS}});
  _iStageM = iStageM;
  _iStageS = iStageS;
  ztObjectManager* om = ztMain::Get_ObjMgr();
  if (!om) return;
  om->Get_GUIManager()->Display(Common::ZT_FORM_SCORE, true, false);
  if (ztFormScore* score = om->Get_GUIManager()->Get_FormScore())
    score->Display_Stage(iStageM, iStageS);
}
