// The whole social path through the real executable, headless: the real tumbleton-social
// (the network, with its fixture accounts and pictures) and the real tumbleton-server
// seeded by tools/seed-server, both on loopback. A player logs in from the title's
// friend call, invites three friends and sees the group count; the name record reaches
// the game server; the friends' progress and pictures arrive; a later run, still logged
// in, shares from the game-over screen (the photo is stored once, the points paid once).
// Screenshots are kept in build-test/social/platform/ for looking at.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/render/image.h"
#include "engine/store/store.h"
#include "http_client.h"
#include "server_process.h"
#include "support/game_process.h"
#include "support/local_http_server.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

constexpr const char* kPrefix = "tumbleton01";
constexpr const char* kPlayer = "1000000000000001";
const std::string kFixtures = std::string(TT_SOURCE_DIR) + "/content/social";

std::string Out(const std::string& name) {
  return std::string(TT_BINARY_DIR) + "/social/platform/" + name;
}

class SocialPlatform : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(Out(""));
    std::filesystem::create_directories(dir_.File("social"));
    std::filesystem::create_directories(dir_.File("game"));
    social_ = std::make_unique<tt_test::ServerProcess>(
        std::filesystem::path(dir_.File("social")),
        std::vector<std::string>{"--db", dir_.File("social/social.db"), "--fixtures", kFixtures},
        std::vector<std::string>{}, TT_SOCIAL_EXE);
    ASSERT_TRUE(social_->Started()) << social_->Log();
    // Sharing pays for any score, so a short run is enough.
    std::ofstream(dir_.File("game/settings.json"))
        << R"({"ads":1,"ads_type":0,"max_heart":4,"num_c":35,"min_a":4,"max_a":6,"sh_p":3,)"
           R"("sh_s":0,"stage":[{"num_s":4,"b_point":20,"p_cont":5}]})";
    game_ = std::make_unique<tt_test::ServerProcess>(
        std::filesystem::path(dir_.File("game")),
        std::vector<std::string>{"--db", dir_.File("game/server.db"), "--check-prefix", kPrefix,
                                 "--settings", dir_.File("game/settings.json")});
    ASSERT_TRUE(game_->Started()) << game_->Log();
    social_url_ = "http://127.0.0.1:" + std::to_string(social_->Port()) + "/";
    game_url_ = "http://127.0.0.1:" + std::to_string(game_->Port()) + "/";
    std::string seed = "python3 '" + std::string(TT_SOURCE_DIR) + "/tools/seed-server' --server " +
                       game_url_ + " --check-prefix " + kPrefix + " > '" + dir_.File("seed.txt") +
                       "' 2>&1";
    ASSERT_EQ(std::system(seed.c_str()), 0) << tt::ReadFile(dir_.File("seed.txt"));
  }
  void TearDown() override {
    if (game_) game_->Stop();
    if (social_) social_->Stop();
  }

  // Runs the game on its data folder; the trace events.
  std::vector<json> Run(const std::string& script, int frames,
                        const std::vector<std::pair<std::string, std::string>>& shots) {
    std::ofstream(dir_.File("input.txt")) << script;
    std::remove(dir_.File("trace.jsonl").c_str());
    std::string args = "--headless --seed 1 --frames " + std::to_string(frames) + " --data-dir '" +
                       dir_.File("data") + "' --server " + game_url_ + " --log-server " +
                       logs_.BaseUrl() + " --social " + social_url_ + " --picture-host " +
                       social_url_ + " --input '" + dir_.File("input.txt") + "' --trace '" +
                       dir_.File("trace.jsonl") + "'";
    for (auto& [name, at] : shots) args += " --screenshot '" + Out(name) + "@" + at + "'";
    tt::GameRun r = tt::RunGame(TT_GAME_BINARY, dir_, args);
    EXPECT_EQ(r.code, 0) << r.err;
    std::vector<json> out;
    std::ifstream in(dir_.File("trace.jsonl"));
    for (std::string line; std::getline(in, line);) {
      json e = json::parse(line, nullptr, false);
      if (e.is_object()) out.push_back(std::move(e));
    }
    return out;
  }
  static int Count(const std::vector<json>& ev, const json& want) {
    int n = 0;
    for (auto& e : ev) {
      bool ok = true;
      for (auto& [k, v] : want.items()) ok = ok && e.contains(k) && e[k] == v;
      n += ok ? 1 : 0;
    }
    return n;
  }
  // Finished requests whose URL holds `part`, and how many of them went through.
  static std::pair<int, int> Requests(const std::vector<json>& ev, const std::string& part) {
    int all = 0, ok = 0;
    for (auto& e : ev) {
      if (e["ev"] != "http" || e["url"].get<std::string>().find(part) == std::string::npos)
        continue;
      all++;
      ok += e["outcome"] == "ok" ? 1 : 0;
    }
    return {all, ok};
  }
  int64_t Rows(const std::string& table) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(dir_.File("social/social.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, ("SELECT COUNT(*) FROM " + table).c_str(), -1, &s, nullptr);
    int64_t n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
    sqlite3_finalize(s);
    sqlite3_close(db);
    return n;
  }
  std::string Stored(const std::string& key) {
    eng::Store::Default().Open(dir_.File("data/store.db"));
    std::string v = eng::Store::Default().GetString(key);
    eng::Store::Default().Close();
    return v;
  }
  int Stored_Int(const std::string& key) {
    eng::Store::Default().Open(dir_.File("data/store.db"));
    int v = static_cast<int>(eng::Store::Default().GetInt(key));
    eng::Store::Default().Close();
    return v;
  }

  tt::TempDir dir_;
  tt::LocalHttpServer logs_;
  std::unique_ptr<tt_test::ServerProcess> social_, game_;
  std::string social_url_, game_url_;
};

