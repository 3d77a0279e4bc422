/*
 * Fills a registry with the component kinds of the engine's modules, so it has to run before
 * anything is made by kind name.
 */
#include "engine/scene/engine_kinds.h"

#include "engine/anim/anim_system.h"
#include "engine/audio/audio.h"
#include "engine/physics/world.h"
#include "engine/render/draw_system.h"
#include "engine/scene/registry.h"
#include "engine/tilemap/map_loader.h"
#include "engine/ui/tween.h"
#include "engine/ui/ui_root.h"
#include "engine/ui/widget.h"

namespace eng {

void RegisterEngineComponents(ComponentRegistry& registry) {
  RegisterRenderComponents(registry);
  RegisterAnimComponents(registry);
  RegisterAudioComponents(registry);
  RegisterPhysicsComponents(registry);
  RegisterTilemapComponents(registry);
  RegisterWidgetComponents(registry);
  RegisterTweenComponents(registry);
  // UIRoot is added here directly, under its own kKind, rather than through a module function.
  registry.Add<UIRoot>();
}

}  // namespace eng
