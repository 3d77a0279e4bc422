// Images, PNG, textures, resources and atlases.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/work_ahead.h"
#include "engine/render/image.h"
#include "engine/render/render_fixture.h"
#include "engine/render/sprite_renderer.h"
#include "engine/render/texture.h"
#include "support/temp_dir.h"

namespace {

using render_test::RenderTest;

eng::Image Checker(int w, int h) {
  eng::Image img(w, h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      img.Set(x, y, ((x + y) % 2 ? 0xff000080u : 0x00ff00ffu) + static_cast<uint32_t>(x << 8));
  return img;
}

TEST(Png, RoundTripKeepsEveryPixelAndAlpha) {
  eng::Image img = Checker(7, 5);
  std::string png = eng::EncodePNG(img);
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  eng::Image back = eng::DecodeImage(png);
  ASSERT_EQ(back.width, 7);
  ASSERT_EQ(back.height, 5);
  EXPECT_EQ(back.rgba, img.rgba);
}

TEST(Png, GarbageIsAnErrorNotACrash) {
  eng::LogCapture log;
  EXPECT_TRUE(eng::DecodeImage("not a picture", "download").Empty());
  EXPECT_EQ(log.Count(eng::LogLevel::Error, "download"), 1);
  EXPECT_EQ(eng::Texture::Decode(""), nullptr);
  EXPECT_TRUE(eng::EncodePNG(eng::Image()).empty());
}

TEST(Png, SaveWritesAFileThatLoadsBack) {
  auto path = std::filesystem::temp_directory_path() / "tt_render_save.png";
  ASSERT_TRUE(eng::SavePNG(Checker(3, 3), path.string()));
  EXPECT_EQ(eng::LoadImageFile(path.string()).rgba, Checker(3, 3).rgba);
  std::filesystem::remove(path);
}

TEST_F(RenderTest, TexturesLoadByResourcePathAndAreCached) {
  auto& res = eng::ResourceLoader::Global();
  auto sheet = res.LoadTexture("Fixture/sheet");
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->Width(), 64);
  EXPECT_EQ(sheet->Height(), 64);
  EXPECT_EQ(res.LoadTexture("Fixture/sheet"), sheet);
  EXPECT_EQ(res.LoadTexture("Fixture/none"), nullptr);
  // Paths from data stay inside the content folders.
  EXPECT_EQ(res.LoadTexture("../render/resources/Fixture/sheet"), nullptr);
  EXPECT_EQ(res.LoadTexture("/etc/passwd"), nullptr);
}

// A broken or missing resource costs one read and one line, however often it is asked for
// (a texture widget asks on every frame it draws).
TEST_F(RenderTest, BrokenAndMissingResourcesAreReportedOnce) {
  tt::TempDir dir;
  std::filesystem::create_directories(dir.File("resources/Broken"));
  std::ofstream(dir.File("resources/Broken/bad.png"), std::ios::binary) << "not a png at all";
  auto& res = eng::ResourceLoader::Global();
  res.AddRoot(dir.Path());
  eng::LogCapture log;
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(res.LoadTexture("Broken/bad"), nullptr);
    EXPECT_EQ(res.LoadAtlas("no_such_atlas"), nullptr);
    EXPECT_EQ(res.LoadFont("NoSuchFont", 20), nullptr);
  }
  EXPECT_EQ(log.Count(eng::LogLevel::Error, "Image decode failed (Broken/bad)"), 1);
  EXPECT_EQ(log.Count(eng::LogLevel::Error, "Atlas not found: no_such_atlas"), 1);
  EXPECT_EQ(log.Count(eng::LogLevel::Error, "Font not found: NoSuchFont"), 1);
  EXPECT_EQ(log.Count(eng::LogLevel::Error), 3);
  // A new root may hold them: they are looked for again.
  res.AddRoot(dir.Path());
  EXPECT_EQ(res.LoadTexture("Broken/bad"), nullptr);
  EXPECT_EQ(log.Count(eng::LogLevel::Error, "Image decode failed (Broken/bad)"), 2);
}

