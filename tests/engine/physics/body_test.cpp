// Bodies and colliders: motion, transform sync, shapes and lifetime through the loop.
#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/loop/engine.h"
#include "engine/physics/world.h"
#include "engine/scene/registry.h"
#include "physics_scenes.h"

namespace {

using eng::Vec2;

// A frame of exactly one fixed step runs one physics tick, so 50 ticks are one second of motion.
void Ticks(eng::Engine& e, int ticks) {
  for (int i = 0; i < ticks; i++) e.Frame(eng::Engine::kFixedStep);
}

// Scene-space box of all of a collider's shapes where their body is now.
b2AABB Bounds(const eng::Collider& c) {
  // b2AABB starts out uninitialised, so the first shape sets the box and later ones widen it. The
  // collider must have at least one fixture; with none, the result holds no usable values.
  b2AABB box, one;
  bool first = true;
  for (auto* f : c.Fixtures()) {
    // Child index 0 is the whole shape for circles and polygons. For polygons Box2D adds its skin
    // of b2_polygonRadius on every side, which the extent checks below allow for.
    f->GetShape()->ComputeAABB(&one, f->GetBody()->GetTransform(), 0);
    if (first)
      box = one;
    else
      box.Combine(one);
    first = false;
  }
  return box;
}

struct MotionCase {
  const char* name;
  float gravity_scale;
  Vec2 velocity;
  int ticks;
  Vec2 expect_pos;
  Vec2 expect_velocity;
};

void PrintTo(const MotionCase& c, std::ostream* os) {
  *os << c.name;
}

class Motion : public testing::TestWithParam<MotionCase> {};

TEST_P(Motion, BodyMovesItsObject) {
  const MotionCase& c = GetParam();
  eng::Engine engine;
  eng::Object* o = engine.GetScene().NewObject("ball");
  auto* rb = o->Add<eng::Rigidbody2D>();
  rb->GravityScale = c.gravity_scale;
  rb->SetVelocity(c.velocity);  // before the body exists: kept for it
  o->Add<eng::CircleCollider2D>();
  Ticks(engine, c.ticks);
  EXPECT_NEAR(o->Position().x, c.expect_pos.x, 0.02);
  // With the velocity updated first, 50 steps of free fall give 9.81 x 0.02 x 0.02 x (50 x 51 / 2)
  // = 5.003. The exact curve gives 4.905, which is outside this tolerance, and so is a run that
  // loses one step (4.807).
  EXPECT_NEAR(o->Position().y, c.expect_pos.y, 0.05);
  EXPECT_NEAR(rb->Velocity().x, c.expect_velocity.x, 0.01);
  EXPECT_NEAR(rb->Velocity().y, c.expect_velocity.y, 0.01);
}

INSTANTIATE_TEST_SUITE_P(
    Physics, Motion,
    testing::Values(
        // One second of free fall: v = -9.81, y = -g/2 t^2 (semi-implicit Euler: a bit more).
        MotionCase{"free_fall", 1, {0, 0}, 50, {0, -5.0f}, {0, -9.81f}},
        MotionCase{"no_gravity_keeps_velocity", 0, {2, 1}, 50, {2, 1}, {2, 1}},
        MotionCase{"half_gravity", 0.5f, {0, 0}, 50, {0, -2.5f}, {0, -4.905f}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Bodies, GameGravityAndJumpVelocity) {
  eng::Engine engine;
  eng::PhysicsWorld::Of(engine).SetGravity({0, -20});
  eng::Object* pig = engine.GetScene().NewObject("Player");
  auto* rb = pig->Add<eng::Rigidbody2D>();
  pig->Add<eng::BoxCollider2D>();
  Ticks(engine, 10);
  // After 10 ticks the pig falls at 20 x 0.2 = 4, so adding the jump to its velocity would give 2
  // and not 6.
  rb->SetVelocity({0, 6});  // a jump replaces the velocity
  EXPECT_EQ(rb->Velocity().y, 6);
  Ticks(engine, 1);
  // The set velocity reads back at once, and gravity takes its share in the next tick: 6 - 0.4 =
  // 5.6.
  EXPECT_NEAR(rb->Velocity().y, 6 - 20 * 0.02, 1e-4);
}

TEST(Bodies, FixedRotationKeepsTheObjectsOwnTilt) {
  eng::Engine engine;
  auto& scene = engine.GetScene();
  eng::Object* spinner = scene.NewObject("spinner");
  auto* free_rb = spinner->Add<eng::Rigidbody2D>();
  free_rb->GravityScale = 0;
  // With damping the spin would slow down, and 90 degrees a second for one second would end short
  // of 90.
  free_rb->AngularDamping = 0;
  free_rb->SetAngularVelocity(90);
  spinner->Add<eng::BoxCollider2D>();
  eng::Object* pig = scene.NewObject("Player");
  // Keeps the two boxes apart, so that no contact can turn either of them.
  pig->SetLocalPosition({5, 0});
  auto* pig_rb = pig->Add<eng::Rigidbody2D>();
  pig_rb->GravityScale = 0;
  pig_rb->FixedRotation = true;
  // The same spin as the other body gets; here FixedRotation has to cancel it.
  pig_rb->SetAngularVelocity(90);
  pig->Add<eng::BoxCollider2D>();
  Ticks(engine, 50);
  EXPECT_NEAR(spinner->Rotation(), 90, 0.5);
  EXPECT_EQ(pig->Rotation(), 0);
  // The game tilts the pig itself; the body follows and the tilt stays as set.
  pig->SetRotation(30);
  Ticks(engine, 2);
  EXPECT_FLOAT_EQ(pig->Rotation(), 30);
  // Objects measure angles in degrees and Box2D in radians, so 30 must arrive as about 0.5236.
  EXPECT_NEAR(pig_rb->B2Body()->GetAngle(), 30 * b2_pi / 180, 1e-5);
}

TEST(Bodies, ForcesAndImpulses) {
  eng::Engine engine;
  eng::Object* o = engine.GetScene().NewObject("crate");
  auto* rb = o->Add<eng::Rigidbody2D>();
  rb->GravityScale = 0;
  rb->Mass = 2;
  o->Add<eng::BoxCollider2D>();
  // One tick builds the body. The mass of 2 then has to win over what the box's area and density
  // would give.
  Ticks(engine, 1);
  EXPECT_FLOAT_EQ(rb->CurrentMass(), 2);
  rb->AddImpulse({4, 0});  // 4 N s on 2 kg
  EXPECT_NEAR(rb->Velocity().x, 2, 1e-5);
  rb->AddForce({0, 100});  // 100 N on 2 kg over one step of 0.02 s
  Ticks(engine, 1);
  // Unlike the impulse, which shows in the velocity at once, a force acts during the next step:
  // 100 / 2 x 0.02 = 1.
  EXPECT_NEAR(rb->Velocity().y, 1, 1e-4);
}

TEST(Bodies, KinematicBodyMovesByVelocityOnly) {
  eng::Engine engine;
  eng::Object* o = engine.GetScene().NewObject("lift");
  auto* rb = o->Add<eng::Rigidbody2D>();
  rb->SetType(eng::Rigidbody2D::Type::Kinematic);
  rb->SetVelocity({0, 1});
  o->Add<eng::BoxCollider2D>();
  Ticks(engine, 50);
  // The gravity scale is left as it is, yet y is just 1 x 50 x 0.02 = 1: gravity doesn't act on a
  // kinematic body.
  EXPECT_NEAR(o->Position().y, 1, 1e-3);
  EXPECT_EQ(rb->GetType(), eng::Rigidbody2D::Type::Kinematic);
}

// A coin with a box, in a group at (1, 0) on a map: the coin at (2, 1) in the group.
struct CoinOnAMap {
  eng::Object* map;
  eng::Object* group;
  eng::Object* coin;
  eng::BoxCollider2D* box;
};

// The members are plain pointers to objects in the scene and keep nothing alive. In scene space
// the coin starts at (1 + 2, 1) = (3, 1).
CoinOnAMap MakeCoinOnAMap(eng::Scene& scene) {
  CoinOnAMap f;
  f.map = scene.NewObject("map");
  f.group = scene.NewObject("coin_group", f.map);
  f.group->SetLocalPosition({1, 0});
  f.coin = scene.NewObject("coin", f.group);
  f.coin->SetLocalPosition({2, 1});
  f.box = f.coin->Add<eng::BoxCollider2D>();
  return f;
}

// Moving an object, its parent or the map it sits on moves its shapes; scale scales them.
TEST(Colliders, FollowTheirObjectsSceneTransform) {
  eng::Engine engine;
  auto [map, group, coin, box] = MakeCoinOnAMap(engine.GetScene());
  box->Size = {1, 0.5f};
  box->Offset = {0.5f, 0};
  Ticks(engine, 1);
  b2AABB a = Bounds(*box);
  // The coin's x of 3 plus the offset of 0.5.
  EXPECT_NEAR(a.GetCenter().x, 3.5, 1e-4);
  EXPECT_NEAR(a.GetCenter().y, 1, 1e-4);

  map->SetLocalPosition({-10, 0});
  map->SetLocalRotation(90);  // coin's local (2.5, 1) from the group turns to (-1, 3.5)
  Ticks(engine, 1);
  a = Bounds(*box);
  // Seen from the map, the box centre is (1 + 2 + 0.5, 1) = (3.5, 1). A quarter turn makes that
  // (-1, 3.5), and the map's own position then shifts x by -10.
  EXPECT_NEAR(a.GetCenter().x, -10 - 1, 1e-4);
  EXPECT_NEAR(a.GetCenter().y, 3.5, 1e-4);
  EXPECT_NEAR(a.GetExtents().x, 0.25 + b2_polygonRadius, 1e-4);  // turned: height across

  map->SetLocalRotation(0);
  coin->SetLocalScale({2, 2});
  box->Size = {1, 1};
  Ticks(engine, 1);
  a = Bounds(*box);
  // A side of 1 at scale 2 has a half extent of 1, plus the polygon skin.
  EXPECT_NEAR(a.GetExtents().x, 1 + b2_polygonRadius, 1e-4);
  EXPECT_NEAR(a.GetCenter().x, -10 + 1 + 2 + 1, 1e-4);  // the offset scales too
}

// A step passes over colliders that are not built or did not move; each way of moving
// one after still steps must still place it, and an idle one must come back when live.
TEST(Colliders, StillOnesArePassedOverUntilSomethingMovesThem) {
  struct Case {
    const char* what;
    // A plain function pointer is enough, since the lambdas in the table capture nothing.
    void (*change)(eng::Object* map, eng::Object* group, eng::Object* coin);
    float x, y;  // where the coin's box centre must be after it
  };
  // The coin starts at (3, 1). Turning the group takes its local (2, 1) to (-1, 2), and the
  // group's own (1, 0) makes (0, 2). Scaling leaves the centre alone because the box has no
  // offset. Under the new parent at (0, -2) the coin keeps its local (2, 1), which gives (2, -1).
  const Case cases[] = {
      {"nothing", [](eng::Object*, eng::Object*, eng::Object*) {}, 3, 1},
      {"the root moves",
       [](eng::Object* m, eng::Object*, eng::Object*) {
         m->Translate({-4, 0});
       },
       -1, 1},
      {"the middle turns",
       [](eng::Object*, eng::Object* g, eng::Object*) { g->SetLocalRotation(90); }, 0, 2},
      {"the coin grows",
       [](eng::Object*, eng::Object*, eng::Object* c) {
         c->SetLocalScale({2, 2});
       },
       3, 1},
      {"moved while inactive, then active again",
       [](eng::Object* m, eng::Object*, eng::Object*) {
         // The move happens while the shapes are out of the world, so the new place has to be
         // picked up when the map becomes active again.
         m->SetActive(false);
         m->Translate({0, 5});
         m->SetActive(true);
       },
       3, 6},
      {"a new parent",
       [](eng::Object* m, eng::Object*, eng::Object* c) {
         eng::Object* other = m->GetScene()->NewObject("other");
         other->SetLocalPosition({0, -2});
         c->SetParent(other);
       },
       2, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    eng::Engine engine;
    auto [map, group, coin, box] = MakeCoinOnAMap(engine.GetScene());
    // An idle collider beside it (never live) is passed over throughout.
    eng::Object* idle = engine.GetScene().NewObject("idle", map);
    idle->SetActive(false);
    idle->Add<eng::BoxCollider2D>();
    // These ticks let the colliders settle with nothing moving, so that the change meets them
    // while steps pass over them.
    Ticks(engine, 3);
    c.change(map, group, coin);
    Ticks(engine, 2);
    // Stops here when nothing was built, because Bounds needs at least one fixture.
    ASSERT_FALSE(box->Fixtures().empty());
    b2AABB a = Bounds(*box);
    EXPECT_NEAR(a.GetCenter().x, c.x, 1e-4);
    EXPECT_NEAR(a.GetCenter().y, c.y, 1e-4);
    EXPECT_TRUE(idle->Get<eng::BoxCollider2D>()->Fixtures().empty());
    // The idle collider has sat through five ticks unbuilt, and a single tick must now be enough
    // to build it.
    idle->SetActive(true);
    Ticks(engine, 1);
    EXPECT_FALSE(idle->Get<eng::BoxCollider2D>()->Fixtures().empty());
  }
}

TEST(Colliders, ChildCollidersRideTheirParentsBody) {
  eng::Engine engine;
  auto& scene = engine.GetScene();
  eng::Object* pig = scene.NewObject("Player");
  pig->SetLocalRotation(90);
  auto* rb = pig->Add<eng::Rigidbody2D>();
  rb->GravityScale = 0;
  rb->SetVelocity({1, 0});
  eng::Object* nose = scene.NewObject("nose", pig);
  nose->SetLocalPosition({1, 0});
  auto* c = nose->Add<eng::CircleCollider2D>();
  c->Radius = 0.1f;
  // One second at speed 1 carries the pig, and the nose with it, from x = 0 to x = 1.
  Ticks(engine, 50);
  EXPECT_EQ(c->AttachedRigidbody(), rb);
  EXPECT_EQ(c->Fixtures().at(0)->GetBody(), rb->B2Body());
  // The nose sits one unit along the pig's turned x axis: straight up.
  EXPECT_NEAR(nose->Position().x, 1, 1e-3);
  EXPECT_NEAR(nose->Position().y, 1, 1e-3);
  EXPECT_NEAR(Bounds(*c).GetCenter().x, 1, 1e-3);
  EXPECT_NEAR(Bounds(*c).GetCenter().y, 1, 1e-3);

  // Without its body the collider falls back to a static body of its own.
  rb->SetEnabled(false);
  // The change of body shows after a tick. The collider must stay where the ride left it and not
  // jump back to where it began.
  Ticks(engine, 1);
  EXPECT_EQ(c->AttachedRigidbody(), nullptr);
  ASSERT_TRUE(c->InWorld());
  EXPECT_EQ(c->Fixtures().at(0)->GetBody()->GetType(), b2_staticBody);
  EXPECT_NEAR(Bounds(*c).GetCenter().y, 1, 1e-3);
}

TEST(Colliders, ReparentingMovesThemBetweenBodies) {
  eng::Engine engine;
  auto& scene = engine.GetScene();
  eng::Object* pig = scene.NewObject("Player");
  auto* rb = pig->Add<eng::Rigidbody2D>();
  rb->GravityScale = 0;
  eng::Object* wing = scene.NewObject("wing", pig);
  eng::Object* tip = scene.NewObject("tip", wing);
  auto* c = tip->Add<eng::BoxCollider2D>();
  Ticks(engine, 1);
  EXPECT_EQ(c->AttachedRigidbody(), rb);
  // Only a link further up changes, so looking at the collider's direct parent is not enough; the
  // search for a body has to follow the whole chain again.
  wing->SetParent(nullptr);  // the collider's own parent stays the same
  Ticks(engine, 1);
  EXPECT_EQ(c->AttachedRigidbody(), nullptr);
  ASSERT_TRUE(c->InWorld());
  EXPECT_EQ(c->Fixtures()[0]->GetBody()->GetType(), b2_staticBody);
  tip->SetParent(pig);
  Ticks(engine, 1);
  EXPECT_EQ(c->AttachedRigidbody(), rb);
}

// An outline and what it must become: the number of convex shapes and their total area. No
// fixtures means that the outline is refused.
struct PolygonCase {
  const char* name;
  std::vector<Vec2> points;
  size_t fixtures;
  float area;
};

void PrintTo(const PolygonCase& c, std::ostream* os) {
  *os << c.name;
}

class Polygons : public testing::TestWithParam<PolygonCase> {};

TEST_P(Polygons, BecomeConvexPieces) {
  const PolygonCase& c = GetParam();
  eng::Engine engine;
  // Has to exist before the tick below, which builds the shapes and logs any warning.
  eng::LogCapture log;
  auto* poly = engine.GetScene().NewObject("rock")->Add<eng::PolygonCollider2D>();
  poly->Points = c.points;
  Ticks(engine, 1);
  EXPECT_EQ(poly->Fixtures().size(), c.fixtures);
  float area = 0;
  for (auto* f : poly->Fixtures()) {
    b2MassData md;
    // At density 1 the mass equals the area, so the sum shows whether the pieces cover the outline
    // without gaps or overlaps.
    f->GetShape()->ComputeMass(&md, 1);
    area += md.mass;
  }
  EXPECT_NEAR(area, c.area, 0.05);
  // A refused outline gives exactly one warning, which names the object; a good one gives none.
  EXPECT_EQ(log.Count(eng::LogLevel::Warning, "rock"), c.fixtures == 0 ? 1 : 0);
}

// Cutting n points into triangles gives n - 2 pieces: 4 for the six-point L and 8 for the ten
// points. The latter are convex but exceed the 8 vertices that a Box2D polygon takes by default.
// The clockwise square stays in one piece, so the winding doesn't matter.
INSTANTIATE_TEST_SUITE_P(
    Physics, Polygons,
    testing::Values(PolygonCase{"triangle", {{0, 0}, {1, 0}, {0, 1}}, 1, 0.5f},
                    PolygonCase{"clockwise_square", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, 1, 1},
                    // An L of three unit squares: concave, split into triangles.
                    PolygonCase{
                        "concave_l", {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, 4, 3},
                    PolygonCase{"ten_point_circle_like",
                                {{1, 0},
                                 {0.81f, 0.59f},
                                 {0.31f, 0.95f},
                                 {-0.31f, 0.95f},
                                 {-0.81f, 0.59f},
                                 {-1, 0},
                                 {-0.81f, -0.59f},
                                 {-0.31f, -0.95f},
                                 {0.31f, -0.95f},
                                 {0.81f, -0.59f}},
                                8,
                                2.94f},
                    PolygonCase{"collinear_points", {{0, 0}, {1, 0}, {2, 0}}, 0, 0},
                    PolygonCase{"too_few_points", {{0, 0}, {1, 0}}, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A scale of zero leaves no area to build a shape from. Unlike a bad outline this is no error: the
// collider stays out of the world without a log line and returns once the scale does.
TEST(Colliders, ZeroScaleIsSilentAndRecovers) {
  eng::Engine engine;
  eng::LogCapture log;
  eng::Object* coin = engine.GetScene().NewObject("coin");
  coin->SetLocalScale({0, 0});
  auto* box = coin->Add<eng::BoxCollider2D>();
  Ticks(engine, 1);
  EXPECT_FALSE(box->InWorld());
  coin->SetLocalScale({1, 1});
  Ticks(engine, 1);
  EXPECT_TRUE(box->InWorld());
  EXPECT_EQ(log.Lines().size(), 0u);
}

TEST(Colliders, FieldsFromSceneData) {
  // Puts the physics kinds into the global registry, which the Make calls below look up by name.
  eng::RegisterPhysicsComponents(eng::ComponentRegistry::Global());
  auto& reg = eng::ComponentRegistry::Global();
  struct Row {
    const char* kind;
    nlohmann::json fields;
  };
  for (const Row& r :
       {Row{"Rigidbody2D",
            {{"BodyType", "kinematic"},
             {"GravityScale", 0},
             {"FixedRotation", true},
             {"Mass", 3},
             {"LinearDamping", 0.5}}},
        Row{"BoxCollider2D", {{"Size", {2, 3}}, {"Offset", {1, 0}}, {"IsTrigger", true}}},
        Row{"CircleCollider2D", {{"Radius", 0.7}, {"Density", 2}}},
        Row{"PolygonCollider2D", {{"Points", {{0, 0}, {1, 0}, {0, 1}}}}}}) {
    auto c = reg.Make(r.kind);
    ASSERT_TRUE(c) << r.kind;
    eng::JsonFieldSetter set(r.fields);
    // Describe hands the component's fields to the setter, which fills them from the JSON.
    // CheckUnknown comes after it, when the component has named its fields.
    c->Describe(set);
    set.CheckUnknown();
    // GoogleTest builds the message only when the check fails, so front() isn't called on an empty
    // list.
    EXPECT_TRUE(set.Errors().empty()) << r.kind << ": " << set.Errors().front();
  }
  auto rb = reg.Make("Rigidbody2D");
  nlohmann::json fields{{"BodyType", "kinematic"}, {"GravityScale", 0}};
  eng::JsonFieldSetter set(fields);
  rb->Describe(set);
  // Make returns a more general component pointer; the kind asked for is what makes this cast
  // valid.
  auto* body = static_cast<eng::Rigidbody2D*>(rb.get());
  EXPECT_EQ(body->GetType(), eng::Rigidbody2D::Type::Kinematic);
  EXPECT_EQ(body->GravityScale, 0);

  auto poly = reg.Make("PolygonCollider2D");
  eng::LogCapture log;
  // Plain numbers where points are expected must log one error that names the field.
  nlohmann::json bad_fields{{"Points", {1, 2, 3}}};
  eng::JsonFieldSetter bad(bad_fields);
  poly->Describe(bad);
  EXPECT_EQ(log.Count(eng::LogLevel::Error, "Points"), 1);
}

// Bodies and shapes come and go with their objects; copies get their own; the engine can
// go away with everything still in the world.
TEST(Lifetime, ObjectsCopiesAndShutdown) {
  eng::Engine engine;
  auto& scene = engine.GetScene();
  eng::PhysicsWorld& world = eng::PhysicsWorld::Of(engine);
  eng::Object* bullet = scene.NewObject("Boss_Bullet");
  // The template has a collider of its own but gets no body; its copy further down does.
  bullet->SetTemplate(true);
  bullet->Add<eng::CircleCollider2D>()->IsTrigger = true;
  // Adds 30 bodies on the map and one for the Player, which make up the 31 below.
  physics_scenes::BuildMovingMap(scene, 30);
  Ticks(engine, 1);
  EXPECT_EQ(world.BodyCount(), 31u);  // template: not in the world
  eng::Object* copy = scene.Copy(*bullet);
  Ticks(engine, 1);
  EXPECT_EQ(world.BodyCount(), 32u);
  scene.Destroy(copy);
  Ticks(engine, 1);
  EXPECT_EQ(world.BodyCount(), 31u);
  scene.Find("map")->SetActive(false);
  Ticks(engine, 1);
  // The Player is the one left, since it isn't under the map.
  EXPECT_EQ(world.BodyCount(), 1u);
  scene.Find("map")->SetActive(true);
  Ticks(engine, 1);
  EXPECT_EQ(world.BodyCount(), 31u);
  scene.Find("Player")->RemoveComponent(scene.Find("Player")->Get<eng::Rigidbody2D>());
  Ticks(engine, 2);
  EXPECT_EQ(world.BodyCount(), 31u);  // its collider now has a static body of its own
}

}  // namespace
