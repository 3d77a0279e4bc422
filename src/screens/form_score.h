// Score bar (form 1000), over the game while a section is played. Its heads-up display
// keeps points, score and hearts current; this form shows the heart slots for the
// maximum hearts, pauses (button 1001 or loss of focus, only while it is visible and the
// pig lives) and writes the stage caption (label 1003).
#pragma once

#include "screens/form_base.h"

class ztFormScore : public ztIFormBase {
 public:
  ztFormScore();
  // Sprite widgets 1001 .. 1000 + maximum hearts are made active; others left alone.
  void On_Visible() override;
  bool On_ButtonClick(eng::Button* Button, int iFID, bool& bSound) override;
  void On_Action(int iTypeID, int dwDa1, const std::string& str) override;
  // Stage caption "{M+1} - {S+1}" (empty for the boss section, S -1), shown and played
  // backward from the beginning so it stands until play begins.
  void Display_Stage(int iStageM, int iStageS);

 private:
  void _On_Push();
};
