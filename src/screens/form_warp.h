// Warp screen (form 10200), over the stage map: the sections of one main stage, the
// locked ones marked, one chosen and entered. Every section but the very first goes
// through the section unlock screen.
#pragma once

#include "screens/form_base.h"

class ztFormWarp : public ztIFormBase {
 public:
  ztFormWarp();
  // Another main stage clears the choice; the same one keeps it.
  void Set_StageM(int iStageM);
  void On_Visible() override;
  // 10201 close, 10202 enter, 10203..10208 choose a section.
  bool On_ButtonClick(eng::Button* Button, int iFID, bool& bSound) override;

  int Get_StageM() const { return _iStageM; }
  int Get_Select() const { return _iSelect; }

 private:
  void _Check_Lock();
  void _On_Button(int index);
  void _Clear_Select();
  void _On_Enter();

  int _iStageM = -1;
  int _iSelect = -1;
};
