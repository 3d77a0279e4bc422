#include "game/char_manager.h"

#include "data/char_data.h"
#include "data/profile.h"
#include "data/setting.h"
#include "frame/main_behaviour.h"
#include "frame/object_manager.h"
#include "game/map_manager.h"
#include "game/player.h"

ztCharManager::ztCharManager() = default;
ztCharManager::~ztCharManager() = default;

void ztCharManager::Create() {
  if (!_CharData) _CharData = std::make_unique<ztCharData>();
  _CharData->Load_Data();
  if (ztObjectManager* om = ztMain::Get_ObjMgr()) _Player = om->Find<ztPlayer>("Player");
}

int ztCharManager::Get_UID() const {
  ztObjectManager* om = ztMain::Get_ObjMgr();
  return om && om->Get_Profile() ? om->Get_Profile()->Get_UID() : 0;
}

void ztCharManager::Reset() {
  eng::Trace::Event("game", {{"op", "Reset"}});
  _bContinue = false;
  if (_CharData) _CharData->Clear_Score();
}

bool ztCharManager::Check_PointCont() {
  ztObjectManager* om = ztMain::Get_ObjMgr();
  if (_bContinue || !om || !_CharData) return false;
  ztStageData* stage = om->Get_MapManager()->Get_StageData();
  return stage && _CharData->Get_Point() >= stage->iPointCont;
}

void ztCharManager::Continue() {
  eng::Trace::Event("game", {{"op", "Continue"}});
  _bContinue = true;
}
