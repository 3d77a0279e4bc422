// Section unlock screen (form 10300): the section the warp screen chose, bought with the
// main stage's continue price in points or with a rewarded video. The ad managers read
// iStageM and iStageS when a warp video has been watched to the end.
#pragma once

#include "frame/common.h"
#include "screens/form_base.h"

class ztFormSection : public ztIFormBase {
 public:
  ztFormSection() : ztIFormBase(Common::ZT_FORM_SECTION) {}
  void On_Visible() override;
  // 10301 close, 10302 pay in points, 10303 watch a video.
  bool On_ButtonClick(eng::Button* Button, int iFID, bool& bSound) override;

  int iStageM = 0;
  int iStageS = 0;

 private:
  void _On_Point();
  void _On_Ads();
};
