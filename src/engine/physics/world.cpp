/*
 * Keeps a Box2D world in step with scene objects and runs it once per engine physics phase. A step
 * first pulls object transforms and component fields into bodies and fixtures, then simulates,
 * writes poses back to objects, scans the pairs Box2D skips and finally delivers contact
 * callbacks. Bodies are synced before colliders, because a collider attaches to the nearest live
 * body above it or else gets a static body of its own. Components carry dirty flags, last-applied
 * values and step stamps, so unchanged ones cost little.
 */
#include "engine/physics/world.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/physics/collider.h"
#include "engine/physics/contacts.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/shapes.h"
#include "engine/scene/registry.h"

namespace eng {
namespace {

constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 3;

// An object's scene transform as an affine frame: its origin, its local axes in scene
// units, and its rotation.
struct Affine {
  // The axes carry scale as well as rotation: a local point p lies at o + ex * p.x + ey * p.y.
  Vec2 o, ex{1, 0}, ey{0, 1};
  float rot = 0;  // degrees, 0..360
};

Affine SceneAffine(const Object* obj) {
  Affine a;
  obj->SceneFrame(a.o, a.ex, a.ey, a.rot);
  return a;
}

Vec2 Unrotate(Vec2 v, float degrees) {
  // Returning v untouched keeps unrotated frames exact, with no rounding from the trigonometry.
  if (degrees == 0) return v;
  return Rotate(v, -degrees);
}

bool Near(Vec2 a, Vec2 b) {
  // The tolerance grows with the value: 0.00001 around 0, about 0.001 around 100. It absorbs the
  // rounding left by rotating a frame back into its body's coordinates, which would otherwise
  // reshape fixtures on a turning body.
  auto near = [](float x, float y) { return std::abs(x - y) <= 1e-5f * (1 + std::abs(x)); };
  return near(a.x, b.x) && near(a.y, b.y);
}

b2BodyType ToB2(Rigidbody2D::Type t) {
  switch (t) {
    case Rigidbody2D::Type::Static:
      return b2_staticBody;
    case Rigidbody2D::Type::Kinematic:
      return b2_kinematicBody;
    default:
      return b2_dynamicBody;
  }
}

// One piece in body coordinates; false when degenerate (zero scale, collapsed points).
bool MakeShape(const ShapePiece& piece, Vec2 o, Vec2 ex, Vec2 ey, b2CircleShape& circle,
               b2PolygonShape& poly) {
  auto map = [&](Vec2 p) { return o + ex * p.x + ey * p.y; };
  if (piece.circle) {
    Vec2 c = map(piece.center);
    // A circle shape cannot become an ellipse, so the longer axis decides: radius 0.5 with axis
    // lengths 2 and 3 gives 1.5. The negated comparison below also rejects a NaN radius.
    float r = piece.radius * std::max(ex.Length(), ey.Length());
    if (!(r > 1e-4f) || !std::isfinite(c.x) || !std::isfinite(c.y)) return false;
    circle.m_p.Set(c.x, c.y);
    circle.m_radius = r;
    return true;
  }
  std::vector<Vec2> pts;
  pts.reserve(piece.points.size());
  for (Vec2 p : piece.points) pts.push_back(map(p));
  // Box2D asserts on what its own hull rejects, so only hand it hulls that pass here.
  std::vector<Vec2> hull = shapes::ConvexHull(pts, 0.5f * b2_linearSlop);
  // The hull is counter-clockwise whatever the input order, so a mirroring scale, which flips the
  // winding, still gives a usable shape. A hull with more corners than Box2D allows is refused,
  // not simplified.
  if (hull.size() < 3 || hull.size() > b2_maxPolygonVertices) return false;
  // Written as a negation so that a NaN area fails too.
  if (!(shapes::TwiceSignedArea(hull) > 1e-6f)) return false;
  b2Vec2 v[b2_maxPolygonVertices];
  for (size_t i = 0; i < hull.size(); i++) v[i].Set(hull[i].x, hull[i].y);
  poly.Set(v, static_cast<int32>(hull.size()));
  return true;
}

}  // namespace

// Owns the Box2D world and the lists of registered components, which are raw pointers that
// Unregister must purge. A collider's listed_ flag is true while it sits in `listed` or `pending`,
// so it is in at most one of them, once.
struct PhysicsWorld::Impl {
  ContactTracker contacts;  // declared first: outlives the world that calls it
  b2World world{b2Vec2(0, -9.81f)};
  std::vector<Collider*> colliders;  // registration order
  // Those of `colliders` that are built or dirty, in the same order: the only ones a
  // step looks at. Newly dirty ones wait in `pending` until the next merge.
  std::vector<Collider*> listed, pending;
  // Grows with each registration and is not reused, so sorting by order_ restores registration
  // order however late a collider gets listed.
  uint64_t next_order = 0;
  std::vector<Rigidbody2D*> bodies;
  std::vector<Collider*> moved;  // this step's moved colliders
  // Stamp for Collider::moved_; advancing it makes the old marks stale without visiting the
  // colliders.
  uint64_t step = 1;

