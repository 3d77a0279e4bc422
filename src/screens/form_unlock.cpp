/*
 * Offers the skin given through Set_Skin and buys it for points. Showing the form looks up the
 * price and keeps it in _iPoint, which the buy button later charges, so Set_Skin must come before
 * the showing. A successful purchase is traced, closes the form and has the skin screen redraw
 * itself.
 */
#include "screens/form_unlock.h"

#include <cstdio>

#include "assets/skin_prices.h"
#include "data/char_data.h"
#include "engine/core/trace.h"
#include "frame/main_behaviour.h"
#include "frame/object_manager.h"
#include "game/char_manager.h"
#include "screens/gui_manager.h"

void ztFormUnlock::On_Visible() {
  ztObjectManager* om = ztMain::Get_ObjMgr();
  if (!om) return;
  std::optional<int> price = ztSkin_Price(om->Get_Setting(), _iSkin);
  // Without a price the function leaves early and _iPoint keeps the value of an earlier skin; this
  // flag stops _On_Enter from charging it.
  _bForSale = price.has_value();
  if (!price) return;
  _iPoint = *price;
  if (ztCharData* data = om->Get_CharManager()->Get_PData()) Set_Field(10401, data->Get_Point());
  Set_Field(10402, _iPoint);
  char name[16];
  // Sprite names count from 1 and are padded to three digits: skin 0 uses "pig_001".
  std::snprintf(name, sizeof name, "pig_%03d", _iSkin + 1);
  Set_Sprite(10401, name);
}

bool ztFormUnlock::On_ButtonClick(eng::Button*, int iFID, bool&) {
  if (iFID == 10402) {
    _On_Enter();
    return true;
  }
  if (iFID == 10401) {
    Play(false, false, false);
    return true;
  }
  return false;
}

void ztFormUnlock::_On_Enter() {
  ztObjectManager* om = ztMain::Get_ObjMgr();
  ztCharData* data = om ? om->Get_CharManager()->Get_PData() : nullptr;
  // The points may have been spent since the screen was shown.
  if (!data || !_bForSale || data->Get_Point() < _iPoint) return;
  // Buy_Skin can still refuse, and then the form stays open and nothing is traced.
  if (!data->Buy_Skin(_iSkin, _iPoint)) return;
  eng::Trace::Event("buy_skin",
                    {{"skin", _iSkin}, {"price", _iPoint}, {"points", data->Get_Point()}});
  Play(false, false, false);
  if (ztIFormBase* skin = om->Get_GUIManager()->Get_Form(Common::ZT_FORM_SKIN)) skin->Refresh();
}
