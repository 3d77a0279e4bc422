/*
 * Hands component types to the engine's registry: the game's own are added one by one through a
 * template call, while the wider set is left to ztRegister_Kinds, to which the second function
 * only forwards.
 */
#include "game/register.h"

#include "engine/scene/registry.h"
#include "frame/kinds.h"
#include "game/boss.h"
#include "game/movers.h"
#include "game/player.h"
#include "game/score_hud.h"
#include "game/tile_move.h"

void RegisterGameComponents(eng::ComponentRegistry& r) {
  r.Add<ztPlayer>();
  r.Add<ztTileMove>();
  r.Add<ztBullet>();
  r.Add<ztBoss>();
  r.Add<ztBossBullet>();
  r.Add<ztAlpha>();
  r.Add<ztHorizontal>();
  r.Add<ztVertical>();
  r.Add<ztCircular>();
  r.Add<ztRotation>();
  r.Add<ztTrigger>();
  r.Add<ztCollision>();
  r.Add<ztRandom>();
  r.Add<ztScore>();
}

void RegisterAllComponents(eng::ComponentRegistry& registry) {
  ztRegister_Kinds(registry);
}