  Impl() {
    world.SetContactListener(&contacts);
    world.SetAllowSleeping(false);  // a resting body must still see a trigger arrive
  }

  void Enlist(Collider* c) {
    if (c->listed_) return;
    c->listed_ = true;
    // Adding to `pending` leaves `listed` alone, so a loop over `listed` stays valid when a
    // collider is enlisted during it.
    pending.push_back(c);
  }

  void MergePending() {
    if (pending.empty()) return;
    auto by_order = [](const Collider* a, const Collider* b) { return a->order_ < b->order_; };
    std::sort(pending.begin(), pending.end(), by_order);
    size_t mid = listed.size();
    listed.insert(listed.end(), pending.begin(), pending.end());
    // Both halves are sorted by now, so a merge is enough: listed orders 1, 4, 7 with pending 5, 2
    // become 1, 2, 4, 5, 7.
    std::inplace_merge(listed.begin(), listed.begin() + static_cast<std::ptrdiff_t>(mid),
                       listed.end(), by_order);
    pending.clear();
  }

  static bool Built(const Collider* c) { return c->own_body_ || c->host_; }

  // A collider neither built nor dirty waits for MarkDirty (liveness, enabling, a body).
  void DropIdle() {
    listed.erase(std::remove_if(listed.begin(), listed.end(),
                                [](Collider* c) {
                                  if (Built(c) || c->dirty_) return false;
                                  // Clearing the flag is what lets Enlist take the collider again
                                  // later.
                                  c->listed_ = false;
                                  return true;
                                }),
                 listed.end());
  }

  // Hosted colliders are built, so they are all on `listed`.
  template <class Fn>
  void ForHosted(const Rigidbody2D* rb, Fn fn) {
    // Merging may reallocate `listed`, so it happens before the loop; fn must not add to or remove
    // from that list.
    MergePending();
    for (Collider* c : listed)
      if (c->host_ == rb) fn(c);
  }

  void MarkMoved(Collider* c) {
    // The stamp keeps a collider from entering `moved` twice in one step, however many changes it
    // has.
    if (c->moved_ == step) return;
    c->moved_ = step;
    moved.push_back(c);
  }

  // --- bodies ---------------------------------------------------------------------

  void MarkSubtreeDirty(Object* root) {
    std::vector<Collider*> list;
    root->GetAllInChildren<Collider>(list);
    for (Collider* c : list) c->MarkDirty();
  }

