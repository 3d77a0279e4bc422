// Ending screen (form 10600), after the last boss: its menu button (10601) ends the run
// and returns to the title screen.
#pragma once

#include "screens/form_base.h"

class ztFormEnd : public ztIFormBase {
 public:
  ztFormEnd();
  bool On_ButtonClick(eng::Button* Button, int iFID, bool& bSound) override;

  // The way back to the title, shared with the game-over screen: title music, a new
  // run, the stages and the banner cleared, `form` hidden, the title shown through its
  // tweens and the score bar hidden at once.
  static void Back_To_Menu(ztIFormBase& form);
};
