// The skin unlock screen (form 10400), over the skin screen: the offered skin, its price
// and the player's points; buying checks the points again, then pays and adds the skin.
#pragma once

#include "frame/common.h"
#include "screens/form_base.h"

class ztFormUnlock : public ztIFormBase {
 public:
  ztFormUnlock() : ztIFormBase(Common::ZT_FORM_UNLOCK) {}
  void Set_Skin(int iSkin) { _iSkin = iSkin; }
  int Get_Skin() const { return _iSkin; }
  int Get_Price() const { return _iPoint; }
  void On_Visible() override;
  // 10402 buys, 10401 cancels.
  bool On_ButtonClick(eng::Button* Button, int iFID, bool& bSound) override;

 private:
  void _On_Enter();

  int _iSkin = 0;
  int _iPoint = 0;
  bool _bForSale = false;  // the price read at showing was a price
};
