#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/loop/engine.h"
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

// Records the fields a collider or body kind was given.
struct Shape : eng::Component {
  std::string kind;
  nlohmann::json fields;
  std::string_view Kind() const override { return kind; }
  std::unique_ptr<eng::Component> Clone() const override { return std::make_unique<Shape>(*this); }
  void Describe(eng::FieldVisitor& f) override {
    for (const char* name : {"Size", "Radius", "Points", "IsTrigger", "BodyType"}) {
      nlohmann::json v;
      f.Field(name, v);
      if (!v.is_null()) fields[name] = v;
    }
  }
};

class TilemapTest : public testing::Test {
 protected:
  void SetUp() override {
    eng::SetContentDir(std::string(TT_SOURCE_DIR) + "/tests/fixtures");
    auto& r = eng::ComponentRegistry::Global();
    r.Add<Probe>();
    for (const char* k : {"BoxCollider2D", "CircleCollider2D", "PolygonCollider2D", "Rigidbody2D"})
      if (!r.Has(k) || dynamic_cast<Shape*>(r.Make(k).get()))
        r.Add(k, [k] {
          auto s = std::make_unique<Shape>();
          s->kind = k;
          return s;
        });
  }
  eng::Engine engine;
};

const Shape* ShapeOf(const Object* o, std::string_view kind) {
  return dynamic_cast<const Shape*>(o->GetByKind(kind));
}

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
  const Shape* circle = ShapeOf(coin, "CircleCollider2D");
  ASSERT_NE(circle, nullptr);
  EXPECT_EQ(circle->fields["IsTrigger"], true);
  EXPECT_FLOAT_EQ(circle->fields["Radius"].get<float>(), 0.25f);

  Object* spikes = root->FindDeep("spikes");
  ASSERT_NE(spikes, nullptr);
  EXPECT_EQ(spikes->Parent()->Name(), "barrier_group");
  Object* spike = spikes->Child("spike");
  const Shape* poly = ShapeOf(spike, "PolygonCollider2D");
  ASSERT_NE(poly, nullptr);
  EXPECT_EQ(poly->fields["Points"].size(), 3u);
  EXPECT_FLOAT_EQ(poly->fields["Points"][2][1].get<float>(), 0.5f);  // y up

  Object* log = spikes->Child("log");
  EXPECT_FLOAT_EQ(log->LocalRotation(), 270.0f);  // 90 clockwise
  EXPECT_EQ(ShapeOf(log, "Rigidbody2D")->fields["BodyType"], "kinematic");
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
