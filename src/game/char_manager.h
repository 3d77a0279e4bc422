// Game flow and points. For now the base behaviour of a manager.
#pragma once

#include "frame/manager.h"

class ztCharManager : public ztIManager {
 public:
  // Play begins (the "On_PigStart" broadcast, through ztMain).
  void On_PigStart() {}
};
