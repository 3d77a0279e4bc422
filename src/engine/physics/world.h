// The physics world of an engine: one Box2D 2.4 world stepped once per fixed tick
// (Phase::Physics), then the contact callbacks.
//
// Each step: bodies and colliders whose objects moved (directly or through a parent)
// are placed where their objects are (only colliders that are built or were marked
// dirty are looked at, in registration order, and a built one whose object, ancestors
// and body did not move since is passed over); Box2D steps; dynamic and kinematic bodies write
// their pose back to their objects; trigger pairs between two non-dynamic bodies (which
// Box2D never pairs) are tested here; then the entries of this step are delivered:
//
// - solid touches solid (at least one of them on a dynamic body, or both colliders on
//   Rigidbody2D objects when neither is dynamic): OnCollisionEnter on both sides;
// - any collider enters a trigger, whatever the body types (static colliders included):
//   OnTriggerEnter(other collider) on both sides.
//
// A side's callbacks go to the live behaviours of the collider's object and, when the
// collider sits below the object that carries its Rigidbody2D, to that object's
// behaviours too (the body hears what its parts touch). An entry is reported once per
// entry: leaving and entering again reports again. Disabled colliders and colliders on
// inactive objects report nothing. Sleeping is off, so a body at rest is still hit by a
// moving trigger. Callbacks run after the step, never inside Box2D, so they may change
// anything (changes to bodies and colliders take effect at the next step).
//
// Units: scene units are metres; gravity defaults to (0, -9.81).
// Main thread only; it calls nothing back.
#pragma once

#include <cstddef>
#include <memory>

#include "engine/core/math.h"
#include "engine/loop/engine.h"

class b2World;

namespace eng {

class ComponentRegistry;

class Collider;
class Rigidbody2D;

class PhysicsWorld : public System {
 public:
  explicit PhysicsWorld(Engine& engine);
  ~PhysicsWorld() override;
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  // The world of this engine, made, added to the loop and kept by the engine on first use.
  static PhysicsWorld& Of(Engine& engine);
  // The world of the engine that runs this component's scene (null without one).
  static PhysicsWorld* For(const Component& component);

  // Units per second squared.
  Vec2 Gravity() const;
  void SetGravity(Vec2 gravity);

  // Phase::Physics: one step of the fixed tick.
  void Run(double dt, double real_dt) override;
  // One step of `dt` seconds: sync, Box2D step, write back, callbacks.
  void Step(float dt);
  // Places bodies and colliders where their objects are now (Step does this first).
  void SyncTransforms();

  // Introspection for tests and tools.
  b2World& B2World();
  size_t BodyCount() const;
  // Collider pairs that touch or overlap now.
  size_t TouchingPairs() const;
  uint64_t StepCount() const;

 private:
  friend class Collider;
  friend class Rigidbody2D;
  struct Impl;

  void Register(Collider* c);
  void Unregister(Collider* c);
  // The next step looks at `c` (it became dirty).
  void Enlist(Collider* c);
  void Register(Rigidbody2D* b);
  void Unregister(Rigidbody2D* b);

  Engine& engine_;
  std::unique_ptr<Impl> impl_;
};

// Registers the physics component kinds with the component registry.
void RegisterPhysicsComponents(ComponentRegistry& registry);

}  // namespace eng
