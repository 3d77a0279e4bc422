// The pig. For now only whether it is dead.
#pragma once

#include "engine/core/component.h"

class ztPlayer : public eng::ComponentOf<ztPlayer, eng::Behaviour> {
 public:
  static constexpr const char* kKind = "ztPlayer";
  bool Is_Dead() const { return _bDead; }
  void Set_Dead(bool bDead) { _bDead = bDead; }

 private:
  bool _bDead = false;
};
