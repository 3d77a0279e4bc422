// Scene behaviour that carries the version on the title screen's object; no fields, and
// its frame tick does nothing.
#pragma once

#include "engine/core/component.h"

class ztVersion : public eng::ComponentOf<ztVersion, eng::Behaviour> {
 public:
  static constexpr const char* kKind = "ztVersion";
  void Update() override {}
};
