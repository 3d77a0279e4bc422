// Ready screen (form 1100): waits in the first section for the tap (button 1102) that
// starts play. The scene takes the button away on the tap; showing the screen brings it
// back.
#pragma once

#include "screens/form_base.h"

class ztFormReady : public ztIFormBase {
 public:
  ztFormReady();
  void On_Visible() override;
  bool On_ButtonClick(eng::Button* Button, int iFID, bool& bSound) override;

 private:
  void _On_Tap();
};
