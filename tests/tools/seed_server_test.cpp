// tools/seed-server against a real tumbleton-server on loopback: rank.txt is full and
// friend/show answers the fixture friends with their progress; other hosts are refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "server/http_client.h"
#include "server/server_process.h"
#include "support/game_process.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

// Runs the tool through the shell and returns its exit code, or -1 when it did not exit normally.
// Each call overwrites seed.txt, so the file holds the last run's output, errors included.
int Seed(const tt::TempDir& dir, const std::string& url) {
  std::string cmd = std::string("'") + TT_SOURCE_DIR + "/tools/seed-server' --server " + url +
                    " > '" + dir.File("seed.txt") + "' 2>&1";
  // The result is a wait status, not the exit code itself: an exit code of 1 arrives as 256.
  int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SeedServer, FillsTheRankingAndLinksTheFixtureFriends) {
  tt::TempDir dir;
  // Seeding twice makes more accounts than the default creation burst allows at once.
  tt_test::ServerProcess server(dir.Path(),
                                {"--db", dir.File("server.db"), "--create-rate", "100/1000"});
  ASSERT_TRUE(server.Started()) << server.Log();
  std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/";
  ASSERT_EQ(Seed(dir, url), 0) << tt::ReadFile(dir.File("seed.txt"));
  ASSERT_EQ(Seed(dir, url), 0) << tt::ReadFile(dir.File("seed.txt"));  // again: no doubles
  json rank = json::parse(tt_test::Get(server.Port(), "/rank.txt").body);
  ASSERT_TRUE(rank.is_array());
  EXPECT_EQ(rank.size(), 99u);
  std::ifstream in(std::string(TT_SOURCE_DIR) + "/content/social/accounts.json");
  json fixtures = json::parse(in);
  json ask = json::array();
  std::map<std::string, json> want;
  // An absent "Plays" counts as false but an absent "Friend" as true, so only an explicit false
  // leaves a playing account out.
  for (auto& a : fixtures["Accounts"])
    if (a.value("Plays", false) && a.value("Friend", true) && a["Id"] != fixtures["Player"]) {
      ask.push_back({{"id", a["Id"]}});
      want[a["Id"]] = a;
    }
  // Without this count, an empty selection would let the loop below pass with nothing compared.
  ASSERT_EQ(want.size(), 15u);
  json shown = json::parse(
      tt_test::Get(server.Port(), "/friend/show?j=" + tt_test::Enc(ask.dump())).body)["friend"];
  ASSERT_EQ(shown.size(), want.size());
  for (auto& f : shown) {
    // An id that was not asked for gets a null entry here, and value() on null throws, which fails
    // the test.
    const json& a = want[f["fb"].get<std::string>()];
    EXPECT_EQ(f["socre"], a.value("Score", 0)) << f;
    EXPECT_EQ(f["stage_m"], a.value("StageM", 0)) << f;
    EXPECT_EQ(f["stage_s"], a.value("StageS", 0)) << f;
  }
}

TEST(SeedServer, RefusesAServerBeyondLoopback) {
  tt::TempDir dir;
  EXPECT_NE(Seed(dir, "http://192.0.2.1:8470/"), 0);
  // A failed connection could also give a nonzero exit, so the message shows that the address
  // itself was refused.
  EXPECT_NE(tt::ReadFile(dir.File("seed.txt")).find("only a server on a loopback address"),
            std::string::npos);
}

}  // namespace
