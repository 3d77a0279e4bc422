/*
 * Loads small Tiled maps into an engine scene and checks the objects, components, colliders,
 * errors and pixels that come out. Most tests hang a TileMapGroup on an object, name a map in
 * Maps, then call FinishLoad and StartPending in that order, since the map is built in
 * StartPending. Others call LoadMapInto on a map written to a temporary directory. Lengths convert
 * at 80 px to a unit, with y pointing down in the map and up in the scene. The content directory,
 * component registry, prefetch switches and resource loader are global, so tests set the ones they
 * depend on.
 */
#include <gtest/gtest.h>

#include <fstream>

#include <cstdlib>
#include "engine/core/log.h"
#include "engine/core/paths.h"

#include "engine/loop/engine.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/world.h"
#include "engine/render/camera.h"
#include "engine/render/image.h"
#include "engine/render/renderer.h"
#include "engine/render/resources.h"
#include "engine/render/sprite_renderer.h"
#include "engine/scene/engine_kinds.h"
#include "engine/scene/registry.h"
#include "engine/tilemap/map_loader.h"
#include "engine/tilemap/prefetch.h"
#include "support/temp_dir.h"

namespace {

using eng::Object;

// A behaviour with a few public fields, standing in for game behaviours.
struct Probe : eng::ComponentOf<Probe, eng::Behaviour> {
  // Maps refer to the component by this string: a layer whose class is "Probe" gets one, and a
  // property called "Probe.Speed" sets its field.
  static constexpr const char* kKind = "Probe";
  // The second coin of the fixture map sets no speed, and the test expects it to keep this 1.
  float Speed = 1;
  eng::Color Color;
  // The names given here are the ones map properties and error lines use, so renaming one means
  // changing the fixture maps and the expected messages with it.
  void Describe(eng::FieldVisitor& f) override {
    f.Field("Speed", Speed);
    f.Field("Color", Color);
  }
};

class TilemapTest : public testing::Test {
 protected:
  // The content directory makes names such as "maps/fixture.tmj" resolve to the test fixtures.
  // This runs before each test while the registry is shared by the process, so the same kinds are
  // added again in one run. Both registrations must come before a map is loaded, or its component
  // names are unknown.
  void SetUp() override {
    eng::SetContentDir(std::string(TT_SOURCE_DIR) + "/tests/fixtures");
    auto& r = eng::ComponentRegistry::Global();
    r.Add<Probe>();
    eng::RegisterEngineComponents(eng::ComponentRegistry::Global());
  }
  eng::Engine engine;
};

// Walks the whole tree built from the fixture map: first the bounds, then the tile layer, the
// coins with their circle colliders, and the barrier group with its polygon, box and rigidbody.
TEST_F(TilemapTest, FixtureMapBuildsTheObjectTree) {
  auto& scene = engine.GetScene();
  Object* root = scene.NewObject("Tilemap1_1");
  auto* group = root->Add<eng::TileMapGroup>();
  group->Maps = {"maps/fixture.tmj"};
  // Capturing starts before the load, so that errors from both FinishLoad and StartPending are
  // counted.
  eng::LogCapture cap;
  scene.FinishLoad();
  EXPECT_FALSE(group->Loaded());  // built once the frame's activations have settled
  scene.StartPending();
  EXPECT_EQ(cap.Count(eng::LogLevel::Error), 0) << (cap.Lines().empty() ? "" : cap.Lines()[0].text);
  ASSERT_TRUE(group->Loaded());
  // 12 tiles of 40 px = 6 units long, 10 units tall, origin at the left edge.
  EXPECT_FLOAT_EQ(group->BoundsCenter().x + group->BoundsExtent().x, 6.0f);
  // The extent is half the size: 10 units tall gives 5 above and 5 below the centre.
  EXPECT_FLOAT_EQ(group->BoundsExtent().y, 5.0f);

  Object* ground = root->Child("ground");
  ASSERT_NE(ground, nullptr);
  auto* layer = ground->Get<eng::TileLayer>();
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->width, 12);
  // Tiles are stored row by row, so row 18, column 0 is index 18 * 12 + 0 = 216. The flip flags
  // stay in the stored value beside the tile number; code that needs the bare number has to mask
  // them off.
  EXPECT_EQ(layer->tiles[18 * 12 + 0], 2u | eng::tiled::kFlipH);
  EXPECT_EQ(layer->tiles[18 * 12 + 1], 3u | eng::tiled::kFlipV);
  EXPECT_EQ(layer->tiles[18 * 12 + 2], 4u | eng::tiled::kFlipD);
  // The origin of a tile is its lower edge. Row 19 is the last of 20 rows of 0.5 units, so it
  // spans -4.5 down to -5, the bottom of the map.
  EXPECT_FLOAT_EQ(layer->TileOrigin(0, 19).y, -5.0f);

