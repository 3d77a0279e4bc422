/*
 * Connects collider components to the physics world and turns their fields into convex pieces.
 * Attaching registers a collider, detaching or destruction unregisters it, and enabling or
 * activity changes mark it dirty and put it on the world's list. Each shape supplies LocalPieces,
 * which describes it in local units, and ShapeChanged, which compares its fields with the copy
 * taken at the last change.
 */
#include "engine/physics/collider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/physics/shapes.h"
#include "engine/physics/world.h"

namespace eng {

uint64_t Collider::NextSerial() {
  static uint64_t next = 0;
  // Counts from 1 and does not reuse a number when a collider is destroyed.
  return ++next;
}

// Copies the data fields alone. World, host, body and fixtures keep their defaults, so the copy
// starts unregistered and dirty, with its own serial, and does not share the original's fixtures.
Collider::Collider(const Collider& o)
    : Component(o),
      Offset(o.Offset),
      IsTrigger(o.IsTrigger),
      Density(o.Density),
      Friction(o.Friction),
      Restitution(o.Restitution) {}

Collider::~Collider() {
  // Detaching normally ran; this covers components freed without it.
  if (world_) world_->Unregister(this);
}

void Collider::Describe(FieldVisitor& f) {
  f.Field("Offset", Offset);
  f.Field("IsTrigger", IsTrigger);
  f.Field("Density", Density);
  f.Field("Friction", Friction);
  f.Field("Restitution", Restitution);
}

void Collider::MarkDirty() {
  dirty_ = true;
  // Outside a world the flag is enough, as there is no list to join.
  if (world_) world_->Enlist(this);
}

void Collider::SetEnabled(bool on) {
  // The base goes first, so the new state is in place before the collider is enlisted.
  Component::SetEnabled(on);
  MarkDirty();
}

void Collider::Attached() {
  if (PhysicsWorld* w = PhysicsWorld::For(*this)) w->Register(this);
}

void Collider::ActiveChanged(bool) {
  MarkDirty();
}

void Collider::Detaching() {
  if (world_) world_->Unregister(this);
}

void BoxCollider2D::Describe(FieldVisitor& f) {
  Collider::Describe(f);
  f.Field("Size", Size);
}

void BoxCollider2D::LocalPieces(std::vector<ShapePiece>& out) const {
  Vec2 h = Size / 2;
  ShapePiece p;
  // Corners in order around the box. Size {2, 1} with Offset {3, 0} gives (2, -0.5), (4, -0.5),
  // (4, 0.5), (2, 0.5).
  p.points = {Offset + Vec2{-h.x, -h.y}, Offset + Vec2{h.x, -h.y}, Offset + Vec2{h.x, h.y},
              Offset + Vec2{-h.x, h.y}};
  out.push_back(std::move(p));
}

bool BoxCollider2D::ShapeChanged() {
  if (Size == applied_size_) return false;
  // Asking also records the new value, so a change is reported once and the caller must act on
  // that answer.
  applied_size_ = Size;
  return true;
}

void CircleCollider2D::Describe(FieldVisitor& f) {
  Collider::Describe(f);
  f.Field("Radius", Radius);
}

void CircleCollider2D::LocalPieces(std::vector<ShapePiece>& out) const {
  ShapePiece p;
  p.circle = true;
  p.center = Offset;
  p.radius = Radius;
  out.push_back(std::move(p));
}

bool CircleCollider2D::ShapeChanged() {
  if (Radius == applied_radius_) return false;
  applied_radius_ = Radius;
  return true;
}

void PolygonCollider2D::Describe(FieldVisitor& f) {
  Collider::Describe(f);
  nlohmann::json pts = nlohmann::json::array();
  for (Vec2 p : Points) pts.push_back({p.x, p.y});
  // The visitor may replace pts, so it is parsed again into a separate list. One bad entry, such
  // as the [1] in [[0, 0], [1]], leaves Points as they were; an empty array is valid and clears
  // them.
  f.Field("Points", pts);
  std::vector<Vec2> parsed;
  bool ok = pts.is_array();
  for (size_t i = 0; ok && i < pts.size(); i++) {
    const auto& e = pts[i];
    ok = e.is_array() && e.size() == 2 && e[0].is_number() && e[1].is_number();
    if (ok) parsed.push_back({e[0].get<float>(), e[1].get<float>()});
  }
  if (ok)
    Points = std::move(parsed);
  else
    LogError("PolygonCollider2D: field 'Points': expected [[x, y], ...]");
}

void PolygonCollider2D::LocalPieces(std::vector<ShapePiece>& out) const {
  std::vector<Vec2> pts;
  pts.reserve(Points.size());
  for (Vec2 p : Points) pts.push_back(p + Offset);
  // Both conditions must hold for a single piece: a convex polygon of 9 points is still split,
  // because a piece may have at most 8.
  if (pts.size() <= 8 && shapes::IsConvex(pts)) {
    ShapePiece p;
    p.points = std::move(pts);
    out.push_back(std::move(p));
    return;
  }
  for (const auto& t : shapes::Triangulate(pts)) {
    ShapePiece p;
    // Triangles are index triples into pts, which already includes the offset.
    p.points = {pts[t[0]], pts[t[1]], pts[t[2]]};
    out.push_back(std::move(p));
  }
}

bool PolygonCollider2D::ShapeChanged() {
  if (Points == applied_points_) return false;
  applied_points_ = Points;
  return true;
}

}  // namespace eng
