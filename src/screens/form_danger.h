// Boss warning screen (form 1300): waits at the boss section for the tap (button 1302),
// plays the warning's leaving clip on widget 1301, starts play and closes itself a
// second later.
#pragma once

#include "screens/form_base.h"

class ztFormDanger : public ztIFormBase {
 public:
  ztFormDanger();
  void On_Visible() override;
  bool On_ButtonClick(eng::Button* Button, int iFID, bool& bSound) override;

 private:
  void _On_Tap();
  // Deactivates the panel; no hook runs.
  void _Close();
};
