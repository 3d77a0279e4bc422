// A 2D physics body on an object: dynamic (gravity and contacts move it), kinematic
// (moves by its velocity only) or static. Colliders on the object and its descendants
// join it (see collider.h).
//
// The object's scene transform and the body are kept in step: before each physics step a
// body whose object was moved (or whose parent moved) since the last step is placed
// there, keeping its velocity; after the step dynamic and kinematic bodies write their
// position (and rotation, unless FixedRotation) back to the object.
//
// Units: scene units are metres, velocities units per second, angular velocity degrees
// per second (counter-clockwise positive), forces newtons, masses kilograms.
// Main thread only; it calls nothing back.
#pragma once

#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"

class b2Body;

namespace eng {

class Collider;
class PhysicsWorld;

class Rigidbody2D : public ComponentOf<Rigidbody2D> {
 public:
  static constexpr const char* kKind = "Rigidbody2D";
  enum class Type { Static, Kinematic, Dynamic };

  // Public fields (scene and map data); changes apply before the next step.
  std::string BodyType = "dynamic";  // "dynamic", "kinematic" or "static"
  float GravityScale = 1;
  bool FixedRotation = false;
  float Mass = 0;  // kilograms; 0 takes the mass from the colliders' density
  float LinearDamping = 0;
  float AngularDamping = 0.05f;

  Rigidbody2D() = default;
  Rigidbody2D(const Rigidbody2D& other);
  ~Rigidbody2D() override;

  void Describe(FieldVisitor& f) override;

  Type GetType() const;
  void SetType(Type type);
  void SetGravityScale(float scale) { GravityScale = scale; }
  void SetFixedRotation(bool on) { FixedRotation = on; }

  // Linear velocity in units per second (kept while the body is out of the world).
  Vec2 Velocity() const;
  void SetVelocity(Vec2 v);
  // Degrees per second, counter-clockwise positive (a FixedRotation body does not turn).
  float AngularVelocity() const;
  void SetAngularVelocity(float degrees_per_second);
  // Newtons at the centre of mass, applied over the next step (ignored while the body
  // is out of the world).
  void AddForce(Vec2 force);
  // Newton-seconds at the centre of mass: changes the velocity at once (ignored while the
  // body is out of the world).
  void AddImpulse(Vec2 impulse);
  // Total mass in kilograms (0 while out of the world or for non-dynamic bodies).
  float CurrentMass() const;
  // Solid (non-trigger) colliders that touch one of this body's solid colliders now, as
  // of the last physics step; each listed once, in no particular order.
  std::vector<Collider*> TouchingSolids() const;

  // The Box2D body while the component is live (null otherwise).
  b2Body* B2Body() const { return body_; }

  void SetEnabled(bool on) override;
  void Attached() override;
  void ActiveChanged(bool active) override;
  void Detaching() override;

 private:
  friend class PhysicsWorld;
  friend class Collider;

  PhysicsWorld* world_ = nullptr;
  b2Body* body_ = nullptr;
  Vec2 velocity_;  // while there is no body
  float angular_velocity_ = 0;
  Vec2 pose_pos_;  // object pose last written to or read from the body
  float pose_rot_ = 0;
  // Settings last applied to the body.
  std::string applied_type_;
  float applied_gravity_ = 1, applied_mass_ = 0, applied_linear_ = 0, applied_angular_ = 0;
  bool applied_fixed_ = false;
  bool dirty_ = true;
  bool mass_dirty_ = false;
  bool warned_ = false;
};

}  // namespace eng
