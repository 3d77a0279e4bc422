/*
 * Gives game code a handle on a Box2D body that the physics world creates, updates and destroys.
 * Plain fields are just stored here, and the world compares them with what it last applied during
 * its sync. Velocity, force and impulse calls go straight to the body when there is one; without
 * it, velocities rest in the component and seed the next body. Attaching registers with the world,
 * and detaching or destruction unregisters.
 */
#include "engine/physics/rigidbody.h"

#include <box2d/box2d.h>

#include <algorithm>

#include "engine/physics/collider.h"
#include "engine/physics/world.h"

namespace eng {
namespace {}

// Reads the velocities through the accessors, so copying a live body takes its current motion
// rather than the stored values. The world and body pointers keep their null defaults, so the copy
// has no body until it is registered itself.
Rigidbody2D::Rigidbody2D(const Rigidbody2D& o)
    : ComponentOf(o),
      BodyType(o.BodyType),
      GravityScale(o.GravityScale),
      FixedRotation(o.FixedRotation),
      Mass(o.Mass),
      LinearDamping(o.LinearDamping),
      AngularDamping(o.AngularDamping),
      velocity_(o.Velocity()),
      angular_velocity_(o.AngularVelocity()) {}

Rigidbody2D::~Rigidbody2D() {
  // Unregister nulls world_, so this does nothing when Detaching has already run.
  if (world_) world_->Unregister(this);
}

void Rigidbody2D::Describe(FieldVisitor& f) {
  f.Field("BodyType", BodyType);
  f.Field("GravityScale", GravityScale);
  f.Field("FixedRotation", FixedRotation);
  f.Field("Mass", Mass);
  f.Field("LinearDamping", LinearDamping);
  f.Field("AngularDamping", AngularDamping);
  f.Field("Velocity", velocity_);
}

Rigidbody2D::Type Rigidbody2D::GetType() const {
  if (BodyType == "static") return Type::Static;
  if (BodyType == "kinematic") return Type::Kinematic;
  // Any other text counts as dynamic; the world logs a warning once when it creates the body.
  return Type::Dynamic;
}

void Rigidbody2D::SetType(Type type) {
  BodyType = type == Type::Static ? "static" : type == Type::Kinematic ? "kinematic" : "dynamic";
}

Vec2 Rigidbody2D::Velocity() const {
  if (!body_) return velocity_;
  b2Vec2 v = body_->GetLinearVelocity();
  return {v.x, v.y};
}

void Rigidbody2D::SetVelocity(Vec2 v) {
  // Stored even without a body, because CreateBody starts the new body with this value.
  velocity_ = v;
  if (body_) {
    body_->SetLinearVelocity({v.x, v.y});
    body_->SetAwake(true);
  }
}

float Rigidbody2D::AngularVelocity() const {
  return body_ ? body_->GetAngularVelocity() * kDegPerRad : angular_velocity_;
}

void Rigidbody2D::SetAngularVelocity(float degrees_per_second) {
  angular_velocity_ = degrees_per_second;
  // Box2D would still turn a fixed-rotation body by its angular velocity.
  if (body_ && !FixedRotation) {
    body_->SetAngularVelocity(degrees_per_second / kDegPerRad);
    body_->SetAwake(true);
  }
}

void Rigidbody2D::AddForce(Vec2 force) {
  if (body_) body_->ApplyForceToCenter({force.x, force.y}, true);
}

void Rigidbody2D::AddImpulse(Vec2 impulse) {
  if (body_) body_->ApplyLinearImpulseToCenter({impulse.x, impulse.y}, true);
}

float Rigidbody2D::CurrentMass() const {
  return body_ ? body_->GetMass() : 0;
}

std::vector<Collider*> Rigidbody2D::TouchingSolids() const {
  std::vector<Collider*> out;
  if (!body_) return out;
  for (const b2ContactEdge* e = body_->GetContactList(); e; e = e->next) {
    const b2Contact* c = e->contact;
    if (!c->IsTouching() || c->GetFixtureA()->IsSensor() || c->GetFixtureB()->IsSensor()) continue;
    // Box2D may hold this body's fixture on either side of the contact.
    const b2Fixture* other =
        c->GetFixtureA()->GetBody() == body_ ? c->GetFixtureB() : c->GetFixtureA();
    // Box2D 2.4 has no const accessor for fixture user data.
    auto* col = reinterpret_cast<Collider*>(const_cast<b2Fixture*>(other)->GetUserData().pointer);
    // A collider made of several fixtures can have several contacts with this body, hence the
    // search before adding.
    if (col && std::find(out.begin(), out.end(), col) == out.end()) out.push_back(col);
  }
  return out;
}

void Rigidbody2D::SetEnabled(bool on) {
  Component::SetEnabled(on);
  dirty_ = true;
}

void Rigidbody2D::Attached() {
  if (PhysicsWorld* w = PhysicsWorld::For(*this)) w->Register(this);
}

void Rigidbody2D::ActiveChanged(bool) {
  dirty_ = true;
}

void Rigidbody2D::Detaching() {
  if (world_) world_->Unregister(this);
}

}  // namespace eng
