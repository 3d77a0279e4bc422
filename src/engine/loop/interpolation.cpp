/*
 * Smooths drawing by remembering each tracked object's position at the last two physics ticks. The
 * engine's fixed-tick hook shifts these positions, and DrawOffset turns them into an offset
 * without moving the object.
 */
#include "engine/loop/interpolation.h"

#include <cmath>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/loop/engine.h"

namespace eng {
namespace {
constexpr float kTeleport = 2.0f;  // units in one tick: farther is a jump, not motion
}

Interpolation& Interpolation::Of(Engine& engine) {
  if (auto* i = engine.Service<Interpolation>()) return *i;
  // The engine does not own its services, so a shutdown hook frees this one, after the scene and
  // the removal hook held there are gone.
  auto* i = new Interpolation(engine);
  engine.SetService<Interpolation>(i);
  engine.OnShutdown([i] { delete i; });
  return *i;
}

Interpolation::Interpolation(Engine& engine) : engine_(engine) {
  engine_.OnFixedTick([this] { AfterTick(); });
  engine_.GetScene().AddRemovalHook([this](Component* c) {
    auto it = by_owner_.find(c);
    if (it == by_owner_.end()) return;
    by_object_.erase(it->second.object);
    by_owner_.erase(it);
  });
}

void Interpolation::Track(Component& owner) {
  Object* o = owner.GetObject();
  if (!o || by_owner_.count(&owner)) return;
  Entry& e = by_owner_[&owner];
  e.object = o;
  e.prev = e.last = o->Position();
  // Pointing into by_owner_ is sound because an unordered_map keeps its elements in place when it
  // grows.
  by_object_[o] = &e;
}

void Interpolation::AfterTick() {
  for (auto& [owner, e] : by_owner_) {
    e.prev = e.last;
    e.last = e.object->Position();
    e.ready = true;
  }
}

Vec2 Interpolation::DrawOffset(const Object* o) const {
  for (; o; o = o->Parent()) {
    auto it = by_object_.find(o);
    if (it == by_object_.end()) continue;
    const Entry& e = *it->second;
    Vec2 now = o->Position();
    Vec2 step = e.last - e.prev;
    if (!e.ready || now.x != e.last.x || now.y != e.last.y ||
        std::abs(step.x) + std::abs(step.y) > kTeleport)
      return {};
    // Drawn a tick behind, at the fraction of the next tick that has passed.
    float back = 1.0f - static_cast<float>(engine_.TickFraction());
    // With x going from 1.0 to 1.2 and a fraction of 0.25, back is 0.75 and the offset -0.15:
    // drawn at 1.05.
    return {-step.x * back, -step.y * back};
  }
  return {};
}

}  // namespace eng
