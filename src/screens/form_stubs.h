// The stage map, warp and section unlock screens: bound to their panels, shown and
// hidden, with the base behaviour until their own logic arrives. The stage map, which the
// title opens, already has its way back, so the title is never a dead end.
#pragma once

#include "frame/common.h"
#include "screens/form_base.h"

class ztFormMap : public ztIFormBase {
 public:
  ztFormMap() : ztIFormBase(Common::ZT_FORM_MAP) {}
  // 200: back to the title screen.
  bool On_ButtonClick(eng::Button* Button, int iFID, bool& bSound) override;
};
class ztFormWarp : public ztIFormBase {
 public:
  ztFormWarp() : ztIFormBase(Common::ZT_FORM_WARP) {}
};
class ztFormSection : public ztIFormBase {
 public:
  ztFormSection() : ztIFormBase(Common::ZT_FORM_SECTION) {}
  int iStageM = 0;
  int iStageS = 0;
};
