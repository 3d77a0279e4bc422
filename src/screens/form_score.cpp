/*
 * Fills the heart slots when the bar is shown, pauses the game and writes the stage caption. A
 * press of button 1001 and a ZTA_RF_PUSH action both end in _On_Push, which stops game time and
 * opens the pause card. The form keeps no state of its own: player data, the pig and the scene are
 * fetched from the managers on each call.
 */
#include "screens/form_score.h"

#include <algorithm>

#include "ads/admob_manager.h"
#include "data/char_data.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "engine/loop/engine.h"
#include "engine/ui/widget.h"
#include "frame/common.h"
#include "frame/events.h"
#include "frame/main_behaviour.h"
#include "frame/object_manager.h"
#include "game/char_manager.h"
#include "game/player.h"

namespace {

// The score bar shows hearts with the sprites PN_01001 to PN_01006.
constexpr int kHeartSprites = 6;

}  // namespace

ztFormScore::ztFormScore() : ztIFormBase(Common::ZT_FORM_SCORE) {}

void ztFormScore::On_Visible() {
  ztObjectManager* om = ztMain::Get_ObjMgr();
  ztCharData* data = om ? om->Get_CharManager()->Get_PData() : nullptr;
  if (!data) return;
  // Bounded by the bar's heart sprites: a stored count may be anything up to 2^31.
  int shown = std::min(data->Get_MaxHeart(), kHeartSprites);
  // Slot ids start at 1001, so a maximum of 3 hearts activates sprites 1001, 1002 and 1003, and a
  // maximum of 0 activates none.
  for (int i = 1; i <= shown; i++) Set_Active("sprite", 1000 + i, true);
}

bool ztFormScore::On_ButtonClick(eng::Button*, int iFID, bool&) {
  if (iFID != 1001) return false;
  _On_Push();
  return true;
}

void ztFormScore::On_Action(int iTypeID, int, const std::string&) {
  if (iTypeID == Common::ZTA_RF_PUSH) _On_Push();
}

void ztFormScore::_On_Push() {
  ztObjectManager* om = ztMain::Get_ObjMgr();
  // The manager hands clicks and actions to the forms without asking whether they are visible, so
  // a hidden bar has to refuse here; otherwise Escape would pause from other screens too.
  if (!om || !Get_Active()) return;
  ztPlayer* pig = om->Get_CharManager()->Get_Player();
  if (pig && pig->Is_Dead()) return;
  if (eng::Scene* s = ztGameScene(); s && s->GetEngine()) s->GetEngine()->SetTimeScale(0);
  Play(true, Common::ZT_FORM_PUSH, false, false);
  om->Get_AdMobManager()->Destroy_Banner();
  om->Get_AdMobManager()->Request_Banner();
}

void ztFormScore::Display_Stage(int iStageM, int iStageS) {
  eng::Label* label = Find_Label(1003);
  if (!label) return;
  // Both indices count from 0 and the caption from 1: main stage 0 with section 2 reads "1 - 3".
  label->SetText(iStageS == -1 ? std::string()
                               : std::to_string(iStageM + 1) + " - " + std::to_string(iStageS + 1));
  eng::Object* o = label->GetObject();
  if (!o->ActiveSelf()) o->SetActive(true);
  if (eng::Object* panel = Get_FormObject()) _Play_Once(panel, o, false, true, true);
}
