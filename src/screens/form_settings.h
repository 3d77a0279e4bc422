// Settings (form 10700): music and effects volume with mutes, fullscreen, the countdown
// before play resumes, reduced motion, and the jump and pause keys. Opened over the title
// (its button 7) and over the pause card (button 1201); every change applies at once and
// is stored. It also runs the 3-2-1 countdown (panel 10790) when the pause card resumes
// and that is asked for, F11 and Alt+Enter for fullscreen, and the pause key.
#pragma once

#include <string>

#include "screens/form_base.h"

struct ztOptions;

class ztFormSettings : public ztIFormBase {
 public:
  ztFormSettings();
  void On_Visible() override;
  void Update() override;
  bool On_ButtonClick(eng::Button* Button, int iFID, bool& bSound) override;

  // Hides the pause card and resumes play after 3-2-1 (real seconds).
  void Start_Countdown();
  bool Counting() const { return _fCount > 0; }
  // Applies the stored settings to sound, window and keys (at start and after a change).
  static void Apply(const ztOptions& o);

 private:
  void _Refresh();
  void _Changed();
  void _Key_Capture();
  void _Countdown_Step(float dt);

  float _fCount = 0;
  int _iCapture = 0;  // the key button waiting for a key (0: none)
  uint64_t _iCaptureFrame = 0;
};