  void CreateBody(Rigidbody2D* rb) {
    Object* obj = rb->GetObject();
    Affine a = SceneAffine(obj);
    b2BodyDef def;
    def.type = ToB2(rb->GetType());
    def.position.Set(a.o.x, a.o.y);
    def.angle = a.rot * kRadPerDeg;
    def.linearVelocity.Set(rb->velocity_.x, rb->velocity_.y);
    // Box2D still turns a fixed-rotation body by a velocity it was given.
    def.angularVelocity = rb->FixedRotation ? 0 : rb->angular_velocity_ * kRadPerDeg;
    def.gravityScale = rb->GravityScale;
    def.fixedRotation = rb->FixedRotation;
    def.linearDamping = rb->LinearDamping;
    def.angularDamping = rb->AngularDamping;
    def.allowSleep = false;
    def.userData.pointer = reinterpret_cast<uintptr_t>(rb);
    rb->body_ = world.CreateBody(&def);
    // Recording the pose here makes the SyncBodyPose that follows in the same Sync see no
    // movement.
    rb->pose_pos_ = a.o;
    rb->pose_rot_ = a.rot;
    rb->applied_type_ = rb->BodyType;
    rb->applied_gravity_ = rb->GravityScale;
    rb->applied_fixed_ = rb->FixedRotation;
    rb->applied_linear_ = rb->LinearDamping;
    rb->applied_angular_ = rb->AngularDamping;
    rb->applied_mass_ = rb->Mass;
    // The fixtures are not there yet; Sync applies the mass at its end, once colliders have
    // joined.
    rb->mass_dirty_ = true;
    if (rb->BodyType != "dynamic" && rb->BodyType != "kinematic" && rb->BodyType != "static" &&
        !rb->warned_) {
      rb->warned_ = true;
      LogWarning("Rigidbody2D on '" + obj->Path() + "': BodyType '" + rb->BodyType +
                 "' is not dynamic, kinematic or static; dynamic assumed");
    }
    // Colliders at or below this object may sit on static bodies of their own or on a body higher
    // up. Marking them dirty makes SyncCollider look for their host again.
    MarkSubtreeDirty(obj);
  }

  void DestroyBody(Rigidbody2D* rb) {
    if (!rb->body_) return;
    // Must run before the body is destroyed: Box2D frees the fixtures with it, and ForgetFixtures
    // still reads colliders through the fixture pointers in its recorded pairs.
    ForHosted(rb, [&](Collider* c) {
      contacts.ForgetFixtures(c);
      c->fixtures_.clear();
      c->host_ = nullptr;
      c->placed_ = false;
      c->dirty_ = true;  // stays listed
    });
    b2Vec2 v = rb->body_->GetLinearVelocity();
    // Saved so that a body created later for this component, say after re-enabling, carries on
    // with the same motion.
    rb->velocity_ = {v.x, v.y};
    rb->angular_velocity_ = rb->body_->GetAngularVelocity() * kDegPerRad;
    world.DestroyBody(rb->body_);
    rb->body_ = nullptr;
  }

  void ApplyMass(Rigidbody2D* rb) {
    b2Body* b = rb->body_;
    // Starts from the mass the fixtures' densities give, which also undoes an earlier override; a
    // Mass of 0 or less stops there.
    b->ResetMassData();
    if (rb->Mass <= 0 || b->GetType() != b2_dynamicBody) return;
    b2MassData md;
    b->GetMassData(&md);
    float c2 = b2Dot(md.center, md.center);
    if (md.mass > 0) {
      float scale = rb->Mass / md.mass;
      // Box2D reports inertia about the body origin. The part due to the centre's offset is taken
      // off, the rest scaled with the mass, and the offset part added back for the new mass. With
      // mass 2, I 5, c2 1 and Mass 4: (5 - 2) * 2 + 4 * 1 = 10.
      md.I = (md.I - md.mass * c2) * scale + rb->Mass * c2;
    } else {
      // There is no shape mass to scale from; with zero inertia the body takes the mass but
      // torques do not turn it.
      md.I = 0;
    }
    md.mass = rb->Mass;
    b->SetMassData(&md);
  }

