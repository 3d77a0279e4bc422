// One physics tick of a level strip: 300 colliders on a map that scrolls by transform,
// plus the dynamic player body. Measures the whole fixed tick the loop runs (behaviour
// ticks, transform sync, Box2D step, non-dynamic pair tests, contact delivery).
#include <benchmark/benchmark.h>

#include "engine/loop/engine.h"
#include "engine/physics/physics_scenes.h"
#include "engine/physics/world.h"

namespace {

struct EntryCounter : eng::ComponentOf<EntryCounter, eng::Behaviour> {
  static constexpr const char* kKind = "BenchEntryCounter";
  int64_t entries = 0;
  void OnTriggerEnter(eng::Collider&) override { entries++; }
  void OnCollisionEnter(const eng::Collision&) override { entries++; }
};

void BM_PhysicsTickMovingMap(benchmark::State& state) {
  eng::Engine engine;
  auto scene = physics_scenes::BuildMovingMap(engine.GetScene(), static_cast<int>(state.range(0)));
  auto* counter = scene.player->Add<EntryCounter>();
  eng::PhysicsWorld& world = eng::PhysicsWorld::Of(engine);
  for (int i = 0; i < 10; i++) engine.Frame(eng::Engine::kFixedStep);  // shapes made
  for (auto _ : state) {
    engine.Frame(eng::Engine::kFixedStep);  // exactly one fixed tick
    // The strip wraps back every 12 units, so coins keep passing through the player.
    if (scene.map->LocalPosition().x < -12) scene.map->SetLocalPosition({0, 0});
  }
  state.counters["bodies"] = static_cast<double>(world.BodyCount());
  state.counters["player_entries"] = static_cast<double>(counter->entries);
}
BENCHMARK(BM_PhysicsTickMovingMap)->Arg(300)->Unit(benchmark::kMicrosecond);

// The physics step alone, the map moved by hand.
void BM_PhysicsStepMovingMap(benchmark::State& state) {
  eng::Engine engine;
  auto scene = physics_scenes::BuildMovingMap(engine.GetScene(), static_cast<int>(state.range(0)));
  eng::PhysicsWorld& world = eng::PhysicsWorld::Of(engine);
  world.Step(0.02f);
  for (auto _ : state) {
    scene.map->Translate({-0.04f, 0});
    if (scene.map->LocalPosition().x < -12) scene.map->SetLocalPosition({0, 0});
    world.Step(0.02f);
  }
}
BENCHMARK(BM_PhysicsStepMovingMap)->Arg(300)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
