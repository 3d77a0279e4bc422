// Music and sound effects. For now they only show in the trace.
#pragma once

#include "engine/core/trace.h"
#include "frame/manager.h"

class ztSoundManager : public ztIManager {
 public:
  // Music track by number (1: title).
  void Play_Music(int iIndex) { eng::Trace::Event("music", {{"index", iIndex}}); }
  // Sound effect by number (1: button click).
  void Play_Sound(int iIndex) { eng::Trace::Event("sound", {{"index", iIndex}}); }
};
