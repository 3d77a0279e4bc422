// Skins: the sheets the skin manager copies, the prices the screens read, and the skin
// and unlock screens over the game's own panels.
#include <filesystem>

#include "assets/skin_manager.h"
#include "assets/skin_prices.h"
#include "data/char_data.h"
#include "data/json_object.h"
#include "data/setting.h"
#include "engine/core/work_ahead.h"
#include "engine/render/resources.h"
#include "engine/store/store.h"
#include "engine/ui/widget.h"
#include "frame/common.h"
#include "game/char_manager.h"
#include "game/map_manager.h"
#include "screens/form_base.h"
#include "screens/form_unlock.h"
#include "screens/gui_manager.h"
#include "screens_fixture.h"

namespace {

namespace fs = std::filesystem;

class Skins : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    auto& res = eng::ResourceLoader::Global();
    res.ClearRoots();
    res.ClearCache();
    // Sheets of the wrong size first: a fixture folder of this test's own.
    fs::create_directories(odd_.Path() + "/resources/Pig");
    eng::Image small;
    small.width = small.height = 8;
    small.rgba.assign(8 * 8 * 4, 200);
    ASSERT_TRUE(eng::SavePNG(small, odd_.Path() + "/resources/Pig/pig_skin_04.png"));
    res.AddRoot(odd_.Path());
    res.AddRoot(TT_CONTENT_DIR);
    ASSERT_TRUE(res.LoadAtlas("pig"));
    ASSERT_TRUE(res.LoadAtlas("boss"));
  }
  void TearDown() override {
    ScreensTest::TearDown();
    eng::ResourceLoader::Global().ClearCache();
  }
  ztCharData& Data() { return *Om().Get_CharManager()->Get_PData(); }
  ztSkinManager& Skin() { return *Om().Get_SkinManager(); }
  // The pixels of a sheet now, and of a resource as stored.
  static std::vector<uint8_t> Sheet(const char* sprite) {
    return eng::ResourceLoader::Global().FindLoadedSprite(sprite)->texture->Pixels().rgba;
  }
  static std::vector<uint8_t> Resource(const std::string& path) {
    return eng::ResourceLoader::Global().LoadTexture(path)->Pixels().rgba;
  }
  eng::Object* O(const std::string& name) { return Obj(name); }
  bool On(const std::string& name) { return O(name)->ActiveSelf(); }
  bool Enabled(const std::string& name) { return O(name)->Get<eng::Button>()->IsEnabled; }
  std::string Text(const std::string& name) { return O(name)->Get<eng::Label>()->Text; }
  tt::TempDir odd_;
};

struct PigCase {
  const char* name;
  int selected;
  const char* owned;  // the stored "skin" list
  const char* path;   // the sheet the pig wears then
};

class PigSkins : public Skins, public testing::WithParamInterface<PigCase> {};

TEST_P(PigSkins, LoadSkinCopiesTheSelectedOwnedSkin) {
  const PigCase& c = GetParam();
  eng::Store::Default().SetInt("sel_skin", c.selected);
  eng::Store::Default().SetString("skin", c.owned);
  Start_Game();
  events_.clear();
  Skin().Load_Skin();
  auto applied = Events("skin");
  ASSERT_EQ(applied.size(), 2u);
  EXPECT_EQ(applied[1]["path"], c.path);
  EXPECT_EQ(applied[1]["applied"], true);
  EXPECT_EQ(Sheet("pig_1_1"), Resource(c.path));
}

