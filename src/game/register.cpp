#include "game/register.h"

#include "engine/anim/anim_system.h"
#include "engine/audio/audio.h"
#include "engine/physics/world.h"
#include "engine/render/draw_system.h"
#include "engine/scene/registry.h"
#include "engine/tilemap/map_loader.h"
#include "engine/ui/tween.h"
#include "engine/ui/widget.h"
#include "frame/kinds.h"
#include "game/bullet.h"
#include "game/movers.h"
#include "game/player.h"
#include "game/tile_move.h"

void RegisterGameComponents() {
  auto& r = eng::ComponentRegistry::Global();
  r.Add<ztPlayer>();
  r.Add<ztTileMove>();
  r.Add<ztBullet>();
  r.Add<ztAlpha>();
  r.Add<ztHorizontal>();
  r.Add<ztVertical>();
  r.Add<ztCircular>();
  r.Add<ztRotation>();
  r.Add<ztTrigger>();
  r.Add<ztCollision>();
  r.Add<ztRandom>();
}

void RegisterAllComponents() {
  auto& r = eng::ComponentRegistry::Global();
  eng::RegisterPhysicsComponents();
  eng::RegisterRenderComponents(r);
  eng::RegisterAnimComponents(r);
  eng::RegisterAudioComponents(r);
  eng::RegisterTilemapComponents();
  eng::RegisterWidgetComponents();
  eng::RegisterTweenComponents();
  ztRegister_Kinds();
}
