// Title screen (form 0): version and user number, the player's social picture, and the
// buttons that start a run (1) or open the stage map (2), skins (3), ranking (4) and the
// friend call (5).
#pragma once

#include "screens/form_base.h"

class ztFormMenu : public ztIFormBase {
 public:
  // Writes the version (label 2) and, when the device has one, the user number (3, 4).
  ztFormMenu();
  void On_Visible() override;
  bool On_ButtonClick(eng::Button* Button, int iFID, bool& bSound) override;
  void On_Action(int iTypeID, int dwDa1, const std::string& str) override;

 private:
  // Texture 1: hidden without a stored social id, else filled with that user's picture.
  void _Set_Facebook();
  void _Start();
};
