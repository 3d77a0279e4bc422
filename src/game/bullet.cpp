/*
 * Flies a pushed bullet by a fixed step per physics tick; Reset stops it and restores the position
 * stored in Created.
 */
#include "game/bullet.h"

#include "engine/core/object.h"
#include "game/game_util.h"

void ztBullet::Created() {
  eng::Vec2 p = GetObject()->LocalPosition();
  _lx = p.x;
  _ly = p.y;
}

void ztBullet::Reset() {
  _bSub = false;
  _bStart = false;
  GetObject()->SetLocalPosition({_lx, _ly});
}

void ztBullet::Push() {
  _bStart = true;
  eng::Vec2 p = GetObject()->Position();
  // From (0, 3) the step is (0.2, -0.1).
  _fx = (6 - p.x) / 30;
  _fy = p.y / -30;
}

void ztBullet::FixedUpdate() {
  if (_bStart) zt::Translate_Self(GetObject(), {_fx, _fy});
}
