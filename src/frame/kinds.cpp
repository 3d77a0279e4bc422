/*
 * Fills the component registry with the engine's kinds first, then the two frame behaviours, then
 * the game's own.
 */
#include "frame/kinds.h"

#include "engine/scene/engine_kinds.h"
#include "engine/scene/registry.h"
#include "frame/main_behaviour.h"
#include "frame/version.h"
#include "game/register.h"

void ztRegister_Kinds(eng::ComponentRegistry& registry) {
  eng::RegisterEngineComponents(registry);
  registry.Add<ztMain>();
  registry.Add<ztVersion>();
  RegisterGameComponents(registry);
}
