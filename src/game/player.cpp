#include "game/player.h"

#include "data/char_data.h"
#include "frame/common.h"
#include "frame/events.h"
#include "frame/main_behaviour.h"
#include "frame/object_manager.h"
#include "game/char_manager.h"

void ztPlayer::Start() {
  if (ztObjectManager* om = ztMain::Get_ObjMgr()) _CharData = om->Get_CharManager()->Get_PData();
}

bool ztPlayer::OnMessage(std::string_view message) {
  if (message == Common::ZT_MSG_PIG_WIN) {
    _bWin = true;
    return true;
  }
  return false;
}

void ztPlayer::Reset() {
  _bWin = _bDead = false;
}

void ztPlayer::Sub_Heart() {
  if (!_CharData) return;
  _CharData->Sub_Heart();
  if (_CharData->Get_Heart() <= 0 && !_bDead) {
    _bDead = true;
    ztBroadcast(Common::ZT_MSG_STOP);
    if (ztObjectManager* om = ztMain::Get_ObjMgr()) om->Get_CharManager()->On_PlayerDead();
  }
}

void ztPlayer::Continue() {
  _bDead = false;
  if (_CharData) _CharData->Full_Heart();
  ztBroadcast(Common::ZT_MSG_CONTINUE);
}