  Object* coins = root->Child("coin_group");
  ASSERT_NE(coins, nullptr);
  ASSERT_EQ(coins->Children().size(), 2u);
  Object* coin = coins->Children()[0];
  EXPECT_EQ(coin->Name(), "coin");
  // Top-left (80, 160) px, 40 px wide: centre (100, 180) px -> (1.25, 2.75) units.
  EXPECT_FLOAT_EQ(coin->LocalPosition().x, 1.25f);
  // The map's top is at y = 5 and the coin's centre lies 180 / 80 = 2.25 units below it, which
  // gives 2.75.
  EXPECT_FLOAT_EQ(coin->LocalPosition().y, 2.75f);
  EXPECT_FLOAT_EQ(coin->Get<Probe>()->Speed, 3.5f);
  EXPECT_TRUE(coin->Get<Probe>()->Started());  // in the StartPending that built it
  EXPECT_FLOAT_EQ(coins->Children()[1]->Get<Probe>()->Speed, 1.0f);  // default kept
  auto* circle = coin->Get<eng::CircleCollider2D>();
  ASSERT_NE(circle, nullptr);
  EXPECT_TRUE(circle->IsTrigger);
  // The coin is 40 px wide, or 0.5 units, and the radius is half of that.
  EXPECT_FLOAT_EQ(circle->Radius, 0.25f);

  // The spikes sit a level deeper than the other layers, inside barrier_group, so they are looked
  // up through the whole tree.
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
  // Map rotation runs clockwise and scene rotation counter-clockwise, so 90 becomes 360 - 90 =
  // 270.
  EXPECT_FLOAT_EQ(log->LocalRotation(), 270.0f);  // 90 clockwise
  ASSERT_NE(log->Get<eng::Rigidbody2D>(), nullptr);
  EXPECT_EQ(log->Get<eng::Rigidbody2D>()->BodyType, "kinematic");
  auto* box = log->Get<eng::BoxCollider2D>();
  ASSERT_NE(box, nullptr);
  // 2 by 0.5 units is 160 by 40 px.
  EXPECT_EQ(box->Size, eng::Vec2(2, 0.5f));
  auto* exit = root->FindDeep("exit")->Get<eng::BoxCollider2D>();
  ASSERT_NE(exit, nullptr);
  EXPECT_TRUE(exit->IsTrigger);
  // Alpha and red have different values here, so reading the colour's channels in the wrong order
  // fails one of these two checks.
  EXPECT_FLOAT_EQ(log->Get<Probe>()->Color.a, 128 / 255.0f);
  EXPECT_FLOAT_EQ(log->Get<Probe>()->Color.r, 1.0f);
  EXPECT_NE(root->FindDeep("exit"), nullptr);
}