  void ApplySettings(Rigidbody2D* rb) {
    b2Body* b = rb->body_;
    // The fields are public and can change without notice, so each is compared with the value last
    // applied.
    if (rb->BodyType != rb->applied_type_) {
      rb->applied_type_ = rb->BodyType;
      b->SetType(ToB2(rb->GetType()));
      // SetType recomputes the mass from the fixtures and so drops a Mass override;
      // SetFixedRotation below does the same.
      rb->mass_dirty_ = true;
      // The type decides whether Box2D or the scan handles a pair, so the hosted colliders are
      // tested again this step.
      ForHosted(rb, [&](Collider* c) { MarkMoved(c); });
    }
    if (rb->GravityScale != rb->applied_gravity_) {
      rb->applied_gravity_ = rb->GravityScale;
      b->SetGravityScale(rb->GravityScale);
    }
    if (rb->FixedRotation != rb->applied_fixed_) {
      rb->applied_fixed_ = rb->FixedRotation;
      b->SetFixedRotation(rb->FixedRotation);  // also stops the turning
      rb->mass_dirty_ = true;
    }
    if (rb->LinearDamping != rb->applied_linear_) {
      rb->applied_linear_ = rb->LinearDamping;
      b->SetLinearDamping(rb->LinearDamping);
    }
    if (rb->AngularDamping != rb->applied_angular_) {
      rb->applied_angular_ = rb->AngularDamping;
      b->SetAngularDamping(rb->AngularDamping);
    }
    if (rb->Mass != rb->applied_mass_) {
      rb->applied_mass_ = rb->Mass;
      rb->mass_dirty_ = true;
    }
  }

  // Places the body where its object is, when the object moved since the last sync.
  bool SyncBodyPose(Rigidbody2D* rb) {
    Affine a = SceneAffine(rb->GetObject());
    // An exact comparison works because WriteBack stores the pose read back from the object, not
    // the one it wrote. A difference therefore means that something else moved the object or a
    // parent.
    if (a.o == rb->pose_pos_ && a.rot == rb->pose_rot_) return false;
    rb->pose_pos_ = a.o;
    rb->pose_rot_ = a.rot;
    rb->body_->SetTransform({a.o.x, a.o.y}, a.rot * kRadPerDeg);
    rb->body_->SetAwake(true);
    return true;
  }

  // --- colliders ------------------------------------------------------------------

  static Rigidbody2D* FindHost(const Collider* c) {
    // Starts at the collider's own object and takes the nearest match. A component that is
    // disabled or has no body is passed over, so the collider joins the next one up.
    for (const Object* o = c->GetObject(); o; o = o->Parent())
      for (const auto& comp : o->Components())
        if (auto* rb = dynamic_cast<Rigidbody2D*>(comp.get()); rb && rb->body_ && rb->IsLive())
          return rb;
    return nullptr;
  }

  void DestroyFixtures(Collider* c) {
    if (c->fixtures_.empty()) return;
    // Has to come before DestroyFixture, since the tracker follows its stored fixture pointers to
    // find the colliders.
    contacts.ForgetFixtures(c);
    b2Body* body = c->fixtures_.front()->GetBody();
    for (b2Fixture* f : c->fixtures_) body->DestroyFixture(f);
    c->fixtures_.clear();
    // Box2D recomputes the body's mass when a fixture goes, so an override must be applied again.
    if (c->host_) c->host_->mass_dirty_ = true;
  }

  void RemoveShape(Collider* c) {
    // Comes first because it needs the body still alive and host_ still set, to flag the host's
    // mass.
    DestroyFixtures(c);
    if (c->own_body_) {
      world.DestroyBody(c->own_body_);
      c->own_body_ = nullptr;
    }
    c->host_ = nullptr;
    c->placed_ = false;
  }

  // The collider's frame in its body's coordinates, and (own static body) the pose.
  Collider::Frame FrameOf(Collider* c, const Affine& a) {
    Collider::Frame f;
    if (c->host_) {
      Vec2 p = c->host_->pose_pos_;
      float r = c->host_->pose_rot_;
      // Undoes the host's pose: with the host at (2, 0) turned 90 degrees, a collider at (2, 3)
      // gets the origin (3, 0). The pose is the one Sync has just brought up to date.
      f.origin = Unrotate(a.o - p, r);
      f.ex = Unrotate(a.ex, r);
      f.ey = Unrotate(a.ey, r);
    } else {
      // An own body stands exactly at the collider's origin with its rotation, so just scale and
      // skew are left in the axes.
      f.origin = {};
      f.ex = Unrotate(a.ex, a.rot);
      f.ey = Unrotate(a.ey, a.rot);
    }
    return f;
  }

