// Pause screen (form 1200), shown over the running game at time scale 0; its resume
// button (1200) sets the time scale back to 1 and closes it.
#pragma once

#include "screens/form_base.h"

class ztFormPush : public ztIFormBase {
 public:
  ztFormPush();
  bool On_ButtonClick(eng::Button* Button, int iFID, bool& bSound) override;
};
