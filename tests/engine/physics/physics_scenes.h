// Scenes shared by the physics tests and the physics benchmark.
#pragma once

#include "engine/core/object.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"

namespace physics_scenes {

// Moves its object by `step` on every physics tick; after `delay` ticks, reversing every
// `period` ticks when period > 0.
struct Mover : eng::ComponentOf<Mover, eng::Behaviour> {
  static constexpr const char* kKind = "TestMover";
  eng::Vec2 step;
  int delay = 0, period = 0, ticks = 0;
  void FixedUpdate() override {
    ticks++;
    if (ticks <= delay) return;
    int phase = period > 0 ? (ticks - delay - 1) / period : 0;
    GetObject()->Translate(phase % 2 ? -step : step);
  }
};

struct MovingMap {
  eng::Object* map = nullptr;
  eng::Object* player = nullptr;
  eng::Rigidbody2D* body = nullptr;
};

// A level strip: `count` colliders (solid ground tiles, coin and barrier triggers) as
// children of a map object that scrolls left by transform at 2 units per second, and a
// dynamic player body that floats in place (gravity scale 0) in front of them.
inline MovingMap BuildMovingMap(eng::Scene& scene, int count) {
  MovingMap m;
  m.map = scene.NewObject("map");
  m.map->Add<Mover>()->step = {-0.04f, 0};
  for (int i = 0; i < count; i++) {
    float x = 0.6f * static_cast<float>(i);
    switch (i % 3) {
      case 0: {  // ground tile
        auto* o = scene.NewObject("ground", m.map);
        o->SetLocalPosition({x, -4.5f});
        o->Add<eng::BoxCollider2D>()->Size = {0.6f, 0.5f};
        break;
      }
      case 1: {  // coin
        auto* o = scene.NewObject("coin", m.map);
        o->SetLocalPosition({x, static_cast<float>(i % 7) - 3.0f});
        auto* c = o->Add<eng::CircleCollider2D>();
        c->Radius = 0.2f;
        c->IsTrigger = true;
        break;
      }
      default: {  // barrier
        auto* g = scene.NewObject("barrier", m.map);
        g->SetLocalPosition({x, 2.5f});
        auto* o = scene.NewObject("spike", g);
        auto* c = o->Add<eng::BoxCollider2D>();
        c->Size = {0.3f, 1.2f};
        c->IsTrigger = true;
        break;
      }
    }
  }
  m.player = scene.NewObject("Player");
  m.player->SetLocalPosition({0, 0});
  m.body = m.player->Add<eng::Rigidbody2D>();
  m.body->GravityScale = 0;
  m.body->FixedRotation = true;
  m.player->Add<eng::CircleCollider2D>()->Radius = 0.3f;
  return m;
}

}  // namespace physics_scenes
