// Boss-beaten screen (form 1400): its next button (1401) goes on to the next main stage.
#pragma once

#include "screens/form_base.h"

class ztFormWin : public ztIFormBase {
 public:
  ztFormWin();
  bool On_ButtonClick(eng::Button* Button, int iFID, bool& bSound) override;
};
