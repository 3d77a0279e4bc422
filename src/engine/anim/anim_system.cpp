/*
 * Keeps a flat list of the scene's animators and clip players and advances the live ones on each
 * Run. The constructor takes in the components already present, then a scene observer keeps the
 * list current. Removal only blanks an entry and Run closes the gaps after its walk, so indices
 * hold still while one component's update adds or removes others.
 */
#include "engine/anim/anim_system.h"

#include <algorithm>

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
  Scene& scene = engine_.GetScene();
  for (Component* c : scene.AllComponents()) Added(c);
  observer_ = scene.AddComponentObserver([this](Component* c, bool added) {
    if (added)
      Added(c);
    else
      Removed(c);
  });
}

AnimSystem::~AnimSystem() {
  if (engine_.HasScene()) engine_.GetScene().RemoveComponentObserver(observer_);
  engine_.RemoveSystem(this);
}

void AnimSystem::Added(Component* c) {
  if (auto* a = dynamic_cast<Animator*>(c))
    list_.push_back({a, nullptr, c});
  else if (auto* p = dynamic_cast<Animation*>(c))
    list_.push_back({nullptr, p, c});
}

void AnimSystem::Removed(Component* c) {
  for (Entry& e : list_)
    if (e.component == c) {
      e = {};  // emptied, not erased: a walk may be under way
      holes_ = true;
      return;
    }
}

void AnimSystem::Run(double dt, double) {
  float step = static_cast<float>(dt);
  // Components made while we walk wait for the next frame, as ones removed are skipped.
  size_t n = list_.size();
  for (size_t i = 0; i < n; i++) {
    // A copy, because a component added during Advance can make the vector reallocate, which would
    // leave a reference dangling.
    Entry e = list_[i];
    if (!e.component || !e.component->IsLive()) continue;
    if (e.animator)
      e.animator->Advance(step);
    else
      e.clip->Advance(step);
  }
  if (holes_) {
    holes_ = false;
    list_.erase(
        std::remove_if(list_.begin(), list_.end(), [](const Entry& e) { return !e.component; }),
        list_.end());
  }
}

}  // namespace eng