// Decoding ahead fills the texture cache from atlases and paths: the files may go, the
// loads still find them. The atlases are not loaded (unqualified sprite names still find
// nothing), and names that do not resolve cost no line until their own load.
TEST_F(RenderTest, DecodeAheadCachesTexturesButLoadsNoAtlas) {
  tt::TempDir dir;
  std::filesystem::create_directories(dir.File("resources/Ahead"));
  std::filesystem::create_directories(dir.File("atlases"));
  ASSERT_TRUE(eng::SavePNG(Checker(8, 4), dir.File("resources/Ahead/sheet.png")));
  ASSERT_TRUE(eng::SavePNG(Checker(3, 5), dir.File("resources/Ahead/back.png")));
  std::ofstream(dir.File("atlases/ahead.json"))
      << R"({"texture": "Ahead/sheet", "sprites": [{"name": "ahead_dot", "rect": [0, 0, 2, 2]}]})";
  std::ofstream(dir.File("atlases/broken.json")) << "{ not json";
  auto& res = eng::ResourceLoader::Global();
  res.AddRoot(dir.Path());
  eng::LogCapture log;
  res.DecodeAhead({"ahead", "broken", "no_such_atlas", ""}, {"Ahead/back", "Ahead/none", ""});
  EXPECT_EQ(log.Count(eng::LogLevel::Error), 0);
  EXPECT_EQ(log.Count(eng::LogLevel::Warning), 0);
  EXPECT_EQ(res.FindLoadedSprite("ahead_dot"), nullptr);

  std::filesystem::remove(dir.File("resources/Ahead/sheet.png"));
  std::filesystem::remove(dir.File("resources/Ahead/back.png"));
  auto back = res.LoadTexture("Ahead/back");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Width(), 3);
  EXPECT_EQ(back->Pixels().At(1, 2), Checker(3, 5).At(1, 2));
  auto atlas = res.LoadAtlas("ahead");
  ASSERT_NE(atlas, nullptr);
  EXPECT_EQ(atlas->GetTexture(), res.LoadTexture("Ahead/sheet"));
  EXPECT_EQ(atlas->GetTexture()->Width(), 8);
  EXPECT_EQ(res.FindLoadedSprite("ahead_dot"), atlas->Find("ahead_dot"));
  // What did not resolve is reported by its own load, once, as without decoding ahead.
  EXPECT_EQ(res.LoadAtlas("broken"), nullptr);
  EXPECT_EQ(res.LoadAtlas("no_such_atlas"), nullptr);
  EXPECT_EQ(log.Count(eng::LogLevel::Error, "Atlas 'broken': not a JSON object"), 1);
  EXPECT_EQ(log.Count(eng::LogLevel::Error, "Atlas not found: no_such_atlas"), 1);
}

// A texture prefetched is decoded on the work-ahead thread; what LoadTexture then gives
// and reports is what it gives and reports without, and a cleared cache forgets it.
TEST_F(RenderTest, PrefetchedTexturesLoadAndReportTheSame) {
  tt::TempDir dir;
  std::filesystem::create_directories(dir.File("resources/Broken"));
  std::ofstream(dir.File("resources/Broken/bad.png"), std::ios::binary) << "not a png at all";
  auto& res = eng::ResourceLoader::Global();
  res.AddRoot(dir.Path());
  std::vector<uint8_t> sheet = res.LoadTexture("Fixture/sheet")->Pixels().rgba;
  std::string sheet_file = render_test::FixtureDir() + "/resources/Fixture/sheet.png";
  struct Case {
    const char* what;
    bool work_ahead;
    bool prefetch;
    bool clear_between;  // the cache is cleared after the prefetch
  };
  const Case cases[] = {
      {"prefetched", true, true, false},
      {"not prefetched", true, false, false},
      {"work ahead off", false, true, false},
      {"prefetched, then the cache cleared", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    eng::WorkAhead::SetEnabled(c.work_ahead);
    res.ClearCache();
    eng::LogCapture log;
    if (c.prefetch) {
      res.PrefetchTexture("Fixture/sheet");
      res.PrefetchTexture("Broken/bad");
      res.PrefetchTexture("Fixture/none");
    }
    bool queued = c.work_ahead && c.prefetch;
    EXPECT_EQ(eng::WorkAhead::Global().Pending("texture:" + sheet_file), queued);
    if (c.clear_between) {
      res.ClearCache();
      EXPECT_FALSE(eng::WorkAhead::Global().Pending("texture:" + sheet_file));
    }
    auto tex = res.LoadTexture("Fixture/sheet");
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(tex->Name(), "Fixture/sheet");
    EXPECT_EQ(tex->Pixels().rgba, sheet);
    EXPECT_FALSE(eng::WorkAhead::Global().Pending("texture:" + sheet_file)) << "taken";
    EXPECT_EQ(res.LoadTexture("Fixture/sheet"), tex);
    for (int i = 0; i < 2; i++) {
      EXPECT_EQ(res.LoadTexture("Broken/bad"), nullptr);
      EXPECT_EQ(res.LoadTexture("Fixture/none"), nullptr);
    }
    EXPECT_EQ(log.Count(eng::LogLevel::Error, "Image decode failed (Broken/bad)"), 1);
    EXPECT_EQ(log.Count(eng::LogLevel::Error), 1);
    // Loaded or known to fail: asking ahead again queues nothing.
    res.PrefetchTexture("Fixture/sheet");
    res.PrefetchTexture("Broken/bad");
    EXPECT_FALSE(eng::WorkAhead::Global().Pending("texture:" + sheet_file));
  }
  eng::WorkAhead::SetEnabled(true);
}

TEST_F(RenderTest, AtlasNamesSpritesWithRectsAndPivots) {
  auto& res = eng::ResourceLoader::Global();
  auto atlas = res.LoadAtlas("fixture");
  ASSERT_NE(atlas, nullptr);
  auto block = atlas->Find("block");
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->rect, (eng::RectI{32, 32, 32, 32}));
  EXPECT_EQ(block->pivot, (eng::Vec2{0.5f, 0}));
  EXPECT_EQ(block->Size(), (eng::Vec2{0.4f, 0.4f}));
  EXPECT_EQ(block->texture, res.LoadTexture("Fixture/sheet"));
  EXPECT_EQ(res.FindLoadedSprite("pig_1_1"), atlas->Find("pig_1_1"));
  EXPECT_EQ(res.FindLoadedSprite("nothing"), nullptr);
}

