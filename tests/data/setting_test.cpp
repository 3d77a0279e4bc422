/*
 * Checks which document the game's settings are taken from: the downloaded one, else the stored
 * copy under "s_data", else the one built into the program. Download runs the load task on the
 * fixture's engine until it is done. ExpectServed and ExpectBuiltIn then tell which document was
 * applied, which works because the two differ in every setting they compare. Other tests call
 * Set_Data directly to see how single fields are read, and the last ones run the whole game to
 * check when the download happens and how a missing stage is reported. The server address sits in
 * the shared ztConfig, so the fixture saves and restores it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "data/json_object.h"
#include "data/setting.h"
#include "data_fixture.h"
#include "engine/core/log.h"
#include "frame/common.h"
#include "support/local_http_server.h"

namespace {

// Each top-level value differs from both the start value and the built-in one, so a setting that
// was not applied shows up. The second stage names num_s alone, which makes the start values of
// ztStageData visible in the result.
const char* kServed =
    "{\"ads\":0,\"ads_type\":1,\"max_heart\":6,\"num_c\":12,\"min_a\":7,\"max_a\":9,"
    "\"sh_p\":8,\"sh_s\":250,\"fb_msg\":\"Fly with me\",\"skin\":[0,50,60],"
    "\"stage\":[{\"num_s\":2,\"b_point\":11,\"p_cont\":3,\"b_score\":7},{\"num_s\":3}]}";

class SettingTest : public DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    saved_config_ = ztConfig::Get();
  }
  void TearDown() override {
    // Download changes the shared configuration. Left in place, it would point later tests at a
    // server that no longer exists.
    ztConfig::Get() = saved_config_;
    DataTest::TearDown();
  }

  // Runs the download task of `setting` with the game server at `base_url`.
  void Download(ztSetting& setting, const std::string& base_url) {
    // Set before the task is made, so the task finds the new address whenever it reads it.
    ztConfig::Get().server_url = base_url;
    auto task = setting.Load_Data();
    // Has to be fetched before the move below, after which `task` no longer holds the work. The
    // flag stays readable while the engine runs the task.
    auto done = task.DoneFlag();
    engine_.StartTask(std::move(task), &setting);
    // A failed ASSERT leaves this helper but not the calling test, so the checks after Download
    // still run and may fail as well.
    ASSERT_TRUE(RunUntil(engine_, [&] { return *done; })) << "download never finished";
  }

  // The order here is not that of the JSON: b_score comes second. {4, 10, 20, 5} therefore means
  // num_s 4, b_score 10, b_point 20 and p_cont 5.
  struct Stage {
    int num_s, b_score, b_point, p_cont;
  };
  static void ExpectStages(const ztSetting& s, const std::vector<Stage>& want) {
    // The count and the table are separate members and have to agree. These checks are ASSERTs
    // because the loop indexes the table by the size of `want`.
    ASSERT_EQ(s.NumStage, static_cast<int>(want.size()));
    ASSERT_TRUE(s.StageData.has_value());
    ASSERT_EQ(s.StageData->size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
      const ztStageData& d = (*s.StageData)[i];
      EXPECT_EQ(d.NumStageS, want[i].num_s) << "stage " << i;
      EXPECT_EQ(d.iBoScore, want[i].b_score) << "stage " << i;
      EXPECT_EQ(d.iBoPoint, want[i].b_point) << "stage " << i;
      EXPECT_EQ(d.iPointCont, want[i].p_cont) << "stage " << i;
    }
  }
  // 35 for NumClump and 4 to 6 for the ads range differ from the start values 30 and 3 to 5, so
  // this also proves that the built-in document was really applied.
  static void ExpectBuiltIn(const ztSetting& s) {
    EXPECT_EQ(s.iAds, 1);
    EXPECT_EQ(s.iAdsType, 0);
    EXPECT_EQ(s.iMaxHeart, 4);
    EXPECT_EQ(s.NumClump, 35);
    EXPECT_EQ(s.iMinAdsP, 4);
    EXPECT_EQ(s.iMaxAdsP, 6);
    EXPECT_EQ(s.iSharePoint, 3);
    EXPECT_EQ(s.iShareScore, 100);
    EXPECT_EQ(s.stFBMsg, "");
    ASSERT_TRUE(s.SkinData);
    EXPECT_EQ(s.SkinData->ToString(), "[0,100,200,300]");
    // The built-in document has no b_score; the 10 of each stage is the start value of
    // ztStageData.
    ExpectStages(s, {{4, 10, 20, 5}, {5, 10, 30, 10}, {5, 10, 40, 15}, {5, 10, 50, 20}});
  }
  static void ExpectServed(const ztSetting& s) {
    EXPECT_EQ(s.iAds, 0);
    EXPECT_EQ(s.iAdsType, 1);
    EXPECT_EQ(s.iMaxHeart, 6);
    EXPECT_EQ(s.NumClump, 12);
    EXPECT_EQ(s.iMinAdsP, 7);
    EXPECT_EQ(s.iMaxAdsP, 9);
    EXPECT_EQ(s.iSharePoint, 8);
    EXPECT_EQ(s.iShareScore, 250);
    EXPECT_EQ(s.stFBMsg, "Fly with me");
    ASSERT_TRUE(s.SkinData);
    EXPECT_EQ(s.SkinData->ToString(), "[0,50,60]");
    // The second stage gives num_s 3 and nothing else, so 10, 10 and 15 are start values.
    ExpectStages(s, {{2, 7, 11, 3}, {3, 10, 10, 15}});
  }

  eng::Engine engine_;
  ztConfig saved_config_;
};

TEST_F(SettingTest, StartValuesBeforeTheDownloadEnds) {
  ztSetting s;
  EXPECT_EQ(s.iAds, 1);
  EXPECT_EQ(s.iAdsType, 0);
  EXPECT_EQ(s.NumStage, 4);
  EXPECT_EQ(s.NumClump, 30);
  EXPECT_EQ(s.iMaxHeart, 4);
  EXPECT_EQ(s.iMinAdsP, 3);
  EXPECT_EQ(s.iMaxAdsP, 5);
  EXPECT_EQ(s.iSharePoint, 3);
  EXPECT_EQ(s.iShareScore, 100);
  EXPECT_EQ(s.stFBMsg, "");
  EXPECT_FALSE(s.SkinData);
  // NumStage is already 4 while there is no table, so the count alone does not tell whether stage
  // data can be read.
  EXPECT_FALSE(s.StageData.has_value());
  ztStageData d;
  EXPECT_EQ(d.NumStageS, 4);
  EXPECT_EQ(d.iBoScore, 10);
  EXPECT_EQ(d.iBoPoint, 10);
  EXPECT_EQ(d.iPointCont, 15);
}

TEST_F(SettingTest, ServerThenStoredCopyThenBuiltIn) {
  tt::LocalHttpServer server([](const tt::HttpRequestSeen& r) {
    if (r.target == "/server.txt") return tt::HttpReply{200, kServed};
    return tt::HttpReply{404, "no"};
  });
  {
    // Each start gets a new ztSetting, so that nothing can carry over in memory and a match must
    // come from the server or the store.
    ztSetting s;
    Download(s, server.BaseUrl());
    ExpectServed(s);
    EXPECT_EQ(RawString("s_data"), kServed) << "stored exactly as received";
    // One request and no other, so the download is neither repeated nor sent to a second path.
    EXPECT_EQ(server.Targets(), std::vector<std::string>{"/server.txt"});
  }

  // The next start finds the server down: the stored copy.
  Restart();
  tt::RefusingPort down;
  {
    ztSetting s;
    Download(s, down.BaseUrl());
    ExpectServed(s);
    EXPECT_EQ(RawString("s_data"), kServed);
  }

  // A first start without network: the built-in document, nothing stored.
  eng::Store::Default().DeleteAll();
  Restart();
  ztSetting s;
  Download(s, down.BaseUrl());
  ExpectBuiltIn(s);
  // The built-in document must not be stored, or it would later pass for a copy received from the
  // server.
  EXPECT_FALSE(RawHas("s_data"));
}

TEST_F(SettingTest, BuiltInDocumentIsTheCompactTextOfItsTable) {
  auto j = vqJsonObject::Create(Common::ZT_SERVER_DATA, -2, false);
  ASSERT_TRUE(j && j->IsObject());
  // Parsing and printing again gives the same bytes, which needs a text without spaces and a
  // printer that keeps the key order: num_c stands before min_a, so the keys are not sorted.
  EXPECT_EQ(j->ToString(), Common::ZT_SERVER_DATA);
  EXPECT_EQ(
      std::string(Common::ZT_SERVER_DATA),
      "{\"ads\":1,\"ads_type\":0,\"max_heart\":4,\"num_c\":35,\"min_a\":4,\"max_a\":6,"
      "\"sh_p\":3,\"sh_s\":100,\"skin\":[0,100,200,300],\"stage\":["
      "{\"num_s\":4,\"b_point\":20,\"p_cont\":5},{\"num_s\":5,\"b_point\":30,\"p_cont\":10},"
      "{\"num_s\":5,\"b_point\":40,\"p_cont\":15},{\"num_s\":5,\"b_point\":50,\"p_cont\":20}]}");
}

// An answer that is not a JSON object must neither be applied nor replace the last good
// copy: the start behaves as if the request had failed.
TEST_F(SettingTest, UnusableAnswerKeepsTheStoredCopy) {
  struct Case {
    const char* name;
    int status;
    const char* body;
  } cases[] = {
      {"error page with success status", 200, "<html><body>502 Bad Gateway</body></html>"},
      {"empty body", 200, ""},
      {"a JSON array", 200, "[1,2,3]"},
      {"a JSON number", 200, "42"},
      {"server error", 500, "{\"ads\":0}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Stored anew in each round, so that a case that replaced the copy cannot affect the next one.
    RawSetString("s_data", kServed);
    tt::LocalHttpServer server([&](const tt::HttpRequestSeen&) {
      return tt::HttpReply{c.status, c.body};
    });
    ztSetting s;
    Download(s, server.BaseUrl());
    // The answer of this server is never kServed, so these values can come from the stored copy
    // alone.
    ExpectServed(s);
    EXPECT_EQ(RawString("s_data"), kServed);
  }
}

TEST_F(SettingTest, UnusableAnswerOnAFirstStartUsesTheBuiltInDocument) {
  tt::LocalHttpServer server([](const tt::HttpRequestSeen&) {
    return tt::HttpReply{200, "<html>maintenance</html>"};
  });
  ztSetting s;
  Download(s, server.BaseUrl());
  ExpectBuiltIn(s);
  EXPECT_FALSE(RawHas("s_data"));
}

TEST_F(SettingTest, UnusableStoredCopyFallsBackToTheBuiltInDocument) {
  RawSetString("s_data", "<html>left by an older build</html>");
  tt::RefusingPort down;
  ztSetting s;
  Download(s, down.BaseUrl());
  // The stored text is not JSON, so the third source is used even though an "s_data" entry exists.
  ExpectBuiltIn(s);
}

TEST_F(SettingTest, DocumentFieldsAreOptional) {
  struct Case {
    const char* name;
    const char* doc;
    std::function<void(const ztSetting&)> check;
  } cases[] = {
      {"no stage", "{\"num_c\":40}",
       [](const ztSetting& s) {
         // A document without "stage" leaves the count at its start value 4 and makes no table.
         // Compare the empty list below, which sets the count to 0 and makes an empty table.
         EXPECT_EQ(s.NumClump, 40);
         EXPECT_EQ(s.NumStage, 4);
         EXPECT_FALSE(s.StageData.has_value());
         EXPECT_FALSE(s.SkinData);
         EXPECT_EQ(s.iAds, 1);
       }},
      {"stage entry without b_score", "{\"stage\":[{\"num_s\":6,\"b_point\":1,\"p_cont\":2}]}",
       [](const ztSetting& s) {
         // The second number is b_score, absent from the document and so left at 10.
         ExpectStages(s, {{6, 10, 1, 2}});
       }},
      {"wrong kinds read as 0 and no text", "{\"max_heart\":4.0,\"fb_msg\":7,\"ads\":\"1\"}",
       [](const ztSetting& s) {
         // 4.0 is a floating-point number and not an integer, so it reads as 0 and not as 4. In
         // the same way the text "1" reads as 0, which differs from the start value 1 that a
         // missing "ads" would keep.
         EXPECT_EQ(s.iMaxHeart, 0);
         EXPECT_EQ(s.iAds, 0);
         EXPECT_EQ(s.stFBMsg, "");
       }},
      {"stage as an object", "{\"stage\":{\"a\":{\"num_s\":2},\"b\":{\"p_cont\":9}}}",
       [](const ztSetting& s) {
         // The members of an object are taken in order like list entries, and their names are
         // ignored. "a" sets num_s 2 and keeps 10, 10, 15; "b" sets p_cont 9 and keeps num_s 4.
         ExpectStages(s, {{2, 10, 10, 15}, {4, 10, 10, 9}});
       }},
      {"empty stage list", "{\"stage\":[]}",
       [](const ztSetting& s) {
         EXPECT_EQ(s.NumStage, 0);
         ASSERT_TRUE(s.StageData.has_value());
         EXPECT_TRUE(s.StageData->empty());
       }},
  };
  // Set_Data takes whatever fields a document has; which documents a download takes is
  // UsableStageTableIsRequired's matter.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ztSetting s;
    vqJsonPtr j = vqJsonObject::Create(c.doc, -2, false);
    // Calls Set_Data without a download, so the checks made on a server's answer do not apply
    // here.
    s.Set_Data(j.get());
    c.check(s);
  }
}

// An answer without a playable stage table must neither be applied nor stored over the
// last good copy: later offline starts would have nothing to play.
TEST_F(SettingTest, UsableStageTableIsRequired) {
  // The first stage decides: the two cases with a bad first entry are refused although a good
  // {"num_s":3} follows. The last case has a valid stage, and its 70000 characters exceed 65536,
  // so its size is the reason it is refused.
  struct Case {
    const char* name;
    // A std::string and not a pointer, because the long body is put together at run time and the
    // temporary text would be gone before the loop reads it.
    std::string body;
  } cases[] = {
      {"no stage", "{\"num_c\":40}"},
      {"empty stage list", "{\"num_c\":40,\"stage\":[]}"},
      {"stage as a text", "{\"stage\":\"four\"}"},
      {"first stage without sections", "{\"stage\":[{\"num_s\":0},{\"num_s\":3}]}"},
      {"first stage not an object", "{\"stage\":[4,{\"num_s\":3}]}"},
      {"truncated document", "{\"ads\":0,\"stage\":[{\"num_s\":4,\"b_point\":20"},
      {"over 64 KiB", "{\"fb_msg\":\"" + std::string(70000, 'x') + "\",\"stage\":[{\"num_s\":4}]}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawSetString("s_data", kServed);
    tt::LocalHttpServer server([&](const tt::HttpRequestSeen&) {
      return tt::HttpReply{200, c.body};
    });
    ztSetting s;
    Download(s, server.BaseUrl());
    ExpectServed(s);
    EXPECT_EQ(RawString("s_data"), kServed);
  }
}

// Negative prices and counts would pay the player for a continue or a skin.
TEST_F(SettingTest, NegativeCountsReadAsBuiltInValuesWithOneWarning) {
  const std::string doc =
      "{\"max_heart\":-3,\"num_c\":-1,\"sh_s\":50,\"skin\":[0,-100],"
      "\"stage\":[{\"num_s\":2,\"p_cont\":-5,\"b_point\":-1},{\"num_s\":3,\"b_score\":-2}]}";
  tt::LocalHttpServer server([&](const tt::HttpRequestSeen&) { return tt::HttpReply{200, doc}; });
  // Made before the download, since the warning is logged while the document is applied.
  eng::LogCapture cap;
  ztSetting s;
  Download(s, server.BaseUrl());
  EXPECT_EQ(s.iMaxHeart, 4);
  // 35 comes from the built-in document; the start value would be 30.
  EXPECT_EQ(s.NumClump, 35);
  EXPECT_EQ(s.iShareScore, 50);
  ASSERT_TRUE(s.SkinData);
  // One negative price replaces the whole list, so served and built-in prices are never mixed.
  EXPECT_EQ(s.SkinData->ToString(), "[0,100,200,300]");
  // Stage 0 takes b_point 20 and p_cont 5 from the built-in stage 0. In stage 1 b_score was
  // negative and reads as 10, while b_point and p_cont are absent and not negative, so they keep
  // the start values 10 and 15 instead of the 30 and 10 of the built-in stage 1.
  ExpectStages(s, {{2, 10, 20, 5}, {3, 10, 10, 15}});
  // The first count takes no text and proves that there is one warning in all; the second proves
  // that it is this one. The skin is named last although it stands before the stages in the
  // document.
  EXPECT_EQ(cap.Count(eng::LogLevel::Warning), 1);
  EXPECT_EQ(cap.Count(eng::LogLevel::Warning,
                      "settings: negative values read as the built-in ones: max_heart, num_c, "
                      "stage 0 p_cont, stage 0 b_point, stage 1 b_score, skin"),
            1);
}

TEST_F(SettingTest, SetDataOfNothingChangesNothing) {
  ztSetting s;
  // Null is accepted by both Set_Data methods and leaves the start values as they were.
  s.Set_Data(nullptr);
  EXPECT_EQ(s.NumStage, 4);
  EXPECT_FALSE(s.StageData.has_value());
  ztStageData d;
  d.Set_Data(nullptr);
  EXPECT_EQ(d.iPointCont, 15);
}

using SettingGameTest = GameTest;

TEST_F(SettingGameTest, DownloadStartsWhenTheObjectManagerIsMade) {
  tt::LocalHttpServer server([](const tt::HttpRequestSeen& r) {
    if (r.target == "/server.txt") return tt::HttpReply{200, kServed};
    return tt::HttpReply{404, ""};
  });
  StartGame(server.BaseUrl(), false);
  // Made, not yet created: only the settings download waits, the profile is not loaded.
  EXPECT_EQ(engine_->Tasks().Count(), 1u);
  EXPECT_FALSE(RawHas("devicekey"));
  // Still the start value 0: no frame has run, so the download cannot have been applied. The
  // served document sets it to 1.
  EXPECT_EQ(Om().Get_Setting()->iAdsType, 0);
  ASSERT_TRUE(RunIdle());
  int downloads = 0;
  for (const auto& t : server.Targets()) downloads += t == "/server.txt";
  // Making the object manager and creating it later must not each start a download.
  EXPECT_EQ(downloads, 1);
  EXPECT_EQ(RawString("s_data"), kServed);
  EXPECT_EQ(Om().Get_Setting()->iAdsType, 1);
  EXPECT_EQ(Om().Get_Setting()->NumStage, 2);
  EXPECT_TRUE(RawHas("devicekey")) << "the profile loaded in the object manager's Create";
}

TEST_F(SettingGameTest, StageDataOutsideTheTableIsReported) {
  tt::RefusingPort down;
  StartGame(down.BaseUrl());
  ztSetting& s = *Om().Get_Setting();
  // The refused download has to end first, so that the built-in table with its four stages is in
  // place. Valid indices are then 0 to 3.
  ASSERT_TRUE(RunIdle());
  ASSERT_EQ(s.NumStage, 4);

  ztStageData* last = s.Get_StageData(3);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->NumStageS, 5);
  EXPECT_EQ(last->iPointCont, 20);

  // Starts after the game is idle, which keeps messages of the start out of the count of 2.
  eng::LogCapture log;
  EXPECT_EQ(s.Get_StageData(4), nullptr);
  EXPECT_EQ(s.Get_StageData(-1), nullptr);
  EXPECT_TRUE(log.Has(eng::LogLevel::Error, "Load Stage data 4 error"));
  EXPECT_TRUE(log.Has(eng::LogLevel::Error, "Load Stage data -1 error"));
  EXPECT_EQ(log.Count(eng::LogLevel::Error), 2);
  // Reports go out as requests of their own, so frames have to run before the log server can have
  // seen them.
  ASSERT_TRUE(RunIdle());
  std::vector<std::string> reports;
  for (const auto& t : log_server_.Targets())
    if (t.find("Load%20Stage") != std::string::npos) reports.push_back(t);
  // Two connections: the server may see them in either order.
  std::sort(reports.begin(), reports.end());
  // "-" sorts before "4", so the report for -1 comes first.
  EXPECT_EQ(reports,
            (std::vector<std::string>{
                "/error?type=2&user_id=0&error=Load%20Stage%20data%20-1%20error&ver=0.7.3",
                "/error?type=2&user_id=0&error=Load%20Stage%20data%204%20error&ver=0.7.3"}));
}

TEST_F(SettingGameTest, NoStageTableYetFindsNoStageData) {
  tt::LocalHttpServer server([](const tt::HttpRequestSeen& r) {
    // The settings arrive late; the stage map may ask before.
    if (r.target == "/server.txt")
      return tt::HttpReply{200, "{\"ads\":0,\"stage\":[{\"num_s\":3}]}",
                           std::chrono::milliseconds(300)};
    return tt::HttpReply{404, ""};
  });
  StartGame(server.BaseUrl());
  ztSetting& s = *Om().Get_Setting();
  eng::LogCapture log;
  // NumStage starts at 4, so index 0 looks valid by the count; the lookup must also cope with a
  // table that does not exist yet. The delay of 300 ms keeps the answer from arriving before this
  // call.
  EXPECT_EQ(s.Get_StageData(0), nullptr);
  EXPECT_TRUE(log.Has(eng::LogLevel::Error, "Load Stage data 0 error"));
  ASSERT_TRUE(RunIdle());
  EXPECT_EQ(s.iAds, 0);
  // The earlier miss is not remembered: the same call finds the stage once the document is
  // applied.
  ASSERT_NE(s.Get_StageData(0), nullptr) << "the table is there once the document is";
  EXPECT_EQ(s.Get_StageData(0)->NumStageS, 3);
}

}  // namespace
