/*
 * Moves its object left in each fixed step while _bStart is set and _bStop is clear. Messages flip
 * these two flags, and the reset message also returns the object to the position saved in Created.
 * Pickups are found by child name and get their idle animation back, while triggers and movers are
 * gathered by component type from the subtree.
 */
#include "game/tile_move.h"

#include "engine/anim/animator.h"
#include "engine/core/object.h"
#include "engine/loop/engine.h"
#include "engine/tilemap/map_loader.h"
#include "frame/common.h"
#include "game/bullet.h"
#include "game/game_util.h"
#include "game/movers.h"

void ztTileMove::Describe(eng::FieldVisitor& f) {
  f.Field("Speed", Speed);
}

void ztTileMove::Created() {
  eng::Vec2 p = GetObject()->LocalPosition();
  _lx = p.x;
  _ly = p.y;
}

void ztTileMove::Start() {
  // In mode 0 scrolling begins at once; in any other mode it waits for the pig-start message.
  _bStart = zt::Mode() == 0;
  zt::Smooth(*this);
}

void ztTileMove::FixedUpdate() {
  if (!_bStart || _bStop) return;
  zt::Translate_Self(GetObject(), {-Speed * static_cast<float>(eng::DeltaTime()), 0});
}

bool ztTileMove::OnMessage(std::string_view message) {
  if (message == Common::ZT_MSG_STOP) {
    _bStop = true;
  } else if (message == Common::ZT_MSG_CONTINUE) {
    _bStop = false;
  } else if (message == Common::ZT_MSG_PIG_START) {
    // _bStop is left alone, so a tile that was stopped stays still until the continue or reset
    // message.
    _bStart = true;
  } else if (message == Common::ZT_MSG_RESET) {
    _bStop = false;
    _bStart = false;
    // Only the pickups are restored on this message; triggers and movers are re-armed by
    // Reset_Object.
    _Reset_Group(GetObject());
    GetObject()->SetLocalPosition({_lx, _ly});
  } else {
    return false;
  }
  return true;
}

float ztTileMove::Get_Width() {
  if (_fWidth != 0) return _fWidth;
  auto* group = GetObject()->Get<eng::TileMapGroup>();
  if (!group) return 0;
  // A centre of 10 and an extent of 10 give 20. A result of 0 looks the same as "not measured
  // yet", so it is worked out again on the next call.
  _fWidth = group->BoundsCenter().x + group->BoundsExtent().x;
  return _fWidth;
}

void ztTileMove::Reset_Object() {
  _Reset_Group(GetObject());
  _Reset_Trigger(GetObject());
  _Reset_Vertical(GetObject());
  _Reset_Horizontal(GetObject());
}

void ztTileMove::_Reset_Group(eng::Object* t) {
  if (!t) return;
  for (eng::Object* c : t->Children()) {
    if (c->Name() == "coin_group") _Reset_Coin(c);
    if (c->Name() == "heart_group") _Reset_Heart(c);
    if (c->Name() == "bullet_group") _Reset_Bullet(c);
    // Descends only into children that carry a ztTileMove themselves; pickup groups nested under
    // other children are not reached.
    if (c->Get<ztTileMove>()) _Reset_Group(c);
  }
}

void ztTileMove::_Reset_Coin(eng::Object* t) {
  if (!t) return;
  for (eng::Object* c : t->Children())
    if (c->Name() == "coin") zt::Play_Anim(c, "coin_idle");
}

void ztTileMove::_Reset_Heart(eng::Object* t) {
  if (!t) return;
  for (eng::Object* c : t->Children())
    if (c->Name() == "heart") zt::Play_Anim(c, "heart_idle");
}

void ztTileMove::_Reset_Bullet(eng::Object* t) {
  if (!t) return;
  for (eng::Object* c : t->Children()) {
    if (c->Name() != "bullet") continue;
    zt::Play_Anim(c, "player_bullet_idle");
    if (auto* b = c->Get<ztBullet>()) b->Reset();
  }
}

void ztTileMove::_Reset_Trigger(eng::Object* p) {
  if (!p) return;
  std::vector<ztTrigger*> found;
  p->GetAllInChildren(found);
  for (ztTrigger* t : found) t->Clear_Trigger();
}

void ztTileMove::_Reset_Vertical(eng::Object* p) {
  if (!p) return;
  std::vector<ztVertical*> found;
  p->GetAllInChildren(found);
  for (ztVertical* v : found) v->On_Reset();
}

void ztTileMove::_Reset_Horizontal(eng::Object* p) {
  if (!p) return;
  std::vector<ztHorizontal*> found;
  p->GetAllInChildren(found);
  for (ztHorizontal* h : found) h->On_Reset();
}