  void CreateFixtures(Collider* c) {
    b2Body* body = c->host_ ? c->host_->body_ : c->own_body_;
    b2CircleShape circle;
    b2PolygonShape poly;
    for (const ShapePiece& piece : c->pieces_) {
      // Skipped pieces leave fixtures_ shorter than pieces_; ReshapeFixtures notices the
      // difference and makes everything again.
      if (!MakeShape(piece, c->frame_.origin, c->frame_.ex, c->frame_.ey, circle, poly)) continue;
      b2FixtureDef def;
      def.shape = piece.circle ? static_cast<b2Shape*>(&circle) : &poly;
      def.density = c->Density;
      def.friction = c->Friction;
      def.restitution = c->Restitution;
      def.isSensor = c->IsTrigger;
      def.userData.pointer = reinterpret_cast<uintptr_t>(c);
      // CreateFixture clones the shape, so circle and poly can be reused for the next piece.
      c->fixtures_.push_back(body->CreateFixture(&def));
    }
    // A zero scale is a passing state (pop-in animations); bad polygon data is not.
    if (c->pieces_.empty() && !c->warned_) {
      c->warned_ = true;
      LogWarning(std::string(c->Kind()) + " on '" + c->GetObject()->Path() +
                 "': the polygon is not simple (or has under 3 points) and collides with nothing");
    }
    if (c->host_) c->host_->mass_dirty_ = true;
    MarkMoved(c);
  }

  // Changes the shapes in place when the pieces still fit, so contacts (and entries)
  // survive a scale or offset change; otherwise makes them again.
  void ReshapeFixtures(Collider* c) {
    b2CircleShape circle;
    b2PolygonShape poly;
    // Fixtures match pieces by index, which holds only when none was skipped. The caller
    // guarantees at least one fixture, which front() below relies on.
    bool in_place = c->fixtures_.size() == c->pieces_.size();
    // New shapes are gathered here first, so a piece that fails halfway leaves no fixture half
    // changed.
    std::vector<std::pair<b2CircleShape, b2PolygonShape>> made;
    for (size_t i = 0; in_place && i < c->pieces_.size(); i++) {
      const ShapePiece& piece = c->pieces_[i];
      bool is_circle = c->fixtures_[i]->GetType() == b2Shape::e_circle;
      if (is_circle != piece.circle ||
          !MakeShape(piece, c->frame_.origin, c->frame_.ex, c->frame_.ey, circle, poly))
        in_place = false;
      else
        made.emplace_back(circle, poly);
    }
    if (!in_place) {
      DestroyFixtures(c);
      CreateFixtures(c);
      return;
    }
    for (size_t i = 0; i < made.size(); i++) {
      b2Shape* s = c->fixtures_[i]->GetShape();
      if (s->GetType() == b2Shape::e_circle)
        *static_cast<b2CircleShape*>(s) = made[i].first;
      else
        *static_cast<b2PolygonShape*>(s) = made[i].second;
    }
    // Re-placing the body refreshes the fixtures' broad-phase boxes.
    b2Body* body = c->fixtures_.front()->GetBody();
    body->SetTransform(body->GetPosition(), body->GetAngle());
    if (c->host_) c->host_->mass_dirty_ = true;
    MarkMoved(c);
  }

  void Rebuild(Collider* c, Rigidbody2D* host) {
    // Works from either former state, own body or host, and leaves nothing of it behind before the
    // new host is set.
    RemoveShape(c);
    c->host_ = host;
    Affine a = SceneAffine(c->GetObject());
    if (!host) {
      b2BodyDef def;
      def.type = b2_staticBody;
      def.position.Set(a.o.x, a.o.y);
      def.angle = a.rot * kRadPerDeg;
      c->own_body_ = world.CreateBody(&def);
      c->pose_pos_ = a.o;
      c->pose_rot_ = a.rot;
    }
    c->ShapeChanged();  // the pieces below are made from the current fields
    c->applied_offset_ = c->Offset;
    c->pieces_.clear();
    c->LocalPieces(c->pieces_);
    // Needs host_ and, through it, the host's synced pose, so both must be in place by now.
    c->frame_ = FrameOf(c, a);
    c->applied_trigger_ = c->IsTrigger;
    c->applied_density_ = c->Density;
    c->applied_friction_ = c->Friction;
    c->applied_restitution_ = c->Restitution;
    CreateFixtures(c);
    Placed(c);
  }