INSTANTIATE_TEST_SUITE_P(
    Skin, PigSkins,
    testing::Values(PigCase{"skin_2_owned", 2, "[2]", "Pig/pig_skin_03"},
                    PigCase{"skin_1_owned", 1, "[2,1]", "Pig/pig_skin_02"},
                    PigCase{"skin_0", 0, "", "Pig/pig_skin_01"},
                    PigCase{"selected_not_owned_wears_0", 3, "[1]", "Pig/pig_skin_01"},
                    PigCase{"selected_out_of_range_wears_0", 9, "[9]", "Pig/pig_skin_01"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Skins, BossOfEachMainStageWearsItsSheet) {
  Start_Game();
  for (int m : {4, 1, 0}) {
    SCOPED_TRACE(m);
    Skin().Load_BossSkin(m);
    std::string path = "Boss/boss_map_0" + std::to_string(m + 1);
    EXPECT_EQ(ztSkinManager::Boss_Path(m), path);
    EXPECT_EQ(Sheet("boss_01-1"), Resource(path));
  }
}

// A main stage's boss sheet is decoded ahead while its sections play, so the change to
// the boss only copies it; the boss wears the same pixels with work ahead on or off.
TEST_F(Skins, TheBossSheetIsDecodedWhileTheSectionsBeforeItPlay) {
  Start_Game();
  struct Case {
    int stage_m;
    bool work_ahead;
  };
  for (Case c : {Case{1, true}, Case{2, false}}) {
    SCOPED_TRACE(c.work_ahead);
    eng::WorkAhead::SetEnabled(c.work_ahead);
    std::string path = ztSkinManager::Boss_Path(c.stage_m);
    std::string key = "texture:" + std::string(TT_CONTENT_DIR) + "/resources/" + path + ".png";
    Om().Get_MapManager()->Load_Map(c.stage_m, 0);
    EXPECT_EQ(eng::WorkAhead::Global().Pending(key), c.work_ahead);
    Om().Get_MapManager()->Load_Map(c.stage_m, -1);
    EXPECT_FALSE(eng::WorkAhead::Global().Pending(key));
    EXPECT_EQ(Events("boss_skin").back()["applied"], true);
    EXPECT_EQ(Sheet("boss_01-1"), Resource(path));
  }
  eng::WorkAhead::SetEnabled(true);
}

TEST_F(Skins, AMissingOrWronglySizedSheetKeepsTheLook) {
  eng::Store::Default().SetString("skin", "[1,3]");
  eng::Store::Default().SetInt("sel_skin", 1);
  Start_Game();
  Skin().Load_Skin();
  auto gold = Sheet("pig_1_1");
  ASSERT_EQ(gold, Resource("Pig/pig_skin_02"));
  // Skin 3's sheet in the first folder is 8x8: refused with one warning.
  Data().Set_SelSkin(3);
  Skin().Load_Skin();
  EXPECT_EQ(Sheet("pig_1_1"), gold);
  EXPECT_EQ(log_.Count(eng::LogLevel::Warning, "not applied"), 1);
  // No sheet at all for a boss of main stage 7.
  auto boss = Sheet("boss_01-1");
  Skin().Load_BossSkin(6);
  EXPECT_EQ(Sheet("boss_01-1"), boss);
  EXPECT_EQ(Events("boss_skin").back()["why"], "no texture");
}

TEST_F(Skins, CopyRefusesAnotherSizeAndCommitsAWholeSheet) {
  eng::Texture dest(4, 2, "sheet"), same(4, 2, "same"), other(2, 4, "other");
  same.SetPixel(3, 1, 0x11223344);
  uint64_t before = dest.Version();
  EXPECT_TRUE(ztSkinManager::_Copy(same, dest));
  EXPECT_EQ(dest.GetPixel(3, 1), 0x11223344u);
  EXPECT_GT(dest.Version(), before);  // committed: drawn with the new pixels
  before = dest.Version();
  EXPECT_FALSE(ztSkinManager::_Copy(other, dest));
  EXPECT_EQ(dest.Version(), before);
  EXPECT_EQ(dest.GetPixel(3, 1), 0x11223344u);
}

struct PriceCase {
  const char* name;
  const char* list;  // the settings' "skin" entry; "" for none
  std::vector<std::optional<int>> want;
  int warnings;
};

class SkinPrices : public testing::TestWithParam<PriceCase> {};

TEST_P(SkinPrices, FromTheSettingsOrTheBuiltInList) {
  const PriceCase& c = GetParam();
  eng::LogCapture log;
  ztSetting s;
  if (*c.list) s.SkinData = vqJsonObject::Create(std::string_view(c.list), -2, false);
  for (int k = 0; k < 4; k++) EXPECT_EQ(ztSkin_Price(&s, k), c.want[static_cast<size_t>(k)]) << k;
  for (int k = 0; k < 4; k++) ztSkin_Price(&s, k);  // asked again: no new warning
  EXPECT_EQ(log.Count(eng::LogLevel::Warning), c.warnings);
  EXPECT_EQ(ztSkin_Price(&s, 4), std::nullopt);
  EXPECT_EQ(ztSkin_Price(&s, -1), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Skin, SkinPrices,
    testing::Values(
        PriceCase{"none", "", {0, 100, 200, 300}, 0},
        PriceCase{"server", "[0,50,60,70]", {0, 50, 60, 70}, 0},
        PriceCase{"short", "[0,5]", {0, 100, 200, 300}, 0},
        PriceCase{"not_a_list", "{\"a\":1}", {0, 100, 200, 300}, 0},
        PriceCase{"negative", "[0,-40,61,71]", {0, std::nullopt, 61, 71}, 1},
        PriceCase{"not_integers", "[0,1.5,\"x\",72]", {0, std::nullopt, std::nullopt, 72}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// Prices 0, 100, 200, 300 (built in), 250 points, skins 0 and 1 owned, skin 1 worn.
TEST_F(Skins, ScreenShowsOwnedWornAffordableAndLockedRows) {
  eng::Store::Default().SetInt("point", 250);
  eng::Store::Default().SetString("skin", "[1]");
  eng::Store::Default().SetInt("sel_skin", 1);
  Start_Game();
  Gui().Display(Common::ZT_FORM_SKIN, true, false);
  EXPECT_EQ(Text("LA_00113"), "0");
  EXPECT_EQ(Text("LA_00143"), "300");
  EXPECT_TRUE(On("BU_00111"));
  EXPECT_TRUE(Enabled("BU_00111"));
  EXPECT_FALSE(On("LA_00112"));
  EXPECT_TRUE(On("BU_00121"));
  EXPECT_FALSE(Enabled("BU_00121"));  // worn: visible, not pressable
  EXPECT_TRUE(On("LA_00122"));
  EXPECT_FALSE(On("WI_00112"));
  EXPECT_FALSE(On("WI_00122"));
  EXPECT_FALSE(On("BU_00131"));
  EXPECT_TRUE(On("WI_00132"));
  EXPECT_TRUE(On("BU_00132"));
  EXPECT_FALSE(On("PN_00132"));
  EXPECT_TRUE(On("WI_00142"));
  EXPECT_FALSE(On("BU_00142"));
  EXPECT_TRUE(On("PN_00142"));  // 250 points do not reach 300

  // Another owned skin moves the worn mark at once, and is stored.
  Click("BU_00111");
  EXPECT_EQ(eng::Store::Default().GetInt("sel_skin"), 0);
  EXPECT_TRUE(On("LA_00112"));
  EXPECT_FALSE(On("LA_00122"));
  EXPECT_FALSE(Enabled("BU_00111"));
  EXPECT_TRUE(Enabled("BU_00121"));
}

TEST_F(Skins, BuyingPaysAndAddsTheSkinInOneStep) {
  eng::Store::Default().SetInt("point", 250);
  eng::Store::Default().SetString("skin", "[1]");
  Start_Game();
  Gui().Display(Common::ZT_FORM_SKIN, true, false);
  Click("BU_00132");
  auto& unlock = static_cast<ztFormUnlock&>(Form(Common::ZT_FORM_UNLOCK));
  EXPECT_EQ(unlock.Get_Skin(), 2);
  Frames(20);
  EXPECT_TRUE(unlock.Get_Active());
  EXPECT_EQ(Text("LA_10401"), "250");
  EXPECT_EQ(Text("LA_10402"), "200");
  EXPECT_EQ(O("PN_10401")->Get<eng::SpriteWidget>()->Sprite, "pig_003");
  Click("BU_10402");
  EXPECT_FALSE(unlock.Get_Active());
  EXPECT_EQ(Data().Get_Point(), 50);
  EXPECT_TRUE(Data().Check_Skin(2));
  EXPECT_EQ(eng::Store::Default().GetInt("point"), 50);
  EXPECT_EQ(eng::Store::Default().GetString("skin"), "[1,2]");
  // The row is a wear button now, not worn yet; skin 3 shows the locked look.
  EXPECT_TRUE(On("BU_00131"));
  EXPECT_FALSE(On("WI_00132"));
  EXPECT_FALSE(On("LA_00132"));
  EXPECT_TRUE(On("PN_00142"));
  EXPECT_EQ(Data().Get_SelSkin(), 0);
}

TEST_F(Skins, BuyingWithTooFewPointsChangesNothing) {
  eng::Store::Default().SetInt("point", 250);
  Start_Game();
  Gui().Display(Common::ZT_FORM_SKIN, true, false);
  Click("BU_00132");
  Frames(20);
  // Points spent elsewhere while the unlock screen was up.
  Data().Sub_Point(100);
  Click("BU_10402");
  auto& unlock = Form(Common::ZT_FORM_UNLOCK);
  EXPECT_TRUE(unlock.Get_Active());
  EXPECT_EQ(Data().Get_Point(), 150);
  EXPECT_FALSE(Data().Check_Skin(2));
  EXPECT_EQ(eng::Store::Default().GetString("skin"), "");
  Click("BU_10401");  // cancel
  EXPECT_FALSE(unlock.Get_Active());
}

TEST_F(Skins, ASkinNotForSaleShowsTheLockedLookAndCannotBeBought) {
  eng::Store::Default().SetInt("point", 999);
  Start_Game();
  Om().Get_Setting()->SkinData =
      vqJsonObject::Create(std::string_view("[0,-5,200,300]"), -2, false);
  Gui().Display(Common::ZT_FORM_SKIN, true, false);
  EXPECT_EQ(Text("LA_00123"), "-");
  EXPECT_FALSE(On("BU_00122"));
  EXPECT_TRUE(On("PN_00122"));
  auto& unlock = static_cast<ztFormUnlock&>(Form(Common::ZT_FORM_UNLOCK));
  unlock.Set_Skin(1);
  Gui().Display(Common::ZT_FORM_UNLOCK, true, false);
  Click("BU_10402");
  EXPECT_EQ(Data().Get_Point(), 999);
  EXPECT_FALSE(Data().Check_Skin(1));
}

TEST(SkinStore, BuySkinIsOneTransaction) {
  tt::TempDir dir;
  eng::Store& db = eng::Store::Default();
  ASSERT_TRUE(db.Open(dir.File("store.db")));
  db.SetInt("point", 120);
  ztCharData data;
  data.Load_Data();
  EXPECT_FALSE(data.Buy_Skin(3, 300));  // too few points: nothing written
  EXPECT_EQ(db.GetString("skin"), "");
  EXPECT_TRUE(data.Buy_Skin(1, 100));
  db.Close();
  // What another process reads from the file afterwards.
  ASSERT_TRUE(db.Open(dir.File("store.db")));
  EXPECT_EQ(db.GetInt("point"), 20);
  EXPECT_EQ(db.GetString("skin"), "[1]");
  // Transactions do not nest: the inner one is refused and writes nothing.
  EXPECT_TRUE(db.Transaction([&] {
    EXPECT_FALSE(db.Transaction([&] { db.SetInt("inner", 1); }));
    db.SetInt("outer", 1);
  }));
  EXPECT_FALSE(db.Has("inner"));
  EXPECT_EQ(db.GetInt("outer"), 1);
  db.Close();
}

}  // namespace