// Errors in a map are collected rather than ending the load: a missing tileset, an unknown
// component and a value of the wrong type are each reported with their place, and the good objects
// are still built.
TEST_F(TilemapTest, BadMapReportsFileObjectAndField) {
  auto& scene = engine.GetScene();
  Object* root = scene.NewObject("broken");
  root->Add<eng::TileMapGroup>()->Maps = {"maps/bad.tmj"};
  eng::LogCapture cap;
  scene.FinishLoad();
  scene.StartPending();
  // The lines are joined into one text so that the checks don't depend on the order of the
  // messages, and a failure prints them all.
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

// The count of exactly 1 covers two things: the failure is reported, and a later activation does
// not report it again.
TEST_F(TilemapTest, MissingMapFileIsAnErrorLine) {
  Object* root = engine.GetScene().NewObject("none");
  root->Add<eng::TileMapGroup>()->Maps = {"maps/nope.tmj"};
  eng::LogCapture cap;
  engine.GetScene().FinishLoad();
  engine.GetScene().StartPending();
  // Switching off and on gives the group a fresh activation, which would lead to a second error
  // line if the failed load were repeated.
  root->SetActive(false);
  root->SetActive(true);
  engine.GetScene().StartPending();  // a failed map is not tried again on each activation
  EXPECT_EQ(cap.Count(eng::LogLevel::Error, "nope.tmj: cannot read the map file"), 1);
}

// When a group builds its map: only when live once a frame's activations have settled,
// with the map parsed ahead or not; the same tree either way.
TEST_F(TilemapTest, GroupBuildsWhenLiveAfterTheActivationsSettle) {
  // One row per way a group can reach its first StartPending. The last column says whether the map
  // must exist after that first call; after the second call it must exist in every row.
  struct Case {
    const char* what;
    bool prefetch;
    bool start_active;
    bool flick;  // activated and deactivated again before StartPending
    bool built;
  };
  const Case cases[] = {
      {"live at load, prefetched", true, true, false, true},
      {"live at load, parsed when built", false, true, false, true},
      {"inactive at load", true, false, false, false},
      {"activated for a moment only", true, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set before the group is loaded, because the switch decides whether the map is parsed ahead.
    eng::MapPrefetch::SetEnabled(c.prefetch);
    // A new engine for each row, in place of the fixture's, keeps objects and pending starts of
    // one row out of the next.
    eng::Engine e;
    auto& scene = e.GetScene();
    Object* stage = scene.NewObject("stage");
    // The group's object is a child of the stage, so it goes live or not through its parent and
    // its own active flag is never touched.
    Object* root = scene.NewObject("Tilemap1_1", stage);
    root->Add<eng::TileMapGroup>()->Maps = {"maps/fixture.tmj"};
    stage->SetActive(c.start_active);
    scene.FinishLoad();
    // Both switches happen before StartPending, so the group is inactive again by the time
    // activations settle and must not build.
    if (c.flick) {
      stage->SetActive(true);
      stage->SetActive(false);
    }
    scene.StartPending();
    auto* group = root->Get<eng::TileMapGroup>();
    EXPECT_EQ(group->Loaded(), c.built);
    EXPECT_EQ(root->Child("coin_group") != nullptr, c.built);
    // For rows already built this changes nothing, and the second StartPending must not build
    // again: the coin count below would no longer be 2. For the others it is the first lasting
    // activation.
    stage->SetActive(true);
    if (!c.built) {
      EXPECT_EQ(root->Child("coin_group"), nullptr) << "not before StartPending";
    }
    scene.StartPending();
    ASSERT_TRUE(group->Loaded());
    Object* coins = root->Child("coin_group");
    ASSERT_NE(coins, nullptr);
    ASSERT_EQ(coins->Children().size(), 2u);
    EXPECT_FLOAT_EQ(coins->Children()[0]->LocalPosition().y, 2.75f);
    EXPECT_TRUE(coins->Children()[0]->Get<Probe>()->Started());
    EXPECT_FLOAT_EQ(group->BoundsCenter().x + group->BoundsExtent().x, 6.0f);
  }
  // The switch is shared by the whole process, so it is put back on for the tests that follow.
  eng::MapPrefetch::SetEnabled(true);
}

// Reads the process's thread count from Linux's /proc. The label "Threads:" is 8 characters long,
// hence the + 8, and atoi skips the blanks before the number. Returns -1 if the line can't be
// found; the check for before + 1 then fails instead of passing unnoticed.
int Threads() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Threads:", 0) == 0) return std::atoi(line.c_str() + 8);
  return -1;
}

// Held, the prefetch starts no thread, and what is taken is the same parse; released, the
// worker starts on what was queued meanwhile.
TEST_F(TilemapTest, HeldPrefetchStartsNoThreadUntilReleased) {
  std::string dir = std::string(TT_SOURCE_DIR) + "/tests/fixtures/maps/";
  std::string fixture = dir + "fixture.tmj", bad = dir + "bad.tmj";
  eng::MapPrefetch::SetEnabled(false);  // no worker left from other tests
  eng::MapPrefetch::SetEnabled(true);
  // Holding has to come before the first Queue, or a worker could already be running when the
  // threads are counted.
  eng::MapPrefetch::SetHeld(true);
  auto& prefetch = eng::MapPrefetch::Global();
  int before = Threads();
  prefetch.Queue(fixture);
  prefetch.Queue(bad);
  EXPECT_EQ(Threads(), before);
  // Parsed on this thread as the reference for what Take returns.
  eng::ParsedMap direct = eng::ParseMapFile(fixture);
  // No worker exists while held, yet Take still has to return a finished parse.
  eng::ParsedMap taken = prefetch.Take(fixture);
  ASSERT_TRUE(taken.ok);
  EXPECT_EQ(taken.map->width, direct.map->width);
  EXPECT_EQ(taken.map->layers.size(), direct.map->layers.size());
  EXPECT_EQ(Threads(), before);

  // The fixture map has been taken, so bad.tmj is what is left in the queue for the one new
  // worker.
  eng::MapPrefetch::SetHeld(false);
  EXPECT_EQ(Threads(), before + 1);
  // The bad map is used here because its parse yields errors, so the comparison also covers the
  // error list and not just a successful result.
  eng::ParsedMap worked = prefetch.Take(bad), here = eng::ParseMapFile(bad);
  EXPECT_EQ(worked.ok, here.ok);
  EXPECT_FALSE(here.errors.empty());
  EXPECT_EQ(worked.errors, here.errors);
  // The worker must have ended by the time Stop returns, since the threads are counted straight
  // after it.
  prefetch.Stop();
  EXPECT_EQ(Threads(), before);
}

// Asking for the bounds builds a map that is not built yet.
TEST_F(TilemapTest, BoundsBuildTheMapWhenAsked) {
  auto& scene = engine.GetScene();
  Object* root = scene.NewObject("hidden");
  // Made inactive before the load, so FinishLoad and StartPending leave the map unbuilt and the
  // bounds call below is what builds it.
  root->SetActive(false);
  auto* group = root->Add<eng::TileMapGroup>();
  group->Maps = {"maps/fixture.tmj"};
  scene.FinishLoad();
  scene.StartPending();
  EXPECT_FALSE(group->Loaded());
  EXPECT_FLOAT_EQ(group->BoundsExtent().y, 5.0f);
  EXPECT_TRUE(group->Loaded());
  EXPECT_NE(root->Child("coin_group"), nullptr);
}

// A map given as text, with a tileset image made here: 40 columns of tile 1 over 20 rows.
struct TextMap {
  // Both the image and the map are written here; the tests keep the TextMap alive for as long as
  // they use the map.
  tt::TempDir dir;
  std::string path;
  explicit TextMap(const nlohmann::json& layers) {
    // Two tiles of 40 px side by side in different colours, so a pixel read back from the screen
    // tells which tile was drawn.
    eng::Image tiles(80, 40);
    for (int y = 0; y < 40; y++)
      for (int x = 0; x < 80; x++) tiles.Set(x, y, x < 40 ? 0xff0000ffu : 0x00ff00ffu);
    // The file name must match the tileset's "image" entry below, which is relative to the map
    // file.
    eng::SavePNG(tiles, dir.File("tiles.png"));
    // 40 by 20 tiles of 40 px make a map 20 units long and 10 tall. With firstgid 1, the left half
    // of the image is tile 1 and the right half tile 2; 0 means an empty cell.
    nlohmann::json map = {{"type", "map"},
                          {"version", "1.10"},
                          {"orientation", "orthogonal"},
                          {"width", 40},
                          {"height", 20},
                          {"tilewidth", 40},
                          {"tileheight", 40},
                          {"tilesets",
                           {{{"firstgid", 1},
                             {"name", "t"},
                             {"tilewidth", 40},
                             {"tileheight", 40},
                             {"columns", 2},
                             {"tilecount", 2},
                             {"image", "tiles.png"},
                             {"imagewidth", 80},
                             {"imageheight", 40}}}},
                          {"layers", layers}};
    path = dir.File("m.tmj");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a test loads it.
    std::ofstream(path) << map.dump();
  }
};

// The "ring" layer carries a component class, a field value, an offset and a ball with a sprite;
// the "odd" layer carries a property that belongs to no component and must be reported.
TEST_F(TilemapTest, LayerClassesAddComponentsAndSpritesNameTheirAtlas) {
  nlohmann::json layers = {
      {{"type", "objectgroup"},
       {"name", "ring"},
       {"class", "Probe"},
       {"offsetx", 160},
       {"offsety", -80},
       {"properties", {{{"name", "Probe.Speed"}, {"type", "float"}, {"value", 7.5}}}},
       {"objects",
        {{{"id", 1},
          {"name", "ball"},
          {"x", 0},
          {"y", 380},
          {"width", 40},
          {"height", 40},
          {"ellipse", true},
          {"properties",
           {{{"name", "sprite"}, {"type", "string"}, {"value", "chain_ball"}},
            {{"name", "SpriteRenderer.Atlas"}, {"type", "string"}, {"value", "world"}},
            {{"name", "trigger"}, {"type", "bool"}, {"value", true}}}}}}}},
      {{"type", "objectgroup"},
       {"name", "odd"},
       {"objects", nlohmann::json::array()},
       {"properties", {{{"name", "plain"}, {"type", "int"}, {"value", 1}}}}}};
  TextMap m(layers);
  Object* root = engine.GetScene().NewObject("map");
  eng::LogCapture cap;
  // Loading directly, without a TileMapGroup, hands back the result, so its errors can be checked
  // as a list.
  auto r = eng::LoadMapInto(m.path, root);
  Object* ring = root->Child("ring");
  ASSERT_NE(ring, nullptr);
  ASSERT_NE(ring->Get<Probe>(), nullptr);
  EXPECT_FLOAT_EQ(ring->Get<Probe>()->Speed, 7.5f);
  // 160 / 80 = 2 to the right. The vertical offset of -80 px points up in the map, so it becomes
  // +1 in the scene.
  EXPECT_FLOAT_EQ(ring->LocalPosition().x, 2.0f);  // the offset places the layer
  EXPECT_FLOAT_EQ(ring->LocalPosition().y, 1.0f);
  Object* ball = ring->Child("ball");
  ASSERT_NE(ball, nullptr);
  auto* sprite = ball->Get<eng::SpriteRenderer>();
  ASSERT_NE(sprite, nullptr);
  // The plain "sprite" property brought in the SpriteRenderer and set its sprite, while the atlas
  // came through the full "SpriteRenderer.Atlas" name.
  EXPECT_EQ(sprite->SpriteName(), "chain_ball");
  EXPECT_EQ(sprite->AtlasName(), "world");
  EXPECT_TRUE(ball->Get<eng::CircleCollider2D>()->IsTrigger);
  // Exactly one error also shows that the properties of "ring" and its ball were all accepted. The
  // layers are given no id here, and the message shows 0.
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_NE(r.errors[0].find("object 'odd' (id 0): unknown layer property 'plain'"),
            std::string::npos)
      << r.errors[0];
}

// Tile layers draw from their tileset's texture, and only the tiles the view reaches.
TEST_F(TilemapTest, TileLayersDrawTheTilesInsideTheView) {
  nlohmann::json data = nlohmann::json::array();
  // The left 20 columns are tile 1 and the right 20 are tile 2, the same in each row.
  for (int i = 0; i < 40 * 20; i++) data.push_back(i % 40 < 20 ? 1 : 2);
  nlohmann::json ground = {
      {"type", "tilelayer"}, {"name", "ground"}, {"width", 40}, {"height", 20}, {"data", data}};
  TextMap m(nlohmann::json::array({ground}));
  // 480 by 800 px at 80 px to a unit gives the 6 by 10 unit view that the cases below count on.
  auto renderer = eng::Renderer::CreateHeadless(480, 800);
  ASSERT_NE(renderer, nullptr);
  Object* root = engine.GetScene().NewObject("map");
  ASSERT_TRUE(eng::LoadMapInto(m.path, root).ok);
  auto* layer = root->Child("ground")->Get<eng::TileLayer>();
  struct Case {
    float map_x;
    int drawn;
    uint32_t centre;  // the colour at the screen's middle, just right of the centre line
  };
  // The view spans x -3..3 and y -5..5; tiles are 0.5 units; the map is 20 units long.
  const Case cases[] = {{0, 7 * 20, 0xff0000ffu},    // columns 0..6
                        {-3, 13 * 20, 0xff0000ffu},  // columns 0..12
                        {-10.25f, 13 * 20, 0x00ff00ffu},
                        {-30, 0, 0},  // scrolled away on the left
                        {10, 0, 0}};  // not yet in view
  for (const auto& c : cases) {
    SCOPED_TRACE(c.map_x);
    root->SetLocalPosition({c.map_x, 0});
    eng::View view;
    layer->Draw(*renderer, view);
    EXPECT_EQ(layer->LastDrawn(), c.drawn);
    // With no tile drawn there is no tile colour to expect, so the pixel is left unchecked.
    if (c.drawn) {
      EXPECT_EQ(renderer->ReadPixels().At(250, 400), c.centre);
    }
  }
}

}  // namespace

