// Friend-call screen (form 10500), over the title: how many friends the group holds
// (label 10501) and needs (label 10502), the way back (button 10501) and the invitation
// (button 10502), which logs in first when nobody is logged in.
#pragma once

#include "screens/form_base.h"

class ztFormCall : public ztIFormBase {
 public:
  ztFormCall();
  void On_Visible() override;
  bool On_ButtonClick(eng::Button* Button, int iFID, bool& bSound) override;
  // ZTA_RF_CLUMP: the count again, visible or not.
  void On_Action(int iTypeID, int dwDa1, const std::string& str) override;

 private:
  void _On_Call();
  void _Refresh_Clump();
};
