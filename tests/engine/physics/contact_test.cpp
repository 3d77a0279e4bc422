// Contact and trigger entries through the real loop, one row per situation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/trace.h"
#include "engine/loop/engine.h"
#include "engine/physics/world.h"
#include "physics_scenes.h"

namespace {

using eng::Vec2;
using physics_scenes::Mover;

struct Recorder : eng::ComponentOf<Recorder, eng::Behaviour> {
  static constexpr const char* kKind = "TestRecorder";
  std::vector<std::string> collisions, triggers;
  void OnCollisionEnter(const eng::Collision& c) override {
    collisions.push_back(c.other->Name());
    EXPECT_EQ(c.collider->GetObject()->Name(), GetObject()->Name());
    EXPECT_EQ(c.other_collider->GetObject(), c.other);
  }
  void OnTriggerEnter(eng::Collider& other) override {
    triggers.push_back(other.GetObject()->Name());
  }
};

enum class Shape { Box, Circle };

struct Actor {
  const char* body = "none";  // "none": a collider without a Rigidbody2D
  Shape shape = Shape::Box;
  Vec2 size{0.5f, 0.5f};  // box size, or circle radius in x
  Vec2 pos;
  bool trigger = false;
  bool on_map = false;  // child of the map that scrolls left by transform
  Vec2 step;            // moved by transform each tick
  int delay = 0, period = 0;
  float gravity = 0;
  bool enabled = true, active = true;
};

struct Counts {
  int a_collisions, a_triggers, b_collisions, b_triggers;
};

struct ContactCase {
  const char* name;
  Actor a, b;
  bool ground;  // a static floor under y = 0
  int ticks;
  Counts expect;
};

void PrintTo(const ContactCase& c, std::ostream* os) {
  *os << c.name;
}

eng::Object* Build(eng::Scene& scene, eng::Object* map, const char* name, const Actor& s) {
  eng::Object* o = scene.NewObject(name, s.on_map ? map : nullptr);
  o->SetLocalPosition(s.pos);
  o->SetActive(s.active);
  o->Add<Recorder>();
  if (std::string(s.body) != "none") {
    auto* rb = o->Add<eng::Rigidbody2D>();
    rb->BodyType = s.body;
    rb->GravityScale = s.gravity;
  }
  eng::Collider* c = nullptr;
  if (s.shape == Shape::Box) {
    auto* box = o->Add<eng::BoxCollider2D>();
    box->Size = s.size;
    c = box;
  } else {
    auto* circle = o->Add<eng::CircleCollider2D>();
    circle->Radius = s.size.x;
    c = circle;
  }
  c->IsTrigger = s.trigger;
  c->SetEnabled(s.enabled);
  if (s.step != Vec2{}) {
    auto* m = o->Add<Mover>();
    m->step = s.step;
    m->delay = s.delay;
    m->period = s.period;
  }
  return o;
}

class Contacts : public testing::TestWithParam<ContactCase> {};

TEST_P(Contacts, EntriesThroughTheLoop) {
  const ContactCase& c = GetParam();
  eng::Engine engine;
  eng::Scene& scene = engine.GetScene();
  eng::Object* map = scene.NewObject("map");
  map->Add<Mover>()->step = {-0.04f, 0};
  if (c.ground) {
    eng::Object* g = scene.NewObject("ground");
    g->SetLocalPosition({0, -0.25f});
    g->Add<eng::BoxCollider2D>()->Size = {20, 0.5f};
  }
  auto* a = Build(scene, map, "A", c.a)->Get<Recorder>();
  auto* b = Build(scene, map, "B", c.b)->Get<Recorder>();
  for (int i = 0; i < c.ticks; i++) engine.Frame(eng::Engine::kFixedStep);
  EXPECT_EQ(engine.FixedTickCount(), static_cast<uint64_t>(c.ticks));
  Counts got{static_cast<int>(a->collisions.size()), static_cast<int>(a->triggers.size()),
             static_cast<int>(b->collisions.size()), static_cast<int>(b->triggers.size())};
  EXPECT_EQ(got.a_collisions, c.expect.a_collisions) << "A collisions";
  EXPECT_EQ(got.a_triggers, c.expect.a_triggers) << "A triggers";
  EXPECT_EQ(got.b_collisions, c.expect.b_collisions) << "B collisions";
  EXPECT_EQ(got.b_triggers, c.expect.b_triggers) << "B triggers";
  // Whatever A heard from B, B heard from A.
  for (const auto& n : a->triggers) EXPECT_TRUE(n == "B" || n == "ground") << n;
  for (const auto& n : b->triggers) EXPECT_EQ(n, "A");
}

Actor Dynamic(Vec2 pos, float gravity) {
  Actor s;
  s.body = "dynamic";
  s.pos = pos;
  s.gravity = gravity;
  return s;
}

Actor Coin(Vec2 pos) {
  Actor s;
  s.shape = Shape::Circle;
  s.size = {0.2f, 0};
  s.pos = pos;
  s.trigger = true;
  s.on_map = true;
  return s;
}

std::vector<ContactCase> Cases() {
  std::vector<ContactCase> v;
  {
    Actor ball = Dynamic({0, 1}, 1);
    ball.shape = Shape::Circle;
    ball.size = {0.25f, 0};
    Actor floor;
    floor.size = {4, 0.5f};
    floor.pos = {0, -0.25f};
    v.push_back({"dynamic_falls_on_solid_static", ball, floor, false, 60, {1, 0, 1, 0}});
  }
  // The pig floats in place while a coin on the scrolling map passes through it.
  v.push_back({"dynamic_vs_trigger_on_moving_map",
               Dynamic({0, 0}, 0),
               Coin({3, 0}),
               false,
               150,
               {0, 1, 0, 1}});
  {
    // A player bullet (trigger, moved by transform on the scrolling map) reaches the boss
    // (solid, no body, bobbing by transform).
    Actor bullet = Coin({0, 0});
    bullet.step = {0.1f, 0};
    Actor boss;
    boss.size = {1, 1};
    boss.pos = {4, 0};
    boss.step = {0, 0.005f};
    v.push_back({"moved_trigger_vs_moved_solid", bullet, boss, false, 100, {0, 1, 0, 1}});
  }
  {
    Actor coin = Coin({3, 0});
    coin.enabled = false;
    v.push_back({"disabled_collider_silent", Dynamic({0, 0}, 0), coin, false, 150, {0, 0, 0, 0}});
    Actor hidden = Coin({3, 0});
    hidden.active = false;
    v.push_back({"inactive_object_silent", Dynamic({0, 0}, 0), hidden, false, 150, {0, 0, 0, 0}});
  }
  {
    // Two static colliders, the trigger swinging in and out twice: two entries, not one
    // per tick of overlap.
    Actor wall;
    wall.size = {1, 1};
    Actor sweeper;
    sweeper.size = {1, 1};
    sweeper.pos = {-1.5f, 0};
    sweeper.trigger = true;
    sweeper.step = {0.05f, 0};
    sweeper.period = 40;
    v.push_back({"entry_reported_once_per_entry", wall, sweeper, false, 160, {0, 2, 0, 2}});
    // The same with Box2D's own contacts: a dynamic body moved in and out by transform.
    Actor pig = Dynamic({-1.5f, 0}, 0);
    pig.step = {0.05f, 0};
    pig.period = 40;
    Actor coin;
    coin.size = {1, 1};
    coin.trigger = true;
    v.push_back({"dynamic_reenters_trigger", pig, coin, false, 160, {0, 2, 0, 2}});
  }
  {
    // The body rests on the floor for two seconds (long enough to fall asleep) before a
    // trigger sweeps through it.
    Actor box = Dynamic({0, 0.5f}, 1);
    box.size = {1, 1};
    Actor sweeper;
    sweeper.pos = {-3, 0.8f};
    sweeper.trigger = true;
    sweeper.step = {0.05f, 0};
    sweeper.delay = 100;
    v.push_back({"resting_body_hit_by_moving_trigger", box, sweeper, true, 250, {1, 1, 0, 1}});
  }
  {
    Actor kinematic;
    kinematic.body = "kinematic";
    kinematic.pos = {-2, 0};
    kinematic.step = {0.05f, 0};
    Actor trigger;
    trigger.trigger = true;
    v.push_back({"kinematic_moved_by_transform_vs_static_trigger",
                 kinematic,
                 trigger,
                 false,
                 80,
                 {0, 1, 0, 1}});
    Actor solid;
    v.push_back({"kinematic_moved_by_transform_vs_static_solid",
                 kinematic,
                 solid,
                 false,
                 80,
                 {1, 0, 1, 0}});
    Actor moving_solid;
    moving_solid.pos = {-2, 2};
    moving_solid.step = {0.05f, 0};
    Actor still_solid;
    still_solid.pos = {0, 2};
    v.push_back({"static_solids_never_touch", moving_solid, still_solid, false, 80, {0, 0, 0, 0}});
  }
  return v;
}

INSTANTIATE_TEST_SUITE_P(Physics, Contacts, testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Many colliders moved in one step (a scrolling map) against still ones: each pair that
// a trigger is in is heard once, whether the still collider is narrow, wider than most,
// or solid; scenery alone stays silent. Colliders come and go halfway through.
struct CrowdCase {
  const char* name;
  bool moving_trigger, gate_trigger, strip_trigger, rock_trigger;
  std::vector<std::string> heard;  // by every coin that makes it through, in order
};

void PrintTo(const CrowdCase& c, std::ostream* os) {
  *os << c.name;
}

class Crowd : public testing::TestWithParam<CrowdCase> {};

TEST_P(Crowd, EveryPairWithATriggerHeardOnce) {
  const CrowdCase& c = GetParam();
  eng::Engine engine;
  eng::Scene& scene = engine.GetScene();
  eng::Object* map = scene.NewObject("map");
  map->Add<Mover>()->step = {-0.04f, 0};
  auto still = [&](const char* name, Vec2 pos, Vec2 size, bool trigger) {
    eng::Object* o = scene.NewObject(name);
    o->SetLocalPosition(pos);
    auto* box = o->Add<eng::BoxCollider2D>();
    box->Size = size;
    box->IsTrigger = trigger;
  };
  still("gate", {0, 0}, {0.3f, 4}, c.gate_trigger);     // narrow and tall
  still("strip", {-6, 0}, {4, 0.3f}, c.strip_trigger);  // wider than most boxes
  still("rock", {-10, 0.2f}, {0.5f, 0.5f}, c.rock_trigger);
  std::vector<Recorder*> coins;
  auto add_coin = [&](float x) {
    eng::Object* o = scene.NewObject("coin", map);
    o->SetLocalPosition({x - map->LocalPosition().x, 0});
    auto* circle = o->Add<eng::CircleCollider2D>();
    circle->Radius = 0.2f;
    circle->IsTrigger = c.moving_trigger;
    coins.push_back(o->Add<Recorder>());
  };
  for (int i = 0; i < 30; i++) add_coin(2 + 0.6f * static_cast<float>(i));
  for (int t = 0; t < 900; t++) {
    if (t == 200) {
      // The fixtures change while the crowd moves: two go, two come behind the rest.
      scene.Destroy(coins[20]->GetObject());
      scene.Destroy(coins[21]->GetObject());
      coins[20] = coins[21] = nullptr;
      add_coin(12);
      add_coin(12.5f);
    }
    engine.Frame(eng::Engine::kFixedStep);
  }
  ASSERT_LT(map->LocalPosition().x, -30.0f);  // every coin got past the rock
  for (size_t i = 0; i < coins.size(); i++) {
    if (!coins[i]) continue;
    EXPECT_EQ(coins[i]->triggers, c.heard) << "coin " << i;
    EXPECT_TRUE(coins[i]->collisions.empty()) << "coin " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Physics, Crowd,
    testing::ValuesIn(std::vector<CrowdCase>{
        {"trigger_coins_past_triggers", true, true, true, true, {"gate", "strip", "rock"}},
        {"solid_coins_past_triggers", false, true, true, true, {"gate", "strip", "rock"}},
        {"trigger_coins_past_solids", true, false, false, false, {"gate", "strip", "rock"}},
        {"solid_coins_past_solids", false, false, false, false, {}},
        {"mixed", false, true, false, true, {"gate", "rock"}},
    }),
    [](const auto& info) { return std::string(info.param.name); });

// The object that carries the body hears what the colliders on its children touch.
TEST(Contacts, BodyObjectHearsItsChildColliders) {
  eng::Engine engine;
  auto& scene = engine.GetScene();
  eng::Object* pig = scene.NewObject("Player");
  pig->Add<eng::Rigidbody2D>()->GravityScale = 0;
  auto* pig_rec = pig->Add<Recorder>();
  eng::Object* nose = scene.NewObject("nose", pig);
  nose->SetLocalPosition({1, 0});
  nose->Add<eng::CircleCollider2D>()->Radius = 0.1f;
  auto* nose_rec = nose->Add<Recorder>();
  eng::Object* coin = scene.NewObject("coin");
  coin->SetLocalPosition({1, 0.05f});
  auto* c = coin->Add<eng::CircleCollider2D>();
  c->IsTrigger = true;
  c->Radius = 0.1f;
  auto* coin_rec = coin->Add<Recorder>();
  for (int i = 0; i < 3; i++) engine.Frame(eng::Engine::kFixedStep);
  EXPECT_EQ(nose_rec->triggers, std::vector<std::string>{"coin"});
  EXPECT_EQ(pig_rec->triggers, std::vector<std::string>{"coin"});
  EXPECT_EQ(coin_rec->triggers, std::vector<std::string>{"nose"});
}

// Callbacks run after the step: they may switch colliders off, destroy objects and make
// new colliders without tripping Box2D's locked-world asserts.
struct Collector : eng::ComponentOf<Collector, eng::Behaviour> {
  static constexpr const char* kKind = "TestCollector";
  int hits = 0;
  void OnTriggerEnter(eng::Collider& other) override {
    hits++;
    other.SetEnabled(false);
    GetScene()->Destroy(other.GetObject());
    eng::Object* spawned = GetScene()->NewObject("spawned");
    spawned->Add<eng::BoxCollider2D>()->IsTrigger = true;
  }
};

TEST(Contacts, CallbacksMayChangeTheWorld) {
  eng::Engine engine;
  auto& scene = engine.GetScene();
  eng::Object* pig = scene.NewObject("Player");
  pig->Add<eng::Rigidbody2D>()->GravityScale = 0;
  pig->Add<eng::BoxCollider2D>();
  auto* collector = pig->Add<Collector>();
  for (int i = 0; i < 3; i++) {
    eng::Object* coin = scene.NewObject("coin");
    coin->SetLocalPosition({0.1f * static_cast<float>(i), 0});
    coin->Add<eng::CircleCollider2D>()->IsTrigger = true;
  }
  for (int i = 0; i < 5; i++) engine.Frame(eng::Engine::kFixedStep);
  // The three coins entered in one step; the spawned triggers enter later, each once.
  EXPECT_GE(collector->hits, 3);
  EXPECT_EQ(scene.Find("coin"), nullptr);
}

TEST(Contacts, TraceNamesBothSides) {
  eng::Engine engine;
  std::vector<nlohmann::json> events;
  eng::Trace::SetSink([&](const nlohmann::json& e) { events.push_back(e); });
  auto& scene = engine.GetScene();
  eng::Object* pig = scene.NewObject("Player");
  pig->Add<eng::Rigidbody2D>()->GravityScale = 0;
  pig->Add<eng::BoxCollider2D>();
  scene.NewObject("coin")->Add<eng::BoxCollider2D>()->IsTrigger = true;
  engine.Frame(eng::Engine::kFixedStep);
  eng::Trace::SetSink(nullptr);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["ev"], "contact");
  EXPECT_EQ(events[0]["kind"], "trigger");
  std::string a = events[0]["a"], b = events[0]["b"];
  EXPECT_TRUE((a == "Player" && b == "coin") || (a == "coin" && b == "Player")) << a << " " << b;
}

}  // namespace

// Entries found in one step come in an order that follows the colliders' creation, not
// where their memory happens to lie. Colliders made and destroyed first leave freed
// blocks behind, so the later ones sit below the probe in memory.
struct OrderLog : eng::ComponentOf<OrderLog, eng::Behaviour> {
  static constexpr const char* kKind = "TestOrderLog";
  std::vector<std::string>* log = nullptr;
  void OnTriggerEnter(eng::Collider& other) override {
    log->push_back(GetObject()->Name() + "<" + other.GetObject()->Name());
  }
};

TEST(Contacts, EntriesInOneStepFollowCreationOrderNotAddresses) {
  eng::Engine engine;
  auto& scene = engine.GetScene();
  std::vector<eng::Object*> scratch;
  for (int i = 0; i < 12; i++) {
    scratch.push_back(scene.NewObject("scratch"));
    scratch.back()->SetLocalPosition({50, 0});
    scratch.back()->Add<eng::BoxCollider2D>()->IsTrigger = true;
  }
  engine.Frame(eng::Engine::kFixedStep);
  for (eng::Object* o : scratch) scene.Destroy(o);
  engine.Frame(eng::Engine::kFixedStep);

  std::vector<std::string> log;
  eng::Object* probe = scene.NewObject("probe");
  probe->SetLocalPosition({-10, 0});
  probe->Add<eng::Rigidbody2D>()->BodyType = "kinematic";
  auto* tall = probe->Add<eng::BoxCollider2D>();
  tall->IsTrigger = true;
  tall->Size = {1, 6};
  probe->Add<OrderLog>()->log = &log;
  for (int i = 0; i < 4; i++) {
    eng::Object* gate = scene.NewObject("gate" + std::to_string(i));
    gate->SetLocalPosition({0, 1.2f * static_cast<float>(i) - 1.8f});  // apart from each other
    gate->Add<eng::BoxCollider2D>()->IsTrigger = true;
    gate->Add<OrderLog>()->log = &log;
  }
  engine.Frame(eng::Engine::kFixedStep);
  ASSERT_TRUE(log.empty());
  probe->SetLocalPosition({0, 0});  // onto every gate at once
  engine.Frame(eng::Engine::kFixedStep);
  ASSERT_EQ(log.size(), 8u);
  for (size_t k = 0; k < log.size(); k += 2) {
    std::string gate = log[k + 1].substr(0, log[k + 1].find('<'));
    EXPECT_EQ(log[k], "probe<" + gate) << "the older collider hears first";
    EXPECT_EQ(log[k + 1], gate + "<probe");
  }
}
