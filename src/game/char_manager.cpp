#include "game/char_manager.h"

#include "data/char_data.h"
#include "engine/core/trace.h"
#include "frame/object_manager.h"
#include "game/game_util.h"
#include "game/map_manager.h"
#include "game/player.h"

ztCharManager::ztCharManager() = default;
ztCharManager::~ztCharManager() = default;

void ztCharManager::Create() {
  // Loading the stored record comes with the game flow; the run needs only memory.
  if (!_CharData) _CharData = std::make_unique<ztCharData>();
  ztObjectManager* om = zt::Om();
  _Player = om ? om->Find<ztPlayer>("Player") : nullptr;
  if (_Player && zt::Mode() != 0) _Player->GetObject()->SetActive(false);
}

void ztCharManager::On_PlayerDead() {
  ztObjectManager* om = zt::Om();
  ztMapManager* map = om ? om->Get_MapManager() : nullptr;
  eng::Trace::Event("player_dead", {{"score", _CharData ? _CharData->Get_Score() : 0}});
  if (_CharData && map) Save_Stage(map->Get_StageM(), map->Get_StageS());
}

void ztCharManager::Display_Menu() {
  eng::Trace::Event("display_menu", {{"mode", zt::Mode()}});
}

void ztCharManager::Add_BossPoint() {
  eng::Trace::Event("add_boss_point");
}

void ztCharManager::Save_Stage(int iStageM, int iStageS) {
  eng::Trace::Event("save_stage", {{"stage_m", iStageM}, {"stage_s", iStageS}});
}
