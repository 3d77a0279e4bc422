// A player-bullet pickup: once the pig collects it, it flies on its own towards the
// boss side of the screen, one fixed step per physics tick.
#pragma once

#include "engine/core/component.h"

class ztBullet : public eng::ComponentOf<ztBullet, eng::Behaviour> {
 public:
  static constexpr const char* kKind = "ztBullet";

  void Created() override;
  void FixedUpdate() override;

  // Back home, not flying, not used.
  void Reset();
  // Launches it so that it passes the scene point (6, 0) after 30 physics ticks.
  void Push();
  bool Is_Flying() const { return _bStart; }

 private:
  bool _bSub = false;
  bool _bStart = false;
  float _fx = 0, _fy = 0;
  float _lx = 0, _ly = 0;
};
