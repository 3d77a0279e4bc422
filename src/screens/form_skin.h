// The skin screen (form 100): the four pig skins with their prices. Owned skins can be
// worn (the worn one's button stays visible but disabled); the others are offered for
// points, or show the "not enough points" look. Buying goes through the unlock screen.
#pragma once

#include "frame/common.h"
#include "screens/form_base.h"

class ztFormSkin : public ztIFormBase {
 public:
  ztFormSkin() : ztIFormBase(Common::ZT_FORM_SKIN) {}
  void On_Visible() override;
  // Called by the unlock screen after a purchase.
  void Refresh() override;
  // 100 back to the title; 111..141 wear; 112..142 open the unlock screen.
  bool On_ButtonClick(eng::Button* Button, int iFID, bool& bSound) override;

 private:
  void _Refresh_List();
  void _Refresh_Select();
  void _On_Select(int iSkin);
  void _On_Unlock(int iSkin);
};
