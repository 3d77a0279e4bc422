/*
 * Gives gameplay code short, null-tolerant access to the managers, sound, animation and drawing
 * between physics states.
 */
#include "game/game_util.h"

#include "assets/sound_manager.h"
#include "engine/anim/animator.h"
#include "engine/loop/engine.h"
#include "engine/loop/interpolation.h"
#include "frame/main_behaviour.h"
#include "frame/object_manager.h"

namespace zt {

int Mode() {
  ztMain* m = ztMain::Get_Instance();
  return m ? m->Mode : 1;
}

ztObjectManager* Om() {
  return ztMain::Get_ObjMgr();
}

void Play_Sound(int iIndex) {
  if (ztObjectManager* om = Om())
    if (ztSoundManager* s = om->Get_SoundManager()) s->Play_Sound(iIndex);
}

bool Play_Anim(eng::Object* o, std::string_view state) {
  if (!o) return false;
  auto* a = o->Get<eng::Animator>();
  if (!a) return false;
  a->Play(state);
  return true;
}

void Translate_Self(eng::Object* o, eng::Vec2 d) {
  // The step is turned by the object's rotation before it is added, so on an object turned half
  // way round {1, 0} lowers its local x by 1.
  o->SetLocalPosition(o->LocalPosition() + eng::Rotate(d, o->LocalRotation()));
}

void Smooth(eng::Component& c) {
  if (eng::Engine* e = eng::Engine::Current()) eng::Interpolation::Of(*e).Track(c);
}

}  // namespace zt