  // The collider's frame was worked out from the transforms as they are now.
  static void Placed(Collider* c) {
    c->placed_ = true;
    // StillPlaced later asks the object whether its transform changed after this clock value.
    c->placed_clock_ = Object::TransformClock();
    if (c->host_) {
      c->placed_host_pos_ = c->host_->pose_pos_;
      c->placed_host_rot_ = c->host_->pose_rot_;
    }
  }

  // Nothing that places the collider changed since it was last placed.
  static bool StillPlaced(const Collider* c, const Object* obj) {
    if (!c->placed_ || obj->TransformChangedSince(c->placed_clock_)) return false;
    // The host's pose is checked as well, because the frame is relative to it and changes if the
    // host moves alone.
    return !c->host_ || (c->host_->pose_pos_ == c->placed_host_pos_ &&
                         c->host_->pose_rot_ == c->placed_host_rot_);
  }

  void ApplyFixtureSettings(Collider* c) {
    if (c->IsTrigger != c->applied_trigger_) {
      c->applied_trigger_ = c->IsTrigger;
      for (b2Fixture* f : c->fixtures_) f->SetSensor(c->IsTrigger);
      // Whether a pair counts depends on the trigger flag, so the collider must be scanned again
      // even though it stayed put.
      MarkMoved(c);
    }
    if (c->Density != c->applied_density_) {
      c->applied_density_ = c->Density;
      for (b2Fixture* f : c->fixtures_) f->SetDensity(c->Density);
      // SetDensity does not update the body's mass by itself.
      if (c->host_) c->host_->mass_dirty_ = true;
    }
    if (c->Friction != c->applied_friction_) {
      c->applied_friction_ = c->Friction;
      for (b2Fixture* f : c->fixtures_) f->SetFriction(c->Friction);
    }
    if (c->Restitution != c->applied_restitution_) {
      c->applied_restitution_ = c->Restitution;
      for (b2Fixture* f : c->fixtures_) f->SetRestitution(c->Restitution);
    }
  }

  void SyncCollider(Collider* c) {
    Object* obj = c->GetObject();
    // Reparenting is not announced: a new parent, or a body no longer above, re-resolves.
    if (obj->Parent() != c->parent_seen_) {
      // Remembered so that a reparented collider is resolved once, not in each step.
      c->parent_seen_ = obj->Parent();
      c->dirty_ = true;
    }
    if (c->host_ && obj != c->host_->GetObject() && !obj->IsDescendantOf(c->host_->GetObject()))
      c->dirty_ = true;
    bool built = c->own_body_ || c->host_;
    if (c->dirty_) {
      c->dirty_ = false;
      if (!c->IsLive()) {
        RemoveShape(c);
        return;
      }
      Rigidbody2D* host = FindHost(c);
      // A dirty collider that is already built and keeps its host is not rebuilt; it falls through
      // to the cheaper updates below, which preserve its contacts.
      if (!built || host != c->host_) {
        Rebuild(c, host);
        return;
      }
    }
    if (!built) return;
    ApplyFixtureSettings(c);
    bool shape = c->ShapeChanged();
    if (c->Offset != c->applied_offset_) {
      c->applied_offset_ = c->Offset;
      shape = true;
    }
    if (shape) {
      c->pieces_.clear();
      c->LocalPieces(c->pieces_);
    } else if (StillPlaced(c, obj)) {
      return;  // the same transforms would give the same frame and pose as last time
    }
    Affine a = SceneAffine(obj);
    if (c->own_body_ && (a.o != c->pose_pos_ || a.rot != c->pose_rot_)) {
      c->pose_pos_ = a.o;
      c->pose_rot_ = a.rot;
      c->own_body_->SetTransform({a.o.x, a.o.y}, a.rot * kRadPerDeg);
      MarkMoved(c);
    }
    Collider::Frame f = FrameOf(c, a);
    // Compared with the frame the fixtures were last built from, which stays as it is while the
    // difference is small. Slow drift therefore adds up until it exceeds the tolerance and
    // reshapes them.
    if (shape || !Near(f.origin, c->frame_.origin) || !Near(f.ex, c->frame_.ex) ||
        !Near(f.ey, c->frame_.ey)) {
      c->frame_ = f;
      // Happens when no piece gave a usable shape before, for example at zero scale; growing back
      // makes the fixtures here.
      if (c->fixtures_.empty())
        CreateFixtures(c);
      else
        ReshapeFixtures(c);
    }
    Placed(c);
  }

