// A run that dies after reaching a new furthest section, against the real game server on
// loopback: the play log goes out only once the game-over screen opens, the server
// accepts its check value, and its ranking then shows the run.
#include <chrono>
#include <thread>

#include "data/profile.h"
#include "data/str_manager.h"
#include "engine/net/http.h"
#include "engine/util/text.h"
#include "flow_fixture.h"
#include "screens/form_base.h"
#include "screens/gui_manager.h"
#include "server_process.h"

namespace {

using nlohmann::json;

class FlowServer : public FlowTest {
 protected:
  void SetUp() override {
    FlowTest::SetUp();
    server_dir_ = std::filesystem::path(store_dir_.Path()) / "server";
    std::filesystem::create_directories(server_dir_);
    game_server_ = std::make_unique<tt_test::ServerProcess>(
        server_dir_, std::vector<std::string>{"--db", (server_dir_ / "server.db").string(),
                                              "--check-prefix", ztConfig::Get().check_prefix});
    ASSERT_TRUE(game_server_->Started()) << game_server_->Log();
    base_ = "http://127.0.0.1:" + std::to_string(game_server_->Port()) + "/";
    // The game server is the real one; reports still go to the test's log server.
    ASSERT_EQ(ztConfig::Get().Set("server_url", base_), "");
    ASSERT_EQ(ztConfig::Get().Set("log_server_url", server_.BaseUrl()), "");
  }
  void TearDown() override {
    FlowTest::TearDown();
    if (game_server_) game_server_->Stop();
  }
  // Requests to the save endpoint the game has finished, from the trace.
  int Saves() {
    int n = 0;
    for (auto& e : Events("http"))
      if (e["url"].get<std::string>().find("/json/save?j=") != std::string::npos) n++;
    return n;
  }
  std::string Get(const std::string& path) {
    std::shared_ptr<eng::HttpRequest> r = eng::HttpClient::Of(*engine_).Get(base_ + path);
    EXPECT_TRUE(PumpUntil([&] { return r->Done(); }));
    EXPECT_FALSE(r->HasError()) << r->Error();
    return r->Text();
  }

  std::filesystem::path server_dir_;
  std::unique_ptr<tt_test::ServerProcess> game_server_;
  std::string base_;
};

TEST_F(FlowServer, APlayLogReachesTheServerAtGameOverAndTheRankingShowsTheRun) {
  Start();
  // The device registers with the game server on its first start.
  ASSERT_TRUE(PumpUntil([&] { return Cm().Get_UID() != 0; }));
  ztGUIManager& gui = *Om().Get_GUIManager();
  // A run: the score bar is up, the pig plays section 3 of main stage 1 (new furthest).
  gui.Display(Common::ZT_FORM_MENU, false, false);
  gui.Display(Common::ZT_FORM_SCORE, true, false);
  Om().Get_MapManager()->Load_Map(0, 2);
  Data().Add_Score(137);
  Data().Add_Point(4);
  while (!player_->Is_Dead()) player_->Sub_Heart();
  ASSERT_EQ(Om().Get_StrManager()->Get_StrList().size(), 1u);
  json log = json::parse(Om().Get_StrManager()->Get_StrList()[0]);
  EXPECT_EQ(log["stage_m"], 0);
  EXPECT_EQ(log["stage_s"], 2);
  EXPECT_EQ(log["uid"], Cm().Get_UID());
  // The dead pig falls for a while: still in the run, nothing is sent.
  for (int i = 0; i < 400; i++) engine_->Frame(0.02);
  EXPECT_EQ(Saves(), 0);
  EXPECT_FALSE(gui.Get_Form(Common::ZT_FORM_DEAD)->Get_Active());
  // It lands: the game-over screen 100 ms later, then the upload.
  Cm().Display_Menu();
  ASSERT_TRUE(PumpUntil([&] { return Om().Get_StrManager()->Get_StrList().empty(); }));
  EXPECT_TRUE(gui.Get_Form(Common::ZT_FORM_DEAD)->Get_Active());
  ASSERT_EQ(Saves(), 1);
  json http;
  for (auto& e : Events("http"))
    if (e["url"].get<std::string>().find("/json/save?j=") != std::string::npos) http = e;
  EXPECT_EQ(http["outcome"], "ok") << http.dump();
  EXPECT_EQ(eng::Store::Default().GetString("str1"), "");
  // The ranking has the run.
  json rank = json::parse(Get("rank.txt"));
  ASSERT_TRUE(rank.is_array());
  bool found = false;
  for (auto& r : rank) found |= r["score"] == 137 && r["stage_m"] == 0 && r["stage_s"] == 2;
  EXPECT_TRUE(found) << rank.dump();
}

TEST_F(FlowServer, TheServerRefusesAPlayLogWithAnotherPrefix) {
  Start();
  ASSERT_TRUE(PumpUntil([&] { return Cm().Get_UID() != 0; }));
  ASSERT_EQ(ztConfig::Get().Set("check_prefix", "not-shared!"), "");
  Data().Add_Score(50);
  std::string answer = Get("json/save?j=" + eng::QueryEncode(Cm().Make_PlayLog(0, 1)));
  EXPECT_NE(answer, "ok");
  EXPECT_EQ(json::parse(Get("rank.txt")).size(), 0u);
}

}  // namespace
