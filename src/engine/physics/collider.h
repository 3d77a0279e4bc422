// Colliders: box, circle and polygon shapes on an object, solid or trigger.
//
// A collider joins the nearest live Rigidbody2D on its object or an ancestor, at its
// offset relative to that body; without one it gets a static body of its own that
// follows the object's scene transform (move the object, its parent or the map it sits
// on, and the collider moves). Shapes follow the object's scale. Units: scene units are
// metres. A disabled collider, or one on an inactive object, has no shape in the world
// and reports nothing.
//
// Field changes (size, offset, trigger, ...) are picked up before the next physics step.
// Main thread only; it calls nothing back.
#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"

class b2Body;
class b2Fixture;

namespace eng {

class PhysicsWorld;
class Rigidbody2D;

// One convex piece of a collider in its object's local units.
struct ShapePiece {
  bool circle = false;
  Vec2 center;  // circle
  float radius = 0;
  std::vector<Vec2> points;  // convex polygon, at most 8 points
};

class Collider : public Component {
 public:
  // Public fields (scene and map data).
  Vec2 Offset;             // local units, added to the shape
  bool IsTrigger = false;  // reports entries, never pushes
  float Density = 1;       // kg per square unit; gives dynamic bodies their mass
  float Friction = 0.4f;
  float Restitution = 0;

  Collider() = default;
  Collider(const Collider& other);
  ~Collider() override;

  void Describe(FieldVisitor& f) override;

  // The body this collider moves with (null: its own static body, or none yet).
  Rigidbody2D* AttachedRigidbody() const { return host_; }
  // True while the collider has its shape in the world.
  bool InWorld() const { return !fixtures_.empty(); }
  // Creation order: contacts found in one step are reported in an order that follows
  // it, never the colliders' addresses, so a run plays the same in every process.
  uint64_t Serial() const { return serial_; }
  const std::vector<b2Fixture*>& Fixtures() const { return fixtures_; }

  // Convex pieces in local units (offset applied). Empty when the shape is degenerate.
  virtual void LocalPieces(std::vector<ShapePiece>& out) const = 0;

  void SetEnabled(bool on) override;
  void Attached() override;
  void ActiveChanged(bool active) override;
  void Detaching() override;

 protected:
  // True when the subclass's own shape fields changed since the last call (compared
  // before each step).
  virtual bool ShapeChanged() = 0;

 private:
  friend class PhysicsWorld;
  friend class Rigidbody2D;
  friend class ContactTracker;
  struct Frame {
    Vec2 origin, ex{1, 0}, ey{0, 1};
  };

  PhysicsWorld* world_ = nullptr;
  Rigidbody2D* host_ = nullptr;  // attached body
  b2Body* own_body_ = nullptr;   // static body when there is no host
  std::vector<b2Fixture*> fixtures_;
  std::vector<ShapePiece> pieces_;  // local pieces the fixtures were made from
  Frame frame_;                     // object frame in body coordinates when built
  Vec2 pose_pos_;                   // own static body: object pose last written
  float pose_rot_ = 0;
  Object* parent_seen_ = nullptr;  // reparenting re-resolves the body
  bool applied_trigger_ = false;
  Vec2 applied_offset_;
  float applied_density_ = 1, applied_friction_ = 0.4f, applied_restitution_ = 0;
  // Body or liveness must be resolved again; set through MarkDirty, which also puts the
  // collider on the world's list of those the next step looks at.
  bool dirty_ = true;
  void MarkDirty();
  uint64_t moved_ = 0;         // step in which its shape last moved (non-dynamic overlap tests)
  uint64_t may_pair_ = 0;      // step in which its box met one it may pair with
  uint64_t order_ = 0;         // registration order in the world
  bool listed_ = false;        // on the world's list of built or dirty colliders
  bool placed_ = false;        // the values below hold
  uint64_t placed_clock_ = 0;  // Object::TransformClock() when its frame was last worked out
  Vec2 placed_host_pos_;       // the host's pose then
  float placed_host_rot_ = 0;
  bool warned_ = false;  // degenerate shape reported once
  static uint64_t NextSerial();
  uint64_t serial_ = NextSerial();  // also for copies: a copy is a new collider
};

class BoxCollider2D : public ComponentOf<BoxCollider2D, Collider> {
 public:
  static constexpr const char* kKind = "BoxCollider2D";
  Vec2 Size{1, 1};  // full width and height in local units

  void Describe(FieldVisitor& f) override;
  void LocalPieces(std::vector<ShapePiece>& out) const override;

 protected:
  bool ShapeChanged() override;

 private:
  Vec2 applied_size_{1, 1};
};

class CircleCollider2D : public ComponentOf<CircleCollider2D, Collider> {
 public:
  static constexpr const char* kKind = "CircleCollider2D";
  float Radius = 0.5f;  // local units; a non-uniform scale takes the larger axis

  void Describe(FieldVisitor& f) override;
  void LocalPieces(std::vector<ShapePiece>& out) const override;

 protected:
  bool ShapeChanged() override;

 private:
  float applied_radius_ = 0.5f;
};

// A simple polygon of 3 or more points in local units (either winding). Convex polygons
// of up to 8 points are one shape; others are split into triangles.
class PolygonCollider2D : public ComponentOf<PolygonCollider2D, Collider> {
 public:
  static constexpr const char* kKind = "PolygonCollider2D";
  std::vector<Vec2> Points;  // data: "Points": [[x, y], ...]

  void Describe(FieldVisitor& f) override;
  void LocalPieces(std::vector<ShapePiece>& out) const override;

 protected:
  bool ShapeChanged() override;

 private:
  std::vector<Vec2> applied_points_;
};

}  // namespace eng
