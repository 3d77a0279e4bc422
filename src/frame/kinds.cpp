#include "frame/kinds.h"

#include "engine/audio/audio.h"
#include "engine/scene/registry.h"
#include "frame/main_behaviour.h"
#include "frame/version.h"
#include "game/register.h"

void ztRegister_Kinds() {
  auto& registry = eng::ComponentRegistry::Global();
  registry.Add<ztMain>();
  registry.Add<ztVersion>();
  RegisterGameComponents();
  // The sound manager's tracks and effects are audio sources in the scene.
  if (!registry.Has(eng::AudioSource::kKind)) eng::RegisterAudioComponents(registry);
}
