#include "engine/anim/anim_system.h"

#include "engine/anim/animation.h"
#include "engine/anim/animator.h"
#include "engine/scene/registry.h"

namespace eng {

void RegisterAnimComponents(ComponentRegistry& registry) {
  registry.Add<Animator>();
  registry.Add<Animation>();
}

AnimSystem::AnimSystem(Engine& engine) : engine_(engine) {
  engine_.AddSystem(Phase::Animate, this);
}

AnimSystem::~AnimSystem() {
  engine_.RemoveSystem(this);
}

void AnimSystem::Run(double dt, double) {
  // A snapshot: clips may switch objects on and off while we walk.
  std::vector<Component*> all = engine_.GetScene().AllComponents();
  float step = static_cast<float>(dt);
  for (Component* c : all) {
    if (!c->IsLive()) continue;
    if (auto* a = dynamic_cast<Animator*>(c))
      a->Advance(step);
    else if (auto* p = dynamic_cast<Animation*>(c))
      p->Advance(step);
  }
}

}  // namespace eng
