// The social SDK stand-in as the game meets it: the real executable, headless, with input
// scripts that drive the network's dialogs, against a real tumbleton-social and its
// SQLite file. The trace shows every SDK answer ("social" events).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <fstream>
#include <nlohmann/json.hpp>

#include "server/server_process.h"
#include "support/game_process.h"
#include "support/local_http_server.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

const std::string kFixtures = std::string(TT_SOURCE_DIR) + "/content/social";

class SocialApp : public testing::Test {
 protected:
  void SetUp() override {
    service_ = std::make_unique<tt_test::ServerProcess>(
        dir_.Path(),
        std::vector<std::string>{"--db", dir_.File("social.db"), "--fixtures", kFixtures});
    ASSERT_TRUE(service_->Started()) << service_->Log();
    url_ = "http://127.0.0.1:" + std::to_string(service_->Port()) + "/";
  }

  // Runs the game with these SDK calls and input script lines; the "social" events.
  std::vector<json> Run(const std::string& calls, const std::string& script,
                        const std::string& extra = "", int frames = 1200) {
    std::ofstream(dir_.File("input.txt")) << script;
    std::remove(dir_.File("trace.jsonl").c_str());
    last_ = tt::RunGame(TT_GAME_BINARY, dir_,
                        "--headless --frames " + std::to_string(frames) + " --data-dir '" +
                            dir_.File("data") + "' --server http://127.0.0.1:9/ --social " + url_ +
                            " --social-calls " + calls + " --input '" + dir_.File("input.txt") +
                            "' --trace '" + dir_.File("trace.jsonl") + "' " + extra);
    EXPECT_EQ(last_.code, 0) << last_.err;
    std::vector<json> out;
    std::ifstream in(dir_.File("trace.jsonl"));
    for (std::string line; std::getline(in, line);) {
      json e = json::parse(line, nullptr, false);
      if (e.is_object() && (e["ev"] == "social" || e["ev"] == "social_dialog")) out.push_back(e);
    }
    return out;
  }