  void Sync() {
    // Bodies go first: FindHost needs body_ and FrameOf needs pose_pos_ and pose_rot_ as they are
    // now.
    for (Rigidbody2D* rb : bodies) {
      bool live = rb->IsLive();
      if (rb->dirty_ || live != (rb->body_ != nullptr)) {
        rb->dirty_ = false;
        if (live && !rb->body_) CreateBody(rb);
        if (!live && rb->body_) DestroyBody(rb);
      }
      if (!rb->body_) continue;
      ApplySettings(rb);
      // Box2D finds the contacts of dynamic bodies itself; colliders on the other types depend on
      // the scan, which looks at marked ones.
      if (SyncBodyPose(rb) && rb->body_->GetType() != b2_dynamicBody)
        ForHosted(rb, [&](Collider* c) { MarkMoved(c); });
    }
    MergePending();
    for (Collider* c : listed) SyncCollider(c);
    DropIdle();
    // Comes last, so that several fixture or setting changes on one body cost a single mass
    // calculation.
    for (Rigidbody2D* rb : bodies)
      if (rb->body_ && rb->mass_dirty_) {
        rb->mass_dirty_ = false;
        ApplyMass(rb);
      }
  }

  // Dynamic and kinematic bodies move their objects.
  void WriteBack() {
    for (Rigidbody2D* rb : bodies) {
      b2Body* b = rb->body_;
      if (!b || b->GetType() == b2_staticBody) continue;
      b2Vec2 p = b->GetPosition();
      float deg = NormalizeDegrees(b->GetAngle() * kDegPerRad);
      bool turn = !rb->FixedRotation && deg != rb->pose_rot_;
      // A body at rest leaves its object's transform untouched.
      if (Vec2{p.x, p.y} == rb->pose_pos_ && !turn) continue;
      Object* obj = rb->GetObject();
      if (turn) obj->SetRotation(deg);
      obj->SetPosition({p.x, p.y});
      // Read back rather than copied, since converting through the parents can round. Storing p
      // itself could make the next SyncBodyPose see a move and reposition the body.
      Affine a = SceneAffine(obj);
      rb->pose_pos_ = a.o;
      rb->pose_rot_ = a.rot;
      // The body keeps its exact pose; the object's read-back differs only by rounding.
      if (b->GetType() == b2_kinematicBody) ForHosted(rb, [&](Collider* c) { MarkMoved(c); });
    }
  }
};

PhysicsWorld::PhysicsWorld(Engine& engine) : engine_(engine), impl_(std::make_unique<Impl>()) {
  engine_.AddSystem(Phase::Physics, this);
  engine_.SetService<PhysicsWorld>(this);
}

PhysicsWorld::~PhysicsWorld() {
  engine_.RemoveSystem(this);
  // Another world may have taken the service slot since; that one is left in place.
  if (engine_.Service<PhysicsWorld>() == this) engine_.SetService<PhysicsWorld>(nullptr);
  // Components that outlive the world (they should not) must not reach into it.
  for (Collider* c : impl_->colliders) {
    c->world_ = nullptr;
    c->fixtures_.clear();
    c->own_body_ = nullptr;
    c->host_ = nullptr;
  }
  for (Rigidbody2D* rb : impl_->bodies) {
    // With world_ null, the body component's Detaching and destructor skip Unregister.
    rb->world_ = nullptr;
    rb->body_ = nullptr;
  }
}

PhysicsWorld& PhysicsWorld::Of(Engine& engine) {
  if (auto* w = engine.Service<PhysicsWorld>()) return *w;
  // Created on first use; the constructor sets the service, so later calls find this same world.
  return *engine.Adopt(std::make_unique<PhysicsWorld>(engine));
}

PhysicsWorld* PhysicsWorld::For(const Component& component) {
  Scene* scene = component.GetScene();
  Engine* engine = scene ? scene->GetEngine() : nullptr;
  return engine ? &Of(*engine) : nullptr;
}

Vec2 PhysicsWorld::Gravity() const {
  b2Vec2 g = impl_->world.GetGravity();
  return {g.x, g.y};
}

void PhysicsWorld::SetGravity(Vec2 g) {
  impl_->world.SetGravity({g.x, g.y});
}

void PhysicsWorld::Run(double dt, double) {
  Step(static_cast<float>(dt));
}

void PhysicsWorld::SyncTransforms() {
  // Step numbers do not advance here, so colliders marked as moved stay queued for the scan in the
  // next Step.
  impl_->Sync();
}

void PhysicsWorld::Step(float dt) {
  Impl& m = *impl_;
  m.Sync();
  // With a dt of zero or less nothing is simulated, but syncing, scanning and callbacks still run
  // and the step counts.
  if (dt > 0) m.world.Step(dt, kVelocityIterations, kPositionIterations);
  m.WriteBack();
  // Follows WriteBack, which marks the colliders of kinematic bodies that moved.
  m.contacts.ScanNonDynamicPairs(m.world, m.moved, m.step);
  m.moved.clear();
  m.step++;
  // Runs after the step is closed, so whatever a callback moves is marked for the next step and
  // not lost when `moved` is cleared.
  m.contacts.Dispatch();
}

b2World& PhysicsWorld::B2World() {
  return impl_->world;
}

size_t PhysicsWorld::BodyCount() const {
  return static_cast<size_t>(impl_->world.GetBodyCount());
}

size_t PhysicsWorld::TouchingPairs() const {
  return impl_->contacts.TouchingPairs();
}

uint64_t PhysicsWorld::StepCount() const {
  // The counter starts at 1 and names the step in progress, so one less is the number finished.
  return impl_->step - 1;
}

void PhysicsWorld::Register(Collider* c) {
  c->world_ = this;
  c->order_ = impl_->next_order++;
  c->listed_ = false;
  c->placed_ = false;
  impl_->colliders.push_back(c);
  c->MarkDirty();
}

void PhysicsWorld::Enlist(Collider* c) {
  impl_->Enlist(c);
}

void PhysicsWorld::Unregister(Collider* c) {
  Impl& m = *impl_;
  // Destroying the fixtures can still report ended contacts, so ForgetCollider clears the
  // remaining pairs and queued entries afterwards.
  m.RemoveShape(c);
  m.contacts.ForgetCollider(c);
  m.colliders.erase(std::remove(m.colliders.begin(), m.colliders.end(), c), m.colliders.end());
  m.moved.erase(std::remove(m.moved.begin(), m.moved.end(), c), m.moved.end());
  m.listed.erase(std::remove(m.listed.begin(), m.listed.end(), c), m.listed.end());
  m.pending.erase(std::remove(m.pending.begin(), m.pending.end(), c), m.pending.end());
  c->listed_ = false;
  c->world_ = nullptr;
}

void PhysicsWorld::Register(Rigidbody2D* b) {
  b->world_ = this;
  b->dirty_ = true;
  impl_->bodies.push_back(b);
}

void PhysicsWorld::Unregister(Rigidbody2D* b) {
  Impl& m = *impl_;
  // Its colliders fall back to static bodies of their own at the next step (unless they
  // go too).
  m.DestroyBody(b);
  m.bodies.erase(std::remove(m.bodies.begin(), m.bodies.end(), b), m.bodies.end());
  b->world_ = nullptr;
}

void RegisterPhysicsComponents(ComponentRegistry& r) {
  r.Add<Rigidbody2D>();
  r.Add<BoxCollider2D>();
  r.Add<CircleCollider2D>();
  r.Add<PolygonCollider2D>();
}

}  // namespace eng