TEST_F(SocialPlatform, LogInInviteThreeThenShareFromTheGameOverScreen) {
  // The friend call from the title, its invite button, the network's login, three
  // friends picked in the invitation dialog.
  // (Headless frames wait for the services' answers: each dialog is up a frame or two
  // after the click that asks for it, however quick the frames.)
  auto ev =
      Run("1.0 click-object BU_00005\n"
          "1.6 click-object BU_10502\n"
          "2.4 click-object SN_LoginContinue\n"
          "3.6 click-object SN_Friend_1000000000000201\n"
          "3.7 click-object SN_Friend_1000000000000202\n"
          "3.8 click-object SN_Friend_1000000000000230\n"
          "4.0 click-object SN_InviteSend\n"
          "5.5 click-object BU_10501\n",
          480,
          {{"call_login.png", "2.2"},
           {"call_invite.png", "3.9"},
           {"call_group.png", "5.2"},
           {"title_logged_in.png", "7.5"}});
  EXPECT_EQ(Count(ev, {{"ev", "social_dialog"}, {"dialog", "login"}}), 1);
  EXPECT_EQ(Count(ev, {{"ev", "social_dialog"}, {"dialog", "invite"}}), 1);
  EXPECT_EQ(Count(ev, {{"ev", "action"}, {"type", 1}}), 1);  // the group count refreshed
  EXPECT_EQ(Rows("app_request_to"), 3);
  EXPECT_EQ(Stored("clump"), R"(["1000000000000201","1000000000000202","1000000000000230"])");
  EXPECT_EQ(Stored("fb"), kPlayer);
  // The name record: stored by the game server, so the player is someone's friend there.
  EXPECT_EQ(Stored_Int("fb_save"), 1);
  EXPECT_EQ(Requests(ev, "/json/save?j="), (std::pair<int, int>{1, 1}));
  tt_test::Reply shown = tt_test::Get(
      game_->Port(), std::string("/friend/show?j=") +
                         tt_test::Enc(R"([{"id":")" + std::string(kPlayer) + R"("}])"));
  EXPECT_NE(shown.body.find(kPlayer), std::string::npos) << shown.body;
  // The friends' progress, told to the screens, and the player's own picture.
  EXPECT_EQ(Requests(ev, "/friend/show?j=").second, 1);
  EXPECT_EQ(Count(ev, {{"ev", "action"}, {"type", 4}}), 1);
  EXPECT_EQ(Requests(ev, std::string(kPlayer) + "/picture?type=small").second, 1);

  // A later run: still logged in. A run that ends at once, then the share button twice.
  ev =
      Run("1.0 click-object BU_00001\n"
          "4.3 click-object BU_01102\n"
          "24.0 click-object BU_10104\n"
          "24.1 click-object BU_10104\n",
          1700, {{"dead_before_share.png", "23.8"}, {"dead_shared.png", "27.5"}});
  // (The game-over screen comes at 19.5 s in this seeded run.)
  EXPECT_EQ(Count(ev, {{"ev", "social_dialog"}, {"dialog", "login"}}), 0);
  EXPECT_EQ(Rows("photos"), 1);
  EXPECT_EQ(Count(ev, {{"ev", "action"}, {"type", 5}, {"da1", 1}}), 1);
  EXPECT_EQ(Count(ev, {{"ev", "add_point"}, {"points", 3}}), 1);
}

TEST_F(SocialPlatform, TheRankingShowsPicturesAndThePlaceholderDownToPlace99) {
  std::string script = "1.0 click-object BU_00004\n";
  char line[96];
  double t = 4.0;
  for (int i = 0; i < 30; i++, t += 0.25) {
    std::snprintf(line, sizeof line, "%.3f touch 1 began 240 650\n", t);
    script += line;
    for (int j = 1; j <= 5; j++) {
      std::snprintf(line, sizeof line, "%.3f touch 1 moved 240 %d\n", t + 0.016 * j, 650 - 110 * j);
      script += line;
    }
    std::snprintf(line, sizeof line, "%.3f touch 1 ended 240 100\n", t + 0.1);
    script += line;
  }
  auto ev = Run(script, 960, {{"rank_top.png", "3.8"}, {"rank_99.png", "15.5"}});
  // The linked players' pictures from the network; the fillers have none.
  EXPECT_GE(Requests(ev, "/picture?type=small").second, 10);
  eng::Image end = eng::LoadImageFile(Out("rank_99.png"));
  int placeholder = 0;
  for (int y = 0; y < end.height; y++)
    for (int x = 0; x < end.width; x++) placeholder += end.At(x, y) == 0xe8ecf2ffu ? 1 : 0;
  EXPECT_GT(placeholder, 200);  // fillers at the end of the list show "no_image"
}

}  // namespace