  int64_t Rows(const std::string& table) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(dir_.File("social.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, ("SELECT COUNT(*) FROM " + table).c_str(), -1, &s, nullptr);
    int64_t n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
    sqlite3_finalize(s);
    sqlite3_close(db);
    return n;
  }

  tt::TempDir dir_;
  std::unique_ptr<tt_test::ServerProcess> service_;
  std::string url_;
  tt::GameRun last_;
};

// The calls and outcomes in order, as "call ok" / "call error: TEXT".
std::vector<std::string> Outcomes(const std::vector<json>& events) {
  std::vector<std::string> out;
  for (const json& e : events) {
    if (e["ev"] == "social_dialog") {
      out.push_back("dialog " + e["dialog"].get<std::string>());
      continue;
    }
    std::string s = e["call"].get<std::string>();
    if (e["ok"].get<bool>())
      s += " ok";
    else
      s += " error: " + e.value("error", "");
    out.push_back(s);
  }
  return out;
}

// Headless frames wait for the service's answers, so each dialog is up a frame or two
// after its call however quick the frames: the clicks need no margin.
const char* kLogin = "1.0 click-object SN_LoginContinue\n";
const char* kInviteThree =
    "2.0 click-object SN_Friend_1000000000000201\n"
    "2.1 click-object SN_Friend_1000000000000202\n"
    "2.2 click-object SN_Friend_1000000000000230\n"
    "2.3 click-object BU_00001\n"  // the title screen's button: the dialog takes the input
    "2.4 tap\n"
    "2.6 click-object SN_InviteSend\n";

TEST_F(SocialApp, LogInThenInviteThreeFriends) {
  auto ev = Run("login,name,invite", std::string(kLogin) + kInviteThree, "", 180);
  EXPECT_EQ(Outcomes(ev), (std::vector<std::string>{"dialog login", "login ok", "graph ok",
                                                    "dialog invite", "app_request ok"}));
  ASSERT_EQ(ev.size(), 5u);
  EXPECT_EQ(ev[0]["name"], "Robin Tester");
  EXPECT_EQ(json::parse(ev[1]["text"].get<std::string>())["user_id"], "1000000000000001");
  EXPECT_EQ(ev[1]["text"].get<std::string>().find("access_token"), std::string::npos);
  EXPECT_EQ(ev[3]["friends"], 37);  // only friends who do not play are offered
  json sent = json::parse(ev[4]["text"].get<std::string>());
  EXPECT_EQ(sent["to"], (json{"1000000000000201", "1000000000000202", "1000000000000230"}));
  EXPECT_TRUE(sent["request"].is_string());
  EXPECT_EQ(Rows("app_request_to"), 3);
  // The clicks beside the dialog reached no screen.
  EXPECT_EQ(tt::ReadFile(dir_.File("trace.jsonl"))
                .find(R"("ev":"click","frame")"
                      ""
                      R"(,"name":"BU_00001")"),
            std::string::npos);
}

TEST_F(SocialApp, TheLoginIsKeptAcrossRestarts) {
  Run("login", kLogin, "", 90);
  auto ev = Run("init,name,friends,photo", "", "", 30);
  EXPECT_EQ(Outcomes(ev),
            (std::vector<std::string>{"init ok", "graph ok", "graph ok", "graph ok"}));
  ASSERT_EQ(ev.size(), 4u);
  EXPECT_EQ(ev[0]["user_id"], "1000000000000001");
  EXPECT_EQ(json::parse(ev[2]["text"].get<std::string>())["friends"]["data"].size(), 15u);
  EXPECT_TRUE(json::parse(ev[3]["text"].get<std::string>())["post_id"].is_string());
  EXPECT_EQ(Rows("photos"), 1);
  // After a logout a new run starts logged out.
  Run("init,logout", "", "", 10);
  auto after = Run("init,name", "", "", 10);
  EXPECT_EQ(Outcomes(after), (std::vector<std::string>{"init ok", "graph error: not logged in"}));
}

// A kept token that the network no longer knows ends the login at the first refusal.
TEST_F(SocialApp, ARefusedTokenEndsTheKeptLogin) {
  Run("login", kLogin, "", 90);
  tt_test::ServerProcess fresh(dir_.Path(),
                               {"--db", dir_.File("fresh.db"), "--fixtures", kFixtures});
  ASSERT_TRUE(fresh.Started()) << fresh.Log();
  url_ = "http://127.0.0.1:" + std::to_string(fresh.Port()) + "/";
  auto ev = Run("init,name,name", "", "", 10);
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_EQ(ev[0]["user_id"], "1000000000000001");
  EXPECT_EQ(ev[1]["error"], "HTTP status 401: the access token is not valid");
  EXPECT_EQ(ev[2]["error"], "not logged in");
}

TEST_F(SocialApp, CancelledLoginAndInvitation) {
  auto ev = Run("login,name", "1.0 click-object SN_LoginCancel\n", "", 90);
  EXPECT_EQ(Outcomes(ev),
            (std::vector<std::string>{"dialog login", "login ok", "graph error: not logged in"}));
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_EQ(ev[1]["text"], R"({"cancelled":true})");
  auto inv = Run("login,invite",
                 std::string(kLogin) +
                     "2.0 click-object SN_Friend_1000000000000201\n"
                     "2.5 click-object SN_InviteCancel\n",
                 "", 180);
  ASSERT_EQ(inv.size(), 4u);
  EXPECT_EQ(inv[3]["text"], R"({"cancelled":true})");
  EXPECT_EQ(Rows("app_requests"), 0);
}

TEST_F(SocialApp, ServiceDownFailsEveryCallAndTheGameRuns) {
  tt::RefusingPort down;
  url_ = down.BaseUrl();
  auto ev = Run("init,login,name,invite", "", "", 120);
  EXPECT_EQ(ev.size(), 4u);
  ASSERT_GE(ev.size(), 2u);
  EXPECT_TRUE(ev[1]["error"].get<std::string>().starts_with("connection refused")) << ev[1];
  EXPECT_EQ(Outcomes(ev)[2], "graph error: not logged in");
  EXPECT_EQ(Outcomes(ev)[3], "app_request error: not logged in");
}

// A service that never answers: the login fails at the time-out, the loop goes on. The
// headless frame that polls waits the time-out out, so the failure comes in the frame
// after the call, and the run's later frames follow.
TEST_F(SocialApp, AServiceThatHangsTimesOut) {
  tt::LocalHttpServer hang([](const tt::HttpRequestSeen&) {
    return tt::HttpReply{200, "", std::chrono::seconds(30)};
  });
  url_ = hang.BaseUrl();
  auto ev = Run("login", "", "--social-timeout 0.5", 60);
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0]["error"], "timed out after 0.5 s");
  EXPECT_LE(ev[0]["frame"].get<int>(), 3);
  std::ifstream in(dir_.File("trace.jsonl"));
  std::string line, last;
  while (std::getline(in, line)) last = line;
  EXPECT_EQ(json::parse(last, nullptr, false).value("frames", 0), 60) << last;
}

