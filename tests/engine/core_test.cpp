/*
 * Checks the scene tree, the life of components, transform math and the log. Small behaviours are
 * hung on objects and record what reaches them, and the tests compare those counters and name
 * lists afterwards. Tests that broadcast or tick build their whole tree first, call FinishLoad,
 * and only then send messages or run engine.Frame. The transform tests need no engine and work on
 * a bare Scene. The log tests watch through LogCapture, whose counts depend on all writing threads
 * being done.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/loop/engine.h"

namespace {

using eng::Behaviour;
using eng::Object;

// Records the messages and ticks it sees.
struct Probe : eng::ComponentOf<Probe, Behaviour> {
  // The text by which BroadcastToKind and FindWithKind pick out this component.
  static constexpr const char* kKind = "Probe";
  // Not owned and may stay null. The probes of one test share a single vector, so it also shows
  // the order of delivery.
  std::vector<std::string>* log = nullptr;
  // Plain members, so copying a component copies its counts as well; the copy test below relies on
  // that.
  int updates = 0, fixed = 0, created = 0, started = 0;
  void Created() override { created++; }
  void Start() override { started++; }
  void Update() override { updates++; }
  void FixedUpdate() override { fixed++; }
  // Returns true only for the one message it handles. The object's name is recorded, not the
  // message, which is enough to tell who was reached.
  bool OnMessage(std::string_view m) override {
    if (m != "On_Reset") return false;
    if (log) log->push_back(GetObject()->Name());
    return true;
  }
};

// Has no OnMessage of its own; it stands for a component that a broadcast must pass by without
// trouble.
struct Other : eng::ComponentOf<Other, Behaviour> {
  static constexpr const char* kKind = "Other";
};

TEST(Scene, BroadcastReachesActiveObjectsOnly) {
  eng::Engine engine;
  auto& scene = engine.GetScene();
  std::vector<std::string> seen;
  Object* a = scene.NewObject("a");
  Object* b = scene.NewObject("b");
  Object* child = scene.NewObject("child", b);
  Object* tmpl = scene.NewObject("tmpl");
  tmpl->SetTemplate(true);
  // Each object misses the plain broadcast for a different reason: b is switched off itself, child
  // only through its parent b, and tmpl is a template. That leaves a.
  for (Object* o : {a, b, child, tmpl}) o->Add<Probe>()->log = &seen;
  scene.NewObject("silent")->Add<Other>();
  b->SetActive(false);
  scene.FinishLoad();
  scene.Broadcast("On_Reset");
  EXPECT_EQ(seen, std::vector<std::string>{"a"});
  // The list is shared by both broadcasts, so it is emptied to keep the first result out of the
  // second comparison.
  seen.clear();
  scene.Broadcast("No_Such_Message");  // ignored silently
  // Addressing a kind ignores both the active flag and the template mark, so all four probes
  // answer, and the order is part of the comparison.
  scene.BroadcastToKind("Probe", "On_Reset");
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "child", "tmpl"}));
}

TEST(Scene, FindSeesInactiveObjectsAndTemplates) {
  eng::Engine engine;
  auto& scene = engine.GetScene();
  Object* root = scene.NewObject("Stage_1");
  Object* map = scene.NewObject("Tilemap1_1", root);
  Object* coin = scene.NewObject("coin", map);
  coin->Add<Probe>();
  root->SetActive(false);
  Object* bullet = scene.NewObject("Boss_Bullet");
  bullet->SetTemplate(true);
  EXPECT_EQ(scene.Find("coin"), coin);
  EXPECT_EQ(scene.Find("Boss_Bullet"), bullet);
  EXPECT_EQ(scene.FindWithKind("coin", "Probe"), coin);
  // The name exists but the object carries no Probe: both conditions must hold on the same object.
  EXPECT_EQ(scene.FindWithKind("Tilemap1_1", "Probe"), nullptr);
  EXPECT_EQ(root->FindDeep("coin"), coin);
  // Child looks one level down only, while FindDeep goes through the whole subtree; coin is a
  // grandchild of root.
  EXPECT_EQ(root->Child("coin"), nullptr);
  // The coin was never switched off itself; root's flag, two levels up, decides.
  EXPECT_FALSE(coin->ActiveInHierarchy());
  EXPECT_EQ(coin->Path(), "Stage_1/Tilemap1_1/coin");
}

// Copies one object and destroys another from inside a physics tick.
struct Spawner : eng::ComponentOf<Spawner, Behaviour> {
  static constexpr const char* kKind = "Spawner";
  Object* source = nullptr;
  Object* victim = nullptr;
  Object* copy = nullptr;
  void FixedUpdate() override {
    // The copy doubles as a done flag. Without it the second frame would make another copy and
    // destroy a victim that is already gone.
    if (copy) return;
    copy = GetScene()->Copy(*source);
    GetScene()->Destroy(victim);
    // Still allocated until the frame ends, but no longer found or ticked.
    EXPECT_EQ(victim->Name(), "victim");
    EXPECT_EQ(GetScene()->Find("victim"), nullptr);
    EXPECT_FALSE(victim->ActiveInHierarchy());
  }
};

TEST(Scene, CopyAndDestroyInsideATick) {
  eng::Engine engine;
  auto& scene = engine.GetScene();
  Object* tmpl = scene.NewObject("Boss_Bullet");
  tmpl->SetLocalPosition({1, 2});
  // The probe sits on a child, so the checks below show that Copy takes the whole subtree and not
  // just the top object.
  scene.NewObject("trail", tmpl)->Add<Probe>();
  tmpl->SetTemplate(true);
  Object* victim = scene.NewObject("victim");
  victim->Add<Probe>();
  scene.NewObject("child", victim);
  auto* sp = scene.NewObject("spawner")->Add<Spawner>();
  sp->source = tmpl;
  sp->victim = victim;
  scene.FinishLoad();
  engine.Frame(0.02);
  ASSERT_NE(sp->copy, nullptr);
  EXPECT_EQ(scene.Find("victim"), nullptr);
  // Destroying the victim takes its children along.
  EXPECT_EQ(scene.Find("child"), nullptr);
  EXPECT_TRUE(sp->copy->ActiveInHierarchy());
  EXPECT_EQ(sp->copy->LocalPosition(), eng::Vec2(1, 2));
  auto* trail = sp->copy->Child("trail")->Get<Probe>();
  ASSERT_NE(trail, nullptr);
  EXPECT_EQ(trail->created, 2);  // the template's own Created, copied, plus the copy's
  EXPECT_EQ(trail->started, 1);  // started after the tick that made it
  EXPECT_EQ(trail->updates, 1);  // and ticked in the same frame
  engine.Frame(0.02);
  EXPECT_EQ(trail->started, 1);
  EXPECT_EQ(trail->updates, 2);
  // The source of the copy stays a template, so frames never update it.
  EXPECT_EQ(tmpl->Child("trail")->Get<Probe>()->updates, 0);
}

TEST(Object, SceneTransformFollowsParents) {
  eng::Scene scene;
  Object* p = scene.NewObject("p");
  Object* c = scene.NewObject("c", p);
  p->SetLocalPosition({10, 0});
  p->SetLocalRotation(90);
  p->SetLocalScale({2, 2});
  c->SetLocalPosition({1, 0});
  // Local (1, 0) is scaled by 2 to (2, 0), turned by 90 degrees to (0, 2) and moved by the
  // parent's (10, 0), giving (10, 2).
  EXPECT_NEAR(c->Position().x, 10, 1e-4);
  EXPECT_NEAR(c->Position().y, 2, 1e-4);
  // Takes a scene position, so the local one has to be worked out backwards through the parent's
  // scale, turn and offset.
  c->SetPosition({0, 0});
  EXPECT_NEAR(c->Position().x, 0, 1e-4);
  EXPECT_NEAR(c->Position().y, 0, 1e-4);
  c->SetRotation(-30);
  EXPECT_NEAR(c->Rotation(), 330, 1e-3);
  // Scene angles read back from 0 up to 360, so -30 becomes 330, and taking off the parent's 90
  // leaves 240.
  EXPECT_NEAR(c->LocalRotation(), 240, 1e-3);
}

// The one-walk scene frame gives the very bits of the separate reads (recorded runs rest
// on them), and the transform clock sees a change anywhere up the chain.
TEST(Object, SceneFrameIsBitForBitTheSeparateReads) {
  struct Level {
    eng::Vec2 pos, scale;
    float rot;
  };
  // Each row is one chain, root first. They mix uneven and mirrored scales, a negative zero and
  // very small angles, where a different order of float operations would show in the last bits.
  const std::vector<std::vector<Level>> chains = {
      {{{0, 0}, {1, 1}, 0}},
      {{{-3, 0.5f}, {1, 1}, 0}, {{12.345f, -0.1f}, {1, 1}, 0}, {{0.3f, 0.7f}, {1, 1}, 0}},
      {{{1, 2}, {2, 0.5f}, 90}, {{0.1f, -7}, {1, 1}, 33.3f}, {{-0.25f, 0.125f}, {-1, 1}, 359.9f}},
      {{{-0.0f, 0}, {0.0125f, 0.0125f}, 0}, {{240, 400}, {1, 1}, 180}, {{1e-3f, 0}, {3, 3}, 1e-6f}},
  };
  for (const auto& chain : chains) {
    eng::Scene scene;
    eng::Object* o = nullptr;
    for (const Level& l : chain) {
      // The object of the previous round becomes the parent, so o ends as the deepest one.
      o = scene.NewObject("o", o);
      o->SetLocalPosition(l.pos);
      o->SetLocalScale(l.scale);
      o->SetLocalRotation(l.rot);
    }
    eng::Vec2 p, ex, ey;
    float rot = 0;
    o->SceneFrame(p, ex, ey, rot);
    // Bytes are compared because == would take -0.0 and 0.0 as equal. Both arguments must have the
    // same type, since only the size of the first is used.
    auto same = [](auto a, auto b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    EXPECT_TRUE(same(p, o->Position()));
    EXPECT_TRUE(same(ex, o->LocalVectorToScene({1, 0})));
    EXPECT_TRUE(same(ey, o->LocalVectorToScene({0, 1})));
    EXPECT_TRUE(same(rot, o->Rotation()));

    uint64_t clock = eng::Object::TransformClock();
    EXPECT_FALSE(o->TransformChangedSince(clock));
    eng::Object* root = o;
    while (root->Parent()) root = root->Parent();
    // A move by nothing still advances the clock: it notes that a setter ran, not that a value
    // differs. In the longer chains o itself is untouched.
    root->Translate({0, 0});
    EXPECT_TRUE(o->TransformChangedSince(clock)) << "any set counts, at any level above";
  }
}

TEST(Log, CaptureCountsLines) {
  eng::LogCapture cap;
  eng::LogError("Load map 7,0 error");
  eng::LogInfo("hello");
  EXPECT_TRUE(cap.Has(eng::LogLevel::Error, "Load map 7,0 error"));
  EXPECT_EQ(cap.Count(eng::LogLevel::Info), 1);
}

// A worker's lines and the main thread's arrive whole and one at a time: each observer
// sees every line, and an observer that logs again does not lock itself out.
TEST(Log, LinesFromTwoThreadsAllArrive) {
  eng::LogCapture cap;
  int echoes = 0;
  // The line logged from inside comes back to this same observer. Its text is "echoed" and not
  // "echo", so the recursion ends after one step.
  int id = eng::AddLogObserver([&echoes](const eng::LogLine& l) {
    if (l.text == "echo") {
      echoes++;
      eng::LogInfo("echoed");
    }
  });
  constexpr int kLines = 2000;
  auto write = [](const char* what) {
    for (int i = 0; i < kLines; i++) eng::LogWarning(std::string(what) + " " + std::to_string(i));
  };
  std::thread worker(write, "worker");
  write("main");
  // Logged while the worker may still be writing, so the nested line is tried under contention.
  eng::LogInfo("echo");
  // The counts below are complete only once the worker has finished.
  worker.join();
  // The observer refers to the local echoes and must be gone before that variable is.
  eng::RemoveLogObserver(id);
  EXPECT_EQ(cap.Count(eng::LogLevel::Warning, "worker "), kLines);
  EXPECT_EQ(cap.Count(eng::LogLevel::Warning, "main "), kLines);
  EXPECT_EQ(echoes, 1);
  EXPECT_TRUE(cap.Has(eng::LogLevel::Info, "echoed"));
}

}  // namespace
