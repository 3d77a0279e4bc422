#include "game/map_manager.h"

#include "data/setting.h"
#include "frame/main_behaviour.h"
#include "frame/object_manager.h"

ztStageData* ztMapManager::Get_StageData() {
  ztObjectManager* om = ztMain::Get_ObjMgr();
  return om && om->Get_Setting() ? om->Get_Setting()->Get_StageData(_iStageM) : nullptr;
}