namespace {

// The fixture map's tile layer drawn headless (flipped tiles included) against a golden.
TEST_F(TilemapTest, TileLayerMatchesGolden) {
  const std::string golden_path =
      std::string(TT_SOURCE_DIR) + "/tests/fixtures/maps/golden_map.png";
  auto& res = eng::ResourceLoader::Global();
  // The loader is shared by the process, so roots and cached files from earlier tests are dropped
  // before the fixtures are added.
  res.ClearRoots();
  res.ClearCache();
  res.AddRoot(std::string(TT_SOURCE_DIR) + "/tests/fixtures");
  auto renderer = eng::Renderer::CreateHeadless();
  ASSERT_NE(renderer, nullptr);
  auto& scene = engine.GetScene();
  // The camera looks at the map's middle: 6 units long, origin at its left edge.
  scene.NewObject("Camera")->SetLocalPosition({3, 0});
  scene.Find("Camera")->Add<eng::Camera>()->background = {0.55f, 0.8f, 0.95f, 1};
  Object* root = scene.NewObject("Tilemap1_1");
  root->Add<eng::TileMapGroup>()->Maps = {"maps/fixture.tmj"};
  scene.FinishLoad();
  scene.StartPending();
  renderer->DrawScene(scene);
  eng::Image frame = renderer->ReadPixels();
  // With this variable set, the new frame becomes the golden image. The test is then skipped, so
  // such a run doesn't look like a comparison that passed.
  if (std::getenv("TT_UPDATE_GOLDEN")) {
    ASSERT_TRUE(eng::SavePNG(frame, golden_path));
    GTEST_SKIP() << "golden image rewritten";
  }
  eng::Image golden = eng::LoadImageFile(golden_path);
  ASSERT_FALSE(golden.Empty());
  eng::ImageDiff d = eng::CompareImages(frame, golden, 6);
  // Small differences in rendering are let through, up to a fraction of 0.002; in a 480 by 800
  // image that would be 768 pixels.
  if (!d.same_size || d.fraction > 0.002) {
    // The frame is kept for comparing by eye, in the build tree so that the sources stay
    // unchanged.
    eng::SavePNG(frame, std::string(TT_BINARY_DIR) + "/golden_map.actual.png");
    ADD_FAILURE() << d.differing << " pixels differ";
  }
}

}  // namespace
