/*
 * Tests the object manager that ztMain makes while a scene loads: the making and driving of its
 * managers, its clock, its reports to a log server, its choice of ad provider and its object
 * search. Loading makes the managers, and the first frame runs their Create, so most tests call
 * Load and Frames(1) before touching them. Reports travel over real local connections, so those
 * tests wait with PumpUntil until the finished request shows up in the trace.
 */
#include "ads/admob_manager.h"
#include "ads/uads_manager.h"
#include "assets/sound_manager.h"
#include "data/record_manager.h"
#include "data/setting.h"
#include "engine/scene/loader.h"
#include "engine/util/text.h"
#include "frame/cb_manager.h"
#include "frame/common.h"
#include "frame/config.h"
#include "frame_fixture.h"
#include "screens/gui_manager.h"

namespace {

using nlohmann::json;

TEST_F(FrameTest, ManagersAreMadeCreatedAndDrivenInListOrder) {
  Load();
  ASSERT_NE(ztMain::Get_ObjMgr(), nullptr);
  EXPECT_EQ(Names("manager_created"), kManagerOrder);
  EXPECT_TRUE(Names("create").empty());  // not before the entry behaviour's first tick
  Frames(1);
  EXPECT_EQ(Names("create"), kManagerOrder);
  auto drive = Events("drive");
  // One 0.02 s frame holds exactly one physics tick, hence one event for each of the two
  // operations.
  ASSERT_EQ(drive.size(), 2u);
  // The physics tick runs before the frame tick within a frame.
  EXPECT_EQ(drive[0]["op"], "Fixed_Update");
  EXPECT_EQ(drive[1]["op"], "Update");
  for (auto& d : drive) EXPECT_EQ(d["order"].get<std::vector<std::string>>(), kManagerOrder);
  // The list holds the managers the accessors give, delayed callbacks first.
  auto& list = Om().Get_ManagerList();
  ASSERT_EQ(list.size(), 13u);
  EXPECT_EQ(list[0], static_cast<ztIManager*>(Om().Get_CBManager()));
  EXPECT_EQ(list[2], static_cast<ztIManager*>(Om().Get_GUIManager()));
  EXPECT_EQ(list[10], static_cast<ztIManager*>(Om().Get_AdMobManager()));
  EXPECT_EQ(list[12], static_cast<ztIManager*>(Om().Get_RecordManager()));
  EXPECT_NE(Om().Get_Profile(), nullptr);
  EXPECT_NE(Om().Get_Setting(), nullptr);
}

struct ModeCase {
  int mode;
  std::vector<json> displays;  // {form, forward, tween}
};

void PrintTo(const ModeCase& c, std::ostream* os) {
  *os << "Mode " << c.mode;
}

class FrameModes : public FrameTest, public testing::WithParamInterface<ModeCase> {};

TEST_P(FrameModes, CreateStartsTheTitleMusicAndShowsTheTitleOnlyInTheNormalGame) {
  Load(GetParam().mode);
  Frames(1);
  auto music = Events("music");
  ASSERT_EQ(music.size(), 1u);
  EXPECT_EQ(music[0]["index"], 1);
  std::vector<json> shown;
  // Three values with a number first become a json array, such as [form, true, true], which
  // compares directly with the braces in ModeCase.
  for (auto& d : Events("display")) shown.push_back({d["form"], d["forward"], d["tween"]});
  EXPECT_EQ(shown, GetParam().displays);
}

// Modes 1 and 7 give the same result: the menu is shown with a tween, then the score form is put
// away without one. Mode 0 still starts the music but displays nothing. The order of the displays
// matters, since whole vectors are compared.
INSTANTIATE_TEST_SUITE_P(
    Frame, FrameModes,
    testing::Values(
        ModeCase{1, {{Common::ZT_FORM_MENU, true, true}, {Common::ZT_FORM_SCORE, false, false}}},
        ModeCase{7, {{Common::ZT_FORM_MENU, true, true}, {Common::ZT_FORM_SCORE, false, false}}},
        ModeCase{0, {}}));

TEST_F(FrameTest, SecondEntryKeepsTheObjectManagerAndRunsEveryCreateAgain) {
  ztMain* first = Load();
  Frames(1);
  ztObjectManager* om = ztMain::Get_ObjMgr();
  ztCBManager* cb = om->Get_CBManager();
  // A marker for kept state: its delay of 10000 ms is far beyond the two 20 ms frames of this
  // test, so it must still be waiting at the end.
  cb->Add_CallBack(10000, ztDelegate([] {}, nullptr));

  ztMain* second = Load(1, "Main2");
  EXPECT_EQ(ztMain::Get_Instance(), second);
  EXPECT_NE(first, second);
  EXPECT_EQ(ztMain::Get_ObjMgr(), om);
  Frames(1);
  EXPECT_EQ(Names("manager_created").size(), 13u);  // no second set of managers
  std::vector<std::string> twice = kManagerOrder;
  twice.insert(twice.end(), kManagerOrder.begin(), kManagerOrder.end());
  // One list from each entry's first frame: 26 names in all, the second 13 in the same order as
  // the first, although no manager was made again.
  EXPECT_EQ(Names("create"), twice);
  EXPECT_EQ(om->Get_CBManager(), cb);
  EXPECT_EQ(cb->Count(), 1u);  // the managers carry on with their state
}

TEST_F(FrameTest, TickCountIsWholeMillisecondsOfRealTimeAndRunsWhilePaused) {
  Load();
  Frames(3, 1.0 / 60);
  // Three frames of 1/60 s are 50 ms. Rounding each frame to whole milliseconds first would give
  // 48 or 51, so the fraction has to be carried along.
  EXPECT_EQ(Om().Get_TickCount(), 50);
  engine_->SetTimeScale(0);
  Frames(3, 1.0 / 60);
  // The paused frames add another 50 ms, so this clock ignores the time scale, while physics ticks
  // stop.
  EXPECT_EQ(Om().Get_TickCount(), 100);
}

// Reports reach the log server as exactly this path and query.
struct ReportCase {
  const char* name;
  // Chooses the call under test: Error_Log when true, Url_Log when false.
  bool error;
  const char* text;
  const char* target;
  eng::LogLevel level;
};

void PrintTo(const ReportCase& c, std::ostream* os) {
  *os << c.name;
}

class FrameReports : public FrameTest, public testing::WithParamInterface<ReportCase> {};

TEST_P(FrameReports, ReachTheLogServerEncoded) {
  const ReportCase& c = GetParam();
  tt::LocalHttpServer log_server;
  // SetUp left the log address empty, so it is set here, before any report is sent. With a server
  // of its own, the test can see which of the two a report reached.
  ASSERT_EQ(ztConfig::Get().Set("log_server_url", log_server.BaseUrl()), "");
  Load();
  Frames(1);
  if (c.error)
    Om().Error_Log(c.text);
  else
    Om().Url_Log(c.text);
  EXPECT_TRUE(log_.Has(c.level, c.text));
  // The request runs in real time beside the frames, so a fixed number of frames would not be
  // enough to wait for it.
  ASSERT_TRUE(PumpUntil([&] { return !Http("/error?").is_null(); }));
  EXPECT_EQ(log_server.Targets(), std::vector<std::string>{c.target});
  for (auto& t : server_.Targets()) EXPECT_EQ(t.find("/error"), std::string::npos) << t;
  json http = Http("/error?");
  // The base address already ends with a slash, so the one that starts the target is cut off
  // before joining.
  EXPECT_EQ(http["url"], log_server.BaseUrl() + std::string(c.target).substr(1));
  EXPECT_EQ(http["outcome"], "ok");
  ASSERT_EQ(Events(c.error ? "error" : "info").size(), 1u);
}

// Gives "Load map 7,0 error". It lives at namespace scope because the case below keeps only a
// pointer to its characters, which must stay valid until the tests have run.
const std::string kLoadMap = eng::FormatText("Load map {0},{1} error", {"7", "0"});

// Error_Log sends type=2 and Url_Log type=1. The text is percent-encoded, including the comma as
// %2C; an ampersand left as it is would end the error parameter early, so it becomes %26.
INSTANTIATE_TEST_SUITE_P(
    Frame, FrameReports,
    testing::Values(ReportCase{"error_log", true, kLoadMap.c_str(),
                               "/error?type=2&user_id=0&error=Load%20map%207%2C0%20error&ver=0.7.3",
                               eng::LogLevel::Error},
                    ReportCase{
                        "url_log", false, "fb login: ok & done",
                        "/error?type=1&user_id=0&error=fb%20login%3A%20ok%20%26%20done&ver=0.7.3",
                        eng::LogLevel::Info}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FrameTest, LogServerDefaultsToTheGameServer) {
  Load();
  Frames(1);
  Om().Error_Log("x");
  // The report and the settings file go to the same server and may finish in any order, so the
  // test waits for both and then searches the targets instead of comparing a list.
  ASSERT_TRUE(
      PumpUntil([&] { return !Http("/error?").is_null() && !Http("server.txt").is_null(); }));
  auto targets = server_.Targets();
  EXPECT_NE(std::find(targets.begin(), targets.end(), "/error?type=2&user_id=0&error=x&ver=0.7.3"),
            targets.end());
  EXPECT_NE(std::find(targets.begin(), targets.end(), "/server.txt"), targets.end());
}

TEST_F(FrameTest, AFailedReportOnlyWritesItsErrorToTheInformationLog) {
  tt::RefusingPort refusing;
  ASSERT_EQ(ztConfig::Get().Set("log_server_url", refusing.BaseUrl()), "");
  Load();
  Frames(1);
  Om().Error_Log("Load map 7,0 error");
  ASSERT_TRUE(PumpUntil([&] { return !Http("/error?").is_null(); }));
  EXPECT_NE(Http("/error?")["outcome"], "ok");
  // If a failed report were logged as an error through Error_Log, it would cause another report,
  // and so on; the count of one shows that this does not happen.
  EXPECT_EQ(log_.Count(eng::LogLevel::Error), 1);  // the report's own line, nothing more
  EXPECT_EQ(log_.Count(eng::LogLevel::Info, "connection refused"), 1);
}

// A fault that repeats every frame must not open a request a frame: eight reports are in
// flight at most, the rest are dropped with one warning, and sending resumes after.
TEST_F(FrameTest, ReportsInFlightAreCapped) {
  // Each reply is held back for 300 ms, so the first eight requests are still open while the loop
  // below makes its hundred reports.
  tt::LocalHttpServer log_server([](const tt::HttpRequestSeen&) {
    return tt::HttpReply{200, "", std::chrono::milliseconds(300)};
  });
  ASSERT_EQ(ztConfig::Get().Set("log_server_url", log_server.BaseUrl()), "");
  Load();
  Frames(1);
  auto reports_done = [&] {
    size_t n = 0;
    for (auto& e : Events("http"))
      n += e["url"].get<std::string>().find("/error?") != std::string::npos;
    return n;
  };
  // No frame runs inside this loop, so none of the requests is seen as finished in between: 8 go
  // out and 92 are dropped.
  for (int i = 0; i < 100; i++) Om().Error_Log("Load map 7," + std::to_string(i) + " error");
  EXPECT_EQ(log_.Count(eng::LogLevel::Error), 100);  // the log file keeps every one
  EXPECT_EQ(log_.Count(eng::LogLevel::Warning, "reports: 8 in flight"), 1);
  ASSERT_TRUE(PumpUntil([&] { return reports_done() >= 8; }));
  EXPECT_EQ(log_server.RequestCount(), 8u);
  // Once they have ended, the next report goes out and the dropped ones are counted.
  Om().Error_Log("after");
  // The count of dropped reports, 100 - 8 = 92, is written when sending resumes, not while reports
  // are still being dropped.
  EXPECT_EQ(log_.Count(eng::LogLevel::Warning, "reports: 92 were not sent"), 1);
  ASSERT_TRUE(PumpUntil([&] { return reports_done() >= 9; }));
  EXPECT_EQ(log_server.RequestCount(), 9u);
}

struct AdsCase {
  int ads_type;
  bool a_ready, b_ready;
  bool want_a;  // ad SDK A (ztAdMobManager); else ad SDK B (ztUAdsManager)
};

void PrintTo(const AdsCase& c, std::ostream* os) {
  *os << "type " << c.ads_type << " A " << c.a_ready << " B " << c.b_ready;
}

class FrameAds : public FrameTest, public testing::WithParamInterface<AdsCase> {};

TEST_P(FrameAds, GetAdsManagerPrefersByTypeAndFallsBackUnasked) {
  const AdsCase& c = GetParam();
  Load();
  Frames(1);  // the managers' Create: ad SDK A's video object is taken there
  // Set after the first frame, so that nothing done in the managers' Create can replace the values
  // the case needs.
  Om().Get_Setting()->iAdsType = c.ads_type;
  ads_.a->loaded = c.a_ready;
  ads_.b->ready = c.b_ready;
  ztIAdsManager* want = c.want_a ? static_cast<ztIAdsManager*>(Om().Get_AdMobManager())
                                 : static_cast<ztIAdsManager*>(Om().Get_ManagerList()[9]);
  EXPECT_EQ(Om().Get_AdsManager(), want);
}

// Type 1 prefers A and type 0 prefers B. If the preferred one is not ready, the other is returned
// without asking whether it is: type 1 with neither ready gives B, type 0 gives A. Type 2 with
// neither ready gives B, as type 1 does.
INSTANTIATE_TEST_SUITE_P(
    Frame, FrameAds,
    testing::Values(AdsCase{1, true, true, true}, AdsCase{1, true, false, true},
                    AdsCase{1, false, true, false}, AdsCase{1, false, false, false},
                    AdsCase{2, false, false, false}, AdsCase{0, true, true, false},
                    AdsCase{0, false, true, false}, AdsCase{0, true, false, true},
                    AdsCase{0, false, false, true}));

TEST_F(FrameTest, SetAdsModeReachesBothProviders) {
  Load();
  // No frame has run yet: the managers exist as soon as the scene is loaded, and the mode can be
  // set before their Create.
  Om().Set_AdsMode(1);
  EXPECT_EQ(Om().Get_AdMobManager()->Get_Mode(), 1);
  EXPECT_EQ(static_cast<ztUAdsManager*>(Om().Get_ManagerList()[9])->Get_Mode(), 1);
}

TEST_F(FrameTest, FindSeesEveryObjectOfAKindAndFindExSearchesDepthFirst) {
  Load();
  auto r = eng::LoadSceneText(R"({"version":1,"objects":[
    {"name":"A","active":false,"children":[{"name":"B","children":[{"name":"C"}]},{"name":"C"}]},
    {"name":"Bullet","template":true,"components":[{"type":"ztVersion"}]},
    {"name":"Main","active":false}]})",
                              engine_->GetScene(), "find.json");
  ASSERT_TRUE(r.Ok());
  eng::Object* a = r.roots[0];
  // Find also returns inactive objects, and the next check shows that it returns templates too.
  EXPECT_EQ(Om().Find("A"), a);
  EXPECT_EQ(Om().Find("Bullet", "ztVersion"), r.roots[1]);
  EXPECT_EQ(Om().Find("Main", "ztMain"), ztMain::Get_Instance()->GetObject());
  EXPECT_EQ(Om().Find("Main"), ztMain::Get_Instance()->GetObject());  // load order
  EXPECT_EQ(Om().Find("Nope"), nullptr);
  // Name and kind must both match: an object called A exists, but it carries no ztMain.
  EXPECT_EQ(Om().Find("A", "ztMain"), nullptr);
  // A direct child named C wins over the deeper B/C.
  EXPECT_EQ(Om().FindEx("C", a), a->Children()[1]);
  // The search includes the object it starts from, while a null start or an unknown name gives
  // null.
  EXPECT_EQ(Om().FindEx("A", a), a);
  EXPECT_EQ(Om().FindEx("C", a->Children()[0]), a->Children()[0]->Children()[0]);
  EXPECT_EQ(Om().FindEx("C", nullptr), nullptr);
  EXPECT_EQ(Om().FindEx("Z", a), nullptr);
}

}  // namespace
