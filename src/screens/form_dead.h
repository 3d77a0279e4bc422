// Game-over screen (form 10100): where the run ended (label 10101), the best score and
// the run's score in colour (10102, 10103), the continue price (10104), and the ways on:
// continue after a video (button 10101) or for points (10102), restart (10103), share
// (10104) and back to the title (10105).
#pragma once

#include "screens/form_base.h"

class ztFormDead : public ztIFormBase {
 public:
  ztFormDead();
  void On_Visible() override;
  bool On_ButtonClick(eng::Button* Button, int iFID, bool& bSound) override;
  void On_Action(int iTypeID, int dwDa1, const std::string& str) override;

 private:
  // Each continue button is enabled exactly when the game flow offers that continue.
  void _Check_Continue();
  void _On_AdsCont();
  void _On_PointCont();
  void _On_Restart();
  void _Start();
  // The post's answer: points when it went through (and the run scored enough).
  void _On_FBShare(bool bPosted);
};
