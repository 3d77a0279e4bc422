// The friend-call and ranking screens: bound to their panels, shown and hidden, with
// the base behaviour until their own logic arrives. Both have their way back, so the
// title is never a dead end.
#pragma once

#include "frame/common.h"
#include "screens/form_base.h"

class ztFormRank : public ztIFormBase {
 public:
  ztFormRank() : ztIFormBase(Common::ZT_FORM_RANK) {}
  // 1500: back to the title screen.
  bool On_ButtonClick(eng::Button* Button, int iFID, bool& bSound) override;
};
class ztFormCall : public ztIFormBase {
 public:
  ztFormCall() : ztIFormBase(Common::ZT_FORM_CALL) {}
  // 10501: closes, and the title screen under it shows again.
  bool On_ButtonClick(eng::Button* Button, int iFID, bool& bSound) override;
};