// A window's frames keep real time: they do not wait for an answer, so a login that
// hangs is still out when a short run ends (a waiting frame would have held it 10 s and
// traced the time-out).
TEST_F(SocialApp, AWindowDoesNotWaitForAnswers) {
  tt::LocalHttpServer hang([](const tt::HttpRequestSeen&) {
    return tt::HttpReply{200, "", std::chrono::seconds(30)};
  });
  last_ = tt::RunGame(TT_GAME_BINARY, dir_,
                      "--frames 6 --data-dir '" + dir_.File("data") +
                          "' --server http://127.0.0.1:9/ --social " + hang.BaseUrl() +
                          " --social-calls login --social-timeout 10 --trace '" +
                          dir_.File("trace.jsonl") + "'");
  ASSERT_EQ(last_.code, 0) << last_.err;
  std::string trace = tt::ReadFile(dir_.File("trace.jsonl"));
  EXPECT_NE(trace.find(R"("headless":false)"), std::string::npos);
  EXPECT_NE(trace.find(R"("call":"login","ev":"social_call")"), std::string::npos) << trace;
  EXPECT_EQ(trace.find(R"("ev":"social")"), std::string::npos) << trace;
}

// What the service says and when it says it are apart: a stand-in of the service's login
// that answers at once or after 0.4 s gives every answer in the same frame.
TEST_F(SocialApp, AnswersComeInTheSameFrameHoweverSlowTheService) {
  std::atomic<int> delay_ms{0};  // read on the server's thread
  tt::LocalHttpServer slow([&delay_ms](const tt::HttpRequestSeen& r) {
    std::string body = R"({"name":"Robin Tester"})";
    if (r.method == "POST")
      body = R"({"access_token":"t0k","user_id":"1000000000000001","permissions":[]})";
    return tt::HttpReply{200, body, std::chrono::milliseconds(delay_ms.load()), "application/json"};
  });
  url_ = slow.BaseUrl();
  auto frames = [](const std::vector<json>& ev) {
    std::vector<std::pair<std::string, int>> out;
    for (const json& e : ev)
      out.emplace_back(e["ev"].get<std::string>() + " " + e.value("call", e.value("dialog", "")),
                       e["frame"].get<int>());
    return out;
  };
  auto quick = frames(Run("login,name", kLogin, "", 90));
  delay_ms = 400;
  auto late = frames(Run("login,name", kLogin, "", 90));
  ASSERT_EQ(quick.size(), 3u);  // the dialog, the login, the name
  EXPECT_EQ(late, quick);
}

// A recording keeps the silent SDK: every call fails in the next frame, nothing is sent.
TEST_F(SocialApp, RecordingsUseTheSilentNetwork) {
  auto ev = Run("login", "", "--record '" + dir_.File("run.jsonl") + "'", 30);
  EXPECT_EQ(Outcomes(ev), (std::vector<std::string>{"login error: no social network"}));
}

}  // namespace
