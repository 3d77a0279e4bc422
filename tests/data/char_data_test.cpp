/*
 * Checks how the player's progress record moves between memory and the store. The tests typically
 * seed raw store keys, load a ztCharData, change it, and compare its getters with the raw keys,
 * which shows what a call writes at once and what waits for a save. Restart() stands between
 * saving and reloading where the round trip matters. The last test runs a started game instead,
 * because the heart limit comes from its settings.
 */
#include <gtest/gtest.h>

#include "data/char_data.h"
#include "data/setting.h"
#include "data_fixture.h"

namespace {

using CharDataTest = DataTest;

TEST_F(CharDataTest, FreshInstallStartsEmptyWithThreeHearts) {
  ztCharData d;
  d.Load_Data();
  EXPECT_EQ(d.Get_Point(), 0);
  EXPECT_EQ(d.Get_MaxHeart(), 3);
  EXPECT_EQ(d.Get_Heart(), 3);
  EXPECT_EQ(d.Get_Score(), 0);
  EXPECT_EQ(d.Get_MaxScore(), 0);
  EXPECT_EQ(d.Get_MaxStageM(), 0);
  EXPECT_EQ(d.Get_MaxStageS(), 0);
  EXPECT_EQ(d.Get_SelSkin(), 0);
  EXPECT_EQ(d.Get_ShowPath(), 0);
  EXPECT_EQ(d.Get_FB(), "");
  EXPECT_EQ(d.Get_FBName(), "");
  EXPECT_EQ(d.Get_FBSave(), 0);
  EXPECT_EQ(d.Get_FBClump(), 0);
  // Skin 0 is owned without being in the stored list; the others must be added.
  EXPECT_TRUE(d.Check_Skin(0));
  for (int skin = 1; skin < 4; skin++) EXPECT_FALSE(d.Check_Skin(skin)) << skin;
  // Loading writes nothing.
  EXPECT_FALSE(RawHas("point"));
  EXPECT_FALSE(RawHas("skin"));
}

TEST_F(CharDataTest, StoredMaxHeartZeroReadsAsThree) {
  struct Case {
    int stored;
    int expected;
  } cases[] = {{0, 3}, {5, 5}, {1, 1}};
  for (const Case& c : cases) {
    RawSetInt("max_heart", c.stored);
    ztCharData d;
    d.Load_Data();
    EXPECT_EQ(d.Get_MaxHeart(), c.expected) << c.stored;
    // Hearts come out as 3 for capacities 3, 5 and 1 alike, so loading neither fills them up to
    // the capacity nor cuts them down to it.
    EXPECT_EQ(d.Get_Heart(), 3) << "hearts are never stored";
  }
}

TEST_F(CharDataTest, LoadReadsEveryStoredKey) {
  RawSetInt("point", 77);
  RawSetInt("max_score", 1520);
  RawSetInt("max_heart", 4);
  // The two stage keys get different values, so reading one in place of the other would fail.
  RawSetInt("stage_m", 2);
  RawSetInt("stage_s", 3);
  RawSetInt("show_path", 1);
  RawSetInt("sel_skin", 2);
  RawSetString("skin", "[2,1]");
  RawSetString("fb", "10203");
  // The quotes must come back unchanged: the name is kept as plain text, unlike the skin list,
  // which is JSON.
  RawSetString("fb_name", "Ann \"Pig\" Lee");
  RawSetInt("fb_save", 1);
  RawSetInt("fb_clump", 1);
  ztCharData d;
  d.Load_Data();
  EXPECT_EQ(d.Get_Point(), 77);
  EXPECT_EQ(d.Get_MaxScore(), 1520);
  EXPECT_EQ(d.Get_MaxHeart(), 4);
  EXPECT_EQ(d.Get_MaxStageM(), 2);
  EXPECT_EQ(d.Get_MaxStageS(), 3);
  EXPECT_EQ(d.Get_ShowPath(), 1);
  EXPECT_EQ(d.Get_SelSkin(), 2);
  EXPECT_TRUE(d.Check_Skin(1));
  EXPECT_TRUE(d.Check_Skin(2));
  EXPECT_FALSE(d.Check_Skin(3));
  EXPECT_EQ(d.Get_FB(), "10203");
  EXPECT_EQ(d.Get_FBName(), "Ann \"Pig\" Lee");
  EXPECT_EQ(d.Get_FBSave(), 1);
  EXPECT_EQ(d.Get_FBClump(), 1);
}

TEST_F(CharDataTest, SubPointClampsAtZeroAndStores) {
  struct Case {
    int balance, cost, left;
  } cases[] = {{10, 4, 6}, {10, 10, 0}, {3, 15, 0}};
  for (const Case& c : cases) {
    ztCharData d;
    d.Add_Point(c.balance);
    // Sub_Point() must write the balance itself, since no save follows. Paying 15 out of 3 leaves
    // 0, not -12.
    d.Sub_Point(c.cost);
    EXPECT_EQ(d.Get_Point(), c.left);
    EXPECT_EQ(RawInt("point"), c.left);
    // Shows that a balance of 0 was really written, whatever a raw read gives for an absent key.
    EXPECT_TRUE(RawHas("point"));
  }
}

TEST_F(CharDataTest, RunChangesStayInMemory) {
  ztCharData d;
  d.Load_Data();
  d.Add_Point();
  d.Add_Point(4);
  d.Add_Score(30);
  // 30 - 50 stops at 0, so the 12 added next becomes the whole score and later the best one.
  d.Sub_Score(50);
  EXPECT_EQ(d.Get_Score(), 0) << "score is clamped at 0";
  d.Add_Score(12);
  d.Add_Heart();
  EXPECT_EQ(d.Get_Heart(), 3) << "hearts are clamped at the capacity";
  d.Sub_Heart();
  d.Sub_Heart();
  d.Sub_Heart();
  // The fourth loss from 3 hearts must stop at 0 and not reach -1.
  d.Sub_Heart();
  EXPECT_EQ(d.Get_Heart(), 0);
  d.Set_Heart(7);
  EXPECT_EQ(d.Get_Heart(), 7) << "Set_Heart is not clamped";
  d.Full_Heart();
  EXPECT_EQ(d.Get_Heart(), 3);
  d.Set_MaxScore();
  EXPECT_EQ(d.Get_MaxScore(), 12);
  d.Clear_Score();
  d.Set_MaxScore();
  EXPECT_EQ(d.Get_MaxScore(), 12) << "a lower score keeps the best";
  // The two additions above make 1 + 4: without an argument Add_Point() adds one.
  EXPECT_EQ(d.Get_Point(), 5);
  for (const char* key : {"point", "max_score", "max_heart", "stage_m", "stage_s"})
    EXPECT_FALSE(RawHas(key)) << key;
  d.Save_Point();
  EXPECT_EQ(RawInt("point"), 5);
  // Save_Point() writes the balance alone; the best score of 12 is still only in memory.
  EXPECT_FALSE(RawHas("max_score"));
}

TEST_F(CharDataTest, SkinListIsStoredAsJsonText) {
  {
    ztCharData d;
    d.Load_Data();
    d.Save_Data();
    // An empty list is written as "null", and the load after the restart must read that as no
    // added skins.
    EXPECT_EQ(RawString("skin"), "null");
  }
  Restart();
  ztCharData d;
  d.Load_Data();
  EXPECT_TRUE(d.Check_Skin(0));
  EXPECT_FALSE(d.Check_Skin(2));
  d.Add_Skin(2);
  EXPECT_EQ(RawString("skin"), "[2]");
  EXPECT_TRUE(d.Check_Skin(2));
  d.Add_Skin(2);
  EXPECT_EQ(RawString("skin"), "[2,2]") << "an owned skin is appended again";
  d.Add_Skin(1);
  EXPECT_EQ(RawString("skin"), "[2,2,1]");
}

TEST_F(CharDataTest, AddSkinBeforeLoadStartsAList) {
  ztCharData d;
  // No Load_Data() comes first, so the list must be usable as the constructor leaves it.
  d.Add_Skin(3);
  EXPECT_EQ(RawString("skin"), "[3]");
}

TEST_F(CharDataTest, UnreadableSkinTextOwnsOnlySkinZero) {
  RawSetString("skin", "garbage");
  ztCharData d;
  d.Load_Data();
  EXPECT_TRUE(d.Check_Skin(0));
  EXPECT_FALSE(d.Check_Skin(1));
  d.Add_Skin(1);
  // The unreadable text is replaced by a new list, not extended.
  EXPECT_EQ(RawString("skin"), "[1]");
}

TEST_F(CharDataTest, SetMaxStageKeepsTheFurthest) {
  struct Case {
    int fromM, fromS, m, s, toM, toS;
  } cases[] = {
      {1, 3, 2, 1, 2, 1},   // a higher main stage takes its section
      {1, 3, 2, -1, 2, 3},  // a boss section keeps the old section
      {2, 1, 2, 0, 2, 1},   // a lower section of the same stage
      {2, 1, 1, 4, 2, 1},   // a lower main stage
      {2, 1, 2, 3, 2, 3},   // a higher section of the same stage
  };
  for (const Case& c : cases) {
    RawSetInt("stage_m", c.fromM);
    RawSetInt("stage_s", c.fromS);
    // Starts at 0 so that the 1 expected below can come only from Set_MaxStage(), which sets it
    // even when the stage reached is not raised.
    RawSetInt("show_path", 0);
    ztCharData d;
    d.Load_Data();
    d.Set_MaxStage(c.m, c.s);
    EXPECT_EQ(d.Get_MaxStageM(), c.toM) << c.m << "," << c.s;
    EXPECT_EQ(d.Get_MaxStageS(), c.toS) << c.m << "," << c.s;
    EXPECT_EQ(d.Get_ShowPath(), 1) << c.m << "," << c.s;
    EXPECT_EQ(RawInt("stage_m"), c.fromM) << "nothing is stored";
    EXPECT_EQ(RawInt("show_path"), 0);
  }
}

TEST_F(CharDataTest, SaveDataWritesTheStoredFields) {
  ztCharData d;
  d.Load_Data();
  d.Add_Point(42);
  d.Add_Score(900);
  // The best score has to be taken over before saving, because the save holds max_score and not
  // the score of the run.
  d.Set_MaxScore();
  d.Set_MaxStage(3, 2);
  d.Add_Skin(1);
  d.Set_SelSkin(1);
  d.Save_Data();
  EXPECT_EQ(RawInt("point"), 42);
  EXPECT_EQ(RawInt("max_score"), 900);
  // Never set in this test: the save also writes the default capacity.
  EXPECT_EQ(RawInt("max_heart"), 3);
  EXPECT_EQ(RawInt("show_path"), 1);
  EXPECT_EQ(RawInt("stage_m"), 3);
  EXPECT_EQ(RawInt("stage_s"), 2);
  EXPECT_EQ(RawString("skin"), "[1]");
  EXPECT_EQ(RawInt("sel_skin"), 1);
  // The run's score and hearts and the social fields are not part of the save.
  for (const char* key : {"score", "heart", "fb", "fb_name", "fb_save", "fb_clump"})
    EXPECT_FALSE(RawHas(key)) << key;

  Restart();
  ztCharData again;
  again.Load_Data();
  EXPECT_EQ(again.Get_Point(), 42);
  EXPECT_EQ(again.Get_MaxScore(), 900);
  EXPECT_EQ(again.Get_MaxStageM(), 3);
  EXPECT_EQ(again.Get_MaxStageS(), 2);
  EXPECT_TRUE(again.Check_Skin(1));
  EXPECT_EQ(again.Get_SelSkin(), 1);
  EXPECT_EQ(again.Get_Score(), 0);
  again.Clear_ShowPath();
  EXPECT_EQ(again.Get_ShowPath(), 0);
  // The save above had stored 1, so this 0 shows that Clear_ShowPath() writes at once.
  EXPECT_EQ(RawInt("show_path"), 0);
  EXPECT_TRUE(RawHas("show_path"));
}

TEST_F(CharDataTest, SaveDataLeavesASectionOfMinusOneUnwritten) {
  RawSetInt("stage_m", 1);
  RawSetInt("stage_s", -1);
  ztCharData d;
  d.Load_Data();
  EXPECT_EQ(d.Get_MaxStageS(), -1);
  // Removed after loading, so that the key can exist again only if Save_Data() writes it. The main
  // stage is still saved, which shows that only the section is left out.
  eng::Store::Default().Delete("stage_s");
  d.Save_Data();
  EXPECT_FALSE(RawHas("stage_s"));
  EXPECT_EQ(RawInt("stage_m"), 1);
}

TEST_F(CharDataTest, SocialAccountSettersStoreAtOnce) {
  ztCharData d;
  d.Load_Data();
  d.Set_FBName("Ann");
  // Storing a name also sets the saved mark, which ztFBManager reads to decide whether to ask for
  // the name at login.
  EXPECT_EQ(d.Get_FBSave(), 1);
  EXPECT_EQ(RawInt("fb_save"), 1);
  EXPECT_EQ(RawString("fb_name"), "Ann");

  d.Set_FB("10203");
  EXPECT_EQ(RawString("fb"), "10203");
  EXPECT_EQ(d.Get_FBSave(), 1) << "a non-empty id keeps the confirmation";
  EXPECT_EQ(RawInt("fb_save"), 1);

  // Emptying the id takes the mark back. ztFBManager relies on this when another account logs in:
  // it empties the id first, so that the new name is requested.
  d.Set_FB("");
  EXPECT_EQ(d.Get_FB(), "");
  EXPECT_EQ(d.Get_FBSave(), 0);
  EXPECT_EQ(RawInt("fb_save"), 0);
  // The key stays in the store with an empty text; it is not deleted.
  EXPECT_TRUE(RawHas("fb"));

  d.Set_FBClump();
  EXPECT_EQ(d.Get_FBClump(), 1);
  EXPECT_EQ(RawInt("fb_clump"), 1);
}

using CharDataGameTest = GameTest;

TEST_F(CharDataGameTest, AddMaxHeartIsCappedByTheSetting) {
  tt::RefusingPort down;
  StartGame(down.BaseUrl());
  ASSERT_TRUE(RunIdle());
  // A reference to the game's own settings, so the limit changed for each case is the one
  // Add_MaxHeart() reads.
  ztSetting& setting = *Om().Get_Setting();
  ASSERT_EQ(setting.iMaxHeart, 4) << "the built-in document";
  struct Case {
    // One heart is added, then the limit applies: 4 of 6 becomes 5, while a stored 6 with a limit
    // of 4 is brought down to 4. A stored 0 loads as 3 and so becomes 4.
    int setting, stored, expected;
  } cases[] = {{4, 3, 4}, {4, 4, 4}, {4, 6, 4}, {6, 4, 5}, {6, 0, 4}};
  for (const Case& c : cases) {
    setting.iMaxHeart = c.setting;
    RawSetInt("max_heart", c.stored);
    ztCharData d;
    d.Load_Data();
    d.Add_MaxHeart();
    EXPECT_EQ(d.Get_MaxHeart(), c.expected) << c.setting << " " << c.stored;
    EXPECT_EQ(RawInt("max_heart"), c.stored) << "nothing is stored";
  }
}

}  // namespace
