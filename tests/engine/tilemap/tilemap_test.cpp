#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/loop/engine.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/world.h"
#include "engine/scene/registry.h"
#include "engine/tilemap/map_loader.h"

namespace {

using eng::Object;

// A behaviour with a few public fields, standing in for game behaviours.
struct Probe : eng::ComponentOf<Probe, eng::Behaviour> {
  static constexpr const char* kKind = "Probe";
  float Speed = 1;
  eng::Color Color;
  void Describe(eng::FieldVisitor& f) override {
    f.Field("Speed", Speed);
    f.Field("Color", Color);
  }
};

class TilemapTest : public testing::Test {
 protected:
  void SetUp() override {
    eng::SetContentDir(std::string(TT_SOURCE_DIR) + "/tests/fixtures");
    eng::RegisterPhysicsComponents();
    eng::ComponentRegistry::Global().Add<Probe>();
  }
  eng::Engine engine;
};

TEST_F(TilemapTest, FixtureMapBuildsTheObjectTree) {
  auto& scene = engine.GetScene();
  Object* root = scene.NewObject("Tilemap1_1");
  auto* group = root->Add<eng::TileMapGroup>();
  group->Maps = {"maps/fixture.tmj"};
  eng::LogCapture cap;
  scene.FinishLoad();
  EXPECT_EQ(cap.Count(eng::LogLevel::Error), 0) << (cap.Lines().empty() ? "" : cap.Lines()[0].text);
  ASSERT_TRUE(group->Loaded());
  // 12 tiles of 40 px = 6 units long, 10 units tall, origin at the left edge.
  EXPECT_FLOAT_EQ(group->BoundsCenter().x + group->BoundsExtent().x, 6.0f);
  EXPECT_FLOAT_EQ(group->BoundsExtent().y, 5.0f);

  Object* ground = root->Child("ground");
  ASSERT_NE(ground, nullptr);
  auto* layer = ground->Get<eng::TileLayer>();
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->width, 12);
  EXPECT_EQ(layer->tiles[18 * 12 + 0], 2u | eng::tiled::kFlipH);
  EXPECT_EQ(layer->tiles[18 * 12 + 1], 3u | eng::tiled::kFlipV);
  EXPECT_EQ(layer->tiles[18 * 12 + 2], 4u | eng::tiled::kFlipD);
  EXPECT_FLOAT_EQ(layer->TileOrigin(0, 19).y, -5.0f);

  Object* coins = root->Child("coin_group");
  ASSERT_NE(coins, nullptr);
  ASSERT_EQ(coins->Children().size(), 2u);
  Object* coin = coins->Children()[0];
  EXPECT_EQ(coin->Name(), "coin");
  // Top-left (80, 160) px, 40 px wide: centre (100, 180) px -> (1.25, 2.75) units.
  EXPECT_FLOAT_EQ(coin->LocalPosition().x, 1.25f);
  EXPECT_FLOAT_EQ(coin->LocalPosition().y, 2.75f);
  EXPECT_FLOAT_EQ(coin->Get<Probe>()->Speed, 3.5f);
  EXPECT_FLOAT_EQ(coins->Children()[1]->Get<Probe>()->Speed, 1.0f);  // default kept
  auto* circle = coin->Get<eng::CircleCollider2D>();
  ASSERT_NE(circle, nullptr);
  EXPECT_TRUE(circle->IsTrigger);
  EXPECT_FLOAT_EQ(circle->Radius, 0.25f);

  Object* spikes = root->FindDeep("spikes");
  ASSERT_NE(spikes, nullptr);
  EXPECT_EQ(spikes->Parent()->Name(), "barrier_group");
  Object* spike = spikes->Child("spike");
  auto* poly = spike->Get<eng::PolygonCollider2D>();
  ASSERT_NE(poly, nullptr);
  ASSERT_EQ(poly->Points.size(), 3u);
  EXPECT_FLOAT_EQ(poly->Points[2].y, 0.5f);  // y up
  EXPECT_FALSE(poly->IsTrigger);

  Object* log = spikes->Child("log");
  EXPECT_FLOAT_EQ(log->LocalRotation(), 270.0f);  // 90 clockwise
  ASSERT_NE(log->Get<eng::Rigidbody2D>(), nullptr);
  EXPECT_EQ(log->Get<eng::Rigidbody2D>()->BodyType, "kinematic");
  auto* box = log->Get<eng::BoxCollider2D>();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->Size, eng::Vec2(2, 0.5f));
  auto* exit = root->FindDeep("exit")->Get<eng::BoxCollider2D>();
  ASSERT_NE(exit, nullptr);
  EXPECT_TRUE(exit->IsTrigger);
  EXPECT_FLOAT_EQ(log->Get<Probe>()->Color.a, 128 / 255.0f);
  EXPECT_FLOAT_EQ(log->Get<Probe>()->Color.r, 1.0f);
  EXPECT_NE(root->FindDeep("exit"), nullptr);
}

TEST_F(TilemapTest, BadMapReportsFileObjectAndField) {
  auto& scene = engine.GetScene();
  Object* root = scene.NewObject("broken");
  root->Add<eng::TileMapGroup>()->Maps = {"maps/bad.tmj"};
  eng::LogCapture cap;
  scene.FinishLoad();
  std::string all;
  for (const auto& l : cap.Lines()) all += l.text + "\n";
  EXPECT_NE(all.find("bad.tmj: tileset 'missing.tsj' is missing or unreadable"), std::string::npos)
      << all;
  EXPECT_NE(all.find("object 'coin' (id 1): unknown component 'NoSuchKind'"), std::string::npos)
      << all;
  EXPECT_NE(all.find("object 'coin' (id 2): component 'Probe': field 'Speed': expected a number"),
            std::string::npos)
      << all;
  // The rest still loads.
  EXPECT_NE(root->FindDeep("exit"), nullptr);
  EXPECT_NE(root->FindDeep("log"), nullptr);
}

TEST_F(TilemapTest, MissingMapFileIsAnErrorLine) {
  Object* root = engine.GetScene().NewObject("none");
  root->Add<eng::TileMapGroup>()->Maps = {"maps/nope.tmj"};
  eng::LogCapture cap;
  engine.GetScene().FinishLoad();
  EXPECT_EQ(cap.Count(eng::LogLevel::Error, "nope.tmj: cannot read the map file"), 1);
}

}  // namespace
