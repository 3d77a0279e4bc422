/*
 * Shows each skin as worn, owned, affordable or locked, and turns clicks into a change of skin or
 * a visit to the unlock screen. Widget ids are computed from the skin index in steps of 10, and
 * the click handler uses the same formula as the two refresh passes, so they must change together.
 * Ownership, points and selection are read from the player data on every pass and not cached,
 * which is why Refresh after a purchase simply repeats them.
 */
#include "screens/form_skin.h"

#include <string>

#include "assets/skin_prices.h"
#include "data/char_data.h"
#include "frame/main_behaviour.h"
#include "frame/object_manager.h"
#include "game/char_manager.h"
#include "screens/form_unlock.h"
#include "screens/gui_manager.h"

namespace {

ztCharData* Data() {
  ztObjectManager* om = ztMain::Get_ObjMgr();
  return om ? om->Get_CharManager()->Get_PData() : nullptr;
}

}  // namespace

void ztFormSkin::On_Visible() {
  _Refresh_List();
  _Refresh_Select();
}

void ztFormSkin::Refresh() {
  _Refresh_List();
  _Refresh_Select();
}

void ztFormSkin::_Refresh_List() {
  ztObjectManager* om = ztMain::Get_ObjMgr();
  ztCharData* data = Data();
  if (!om || !data) return;
  for (int k = 0; k < Common::ZT_NUMSKIN; k++) {
    std::optional<int> price = ztSkin_Price(om->Get_Setting(), k);
    // Skin 2 has its price in field 133, its wear button at 131 and its unlock widgets at 132. A
    // skin without a price shows "-".
    Set_Field(113 + 10 * k, price ? std::to_string(*price) : std::string("-"));
    if (data->Check_Skin(k)) {
      Set_Active("button", 111 + 10 * k, true);
      Set_Active("widget", 112 + 10 * k, false);
      continue;
    }
    Set_Active("button", 111 + 10 * k, false);
    Set_Active("widget", 112 + 10 * k, true);
    // A skin without a usable price is not for sale: it shows the locked look.
    bool affordable = price && data->Get_Point() >= *price;
    // Button and sprite share an id and exclude each other: with 100 points, a price of 100 shows
    // the button and 101 the sprite.
    Set_Active("button", 112 + 10 * k, affordable);
    Set_Active("sprite", 112 + 10 * k, !affordable);
  }
}

void ztFormSkin::_Refresh_Select() {
  ztCharData* data = Data();
  if (!data) return;
  int s = data->Get_SelSkin();
  if (!data->Check_Skin(s)) s = 0;  // what the pig wears then
  for (int k = 0; k < Common::ZT_NUMSKIN; k++) {
    Set_Active("label", 112 + 10 * k, k == s);
    // The worn skin's button is disabled, so exactly one skin at a time cannot be chosen again.
    Set_Enable("button", 111 + 10 * k, k != s);
  }
}

bool ztFormSkin::On_ButtonClick(eng::Button*, int iFID, bool&) {
  if (iFID == 100) {
    Play(false, false, false);
    if (ztObjectManager* om = ztMain::Get_ObjMgr())
      om->Get_GUIManager()->Display(Common::ZT_FORM_MENU, true, true);
    return true;
  }
  for (int k = 0; k < Common::ZT_NUMSKIN; k++) {
    if (iFID == 111 + 10 * k) {
      _On_Select(k);
      return true;
    }
    if (iFID == 112 + 10 * k) {
      _On_Unlock(k);
      return true;
    }
  }
  return false;
}

void ztFormSkin::_On_Select(int iSkin) {
  ztCharData* data = Data();
  // Only an owned skin can be worn (its button is hidden otherwise).
  if (!data || !data->Check_Skin(iSkin)) return;
  data->Set_SelSkin(iSkin);
  _Refresh_Select();
}

void ztFormSkin::_On_Unlock(int iSkin) {
  ztObjectManager* om = ztMain::Get_ObjMgr();
  if (!om) return;
  auto* unlock =
      dynamic_cast<ztFormUnlock*>(om->Get_GUIManager()->Get_Form(Common::ZT_FORM_UNLOCK));
  // The cast also yields null when no form has this id, and then the click has no effect.
  if (!unlock) return;
  // The skin has to be set before Display, because the unlock screen looks up the price for it
  // when it becomes visible.
  unlock->Set_Skin(iSkin);
  om->Get_GUIManager()->Display(Common::ZT_FORM_UNLOCK, true, true);
}
