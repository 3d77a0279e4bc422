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

void AnimSystem::Refresh() {
  Scene& scene = engine_.GetScene();
  if (scene.ComponentsVersion() == version_) return;
  version_ = scene.ComponentsVersion();
  list_.clear();
  for (Component* c : scene.AllComponents()) {
    if (auto* a = dynamic_cast<Animator*>(c))
      list_.push_back({a, nullptr});
    else if (auto* p = dynamic_cast<Animation*>(c))
      list_.push_back({nullptr, p});
  }
}

void AnimSystem::Run(double dt, double) {
  Refresh();
  // A copy: clips may switch objects on and off, or make and remove components, while we walk.
  walk_ = list_;
  float step = static_cast<float>(dt);
  for (const Entry& e : walk_) {
    Component* c = e.animator ? static_cast<Component*>(e.animator) : e.clip;
    // A component removed during this walk is still owned until the end of the frame.
    if (!c->IsLive()) continue;
    if (e.animator)
      e.animator->Advance(step);
    else
      e.clip->Advance(step);
  }
}

}  // namespace eng
