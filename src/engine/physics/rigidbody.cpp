#include "engine/physics/rigidbody.h"

#include <box2d/box2d.h>

#include "engine/physics/world.h"

namespace eng {
namespace {}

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