struct BadAtlas {
  const char* name;
  const char* json;
  int sprites;  // kept; -1: no atlas at all
  const char* error;
};
// Test names show the case name, not its bytes.
void PrintTo(const BadAtlas& c, std::ostream* os) {
  *os << c.name;
}

class AtlasErrors : public testing::TestWithParam<BadAtlas> {};

TEST_P(AtlasErrors, AreReportedAndSkipped) {
  const BadAtlas& c = GetParam();
  auto tex = std::make_shared<eng::Texture>(16, 16, "t");
  eng::LogCapture log;
  auto atlas = eng::SpriteAtlas::Parse(
      "a", c.json, [&](const std::string& p) { return p == "t" ? tex : nullptr; });
  EXPECT_EQ(atlas ? static_cast<int>(atlas->Sprites().size()) : -1, c.sprites);
  EXPECT_EQ(log.Count(eng::LogLevel::Error, c.error), 1) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Atlas, AtlasErrors,
    testing::Values(
        BadAtlas{"not_json", "{", -1, "not a JSON object"},
        BadAtlas{"no_texture", R"({"sprites": []})", -1, "missing \"texture\""},
        BadAtlas{"unknown_texture", R"({"texture": "x", "sprites": []})", -1, "not found"},
        BadAtlas{"outside", R"({"texture": "t", "sprites": [{"name": "a", "rect": [8, 8, 16, 4]},
                                {"name": "b", "rect": [0, 0, 4, 4]}]})",
                 1, "outside its texture"},
        BadAtlas{"bad_entry", R"({"texture": "t", "sprites": [{"name": "a", "rect": [1, 2]}]})", 0,
                 "bad sprite entry"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Texture, SetPixelsNeedsTheSameSize) {
  eng::Texture t(4, 4, "sheet");
  eng::LogCapture log;
  EXPECT_FALSE(t.SetPixels(eng::Image(4, 5)));
  EXPECT_EQ(log.Count(eng::LogLevel::Error, "sheet"), 1);
  EXPECT_TRUE(t.SetPixels(Checker(4, 4)));
  EXPECT_EQ(t.GetPixel(1, 0), Checker(4, 4).At(1, 0));
  EXPECT_EQ(eng::DecodeImage(t.EncodePNG()).rgba, Checker(4, 4).rgba);
}

// The skin change: every pixel of one sheet written into another; what is drawn changes
// once the texture is applied, for every sprite cut from it.
TEST_F(RenderTest, CopiedSheetShowsAfterApply) {
  auto& res = eng::ResourceLoader::Global();
  auto atlas = res.LoadAtlas("fixture");
  ASSERT_NE(atlas, nullptr);
  auto sheet = atlas->GetTexture();
  eng::Scene scene;
  auto* o = scene.NewObject("Pig");
  o->SetLocalScale({10, 10});
  o->Add<eng::SpriteRenderer>()->SetSprite(atlas->Find("pig_1_1"));
  auto centre = [&] {
    renderer->DrawScene(scene);
    return renderer->ReadPixels().At(240 - 30, 400 + 40);  // inside the pig, off the eye
  };
  uint32_t before = centre();
  auto skin = res.LoadTexture("Fixture/skin_alt");
  ASSERT_NE(skin, nullptr);
  ASSERT_TRUE(sheet->SetPixels(skin->Pixels()));
  EXPECT_EQ(centre(), before) << "not applied yet";
  sheet->Apply();
  uint32_t after = centre();
  EXPECT_NE(after, before);
  EXPECT_EQ(after, skin->GetPixel(16 - 3, 16 + 4));
  res.ClearCache();  // the sheet was rewritten; later tests load it fresh
}

}  // namespace
