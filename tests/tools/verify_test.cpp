// Verified ranking end to end on loopback: the real game plays a run from an input script
// against the real server, which keeps its play log and its record; tumbleton-verify then
// plays the record again and rank.txt marks the run. Edited and hostile records end
// refused with their reason, within their limits.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/util/text.h"
#include "server/http_client.h"
#include "server/play_log.h"
#include "server/server_process.h"
#include "support/game_process.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;
constexpr const char* kPrefix = "tumbleton01";

std::string Sql(const std::string& db, const std::string& query) {
  std::string cmd = "sqlite3 '" + db + "' \"" + query + "\"";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::string Pack(const std::string& text) {
  uLongf size = compressBound(static_cast<uLong>(text.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size,
            reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()), 9);
  out.resize(size);
  return out;
}

std::string Unpack(const std::string& bytes) {
  std::string out(1 << 24, '\0');
  uLongf size = out.size();
  uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
             reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()));
  out.resize(size);
  return out;
}

class Verify : public testing::Test {
 protected:
  // Each case on a server and a played run of its own.
  void SetUp() override {
    dir_ = new tt::TempDir();
    server_ = new tt_test::ServerProcess(
        dir_->Path(), {"--db", Db(), "--check-prefix", kPrefix, "--record-rate", "100/1000"});
    ASSERT_TRUE(server_->Started()) << server_->Log();
    std::ofstream(dir_->File("run.input"))
        << "0.5 tap\n1.0 click 240 560\n2.0 click 240 400\n4.0 click 240 600\n"
           "5.0 click 240 600\n";
    // Recorded runs keep the silent ad networks, so nothing but the script plays.
    std::string url = "http://127.0.0.1:" + std::to_string(server_->Port()) + "/";
    tt::GameRun run =
        tt::RunGame(TT_GAME_BINARY, *dir_,
                    "--headless --frames 900 --server " + url + " --check-prefix " + kPrefix +
                        " --data-dir game --record run.replay --input run.input");
    ASSERT_EQ(run.code, 0) << run.err;
  }
  void TearDown() override {
    if (server_) server_->Stop();
    delete server_;
    delete dir_;
    server_ = nullptr;
    dir_ = nullptr;
  }
  static std::string Db() { return dir_->File("server.db"); }
  static std::string Worker(const std::string& flags) {
    std::string cmd = std::string("'") + TT_VERIFY_BINARY + "' --db '" + Db() + "' --game '" +
                      TT_GAME_BINARY + "' --max-address 0 --once " + flags + " 2>&1";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
      char buf[4096];
      size_t n;
      while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
      pclose(p);
    }
    std::fputs(out.c_str(), stdout);  // the verdict lines, for the test log
    return out;
  }
  static json Rank() { return json::parse(tt_test::Get(server_->Port(), "/rank.txt").body); }
  // A new account with a play log of these figures; its uid and check value.
  static std::pair<int64_t, std::string> Log(int64_t point, int64_t score, int64_t m, int64_t s) {
    static int n = 0;
    char device[33];
    std::snprintf(device, sizeof device, "%032x", 0xabc000 + n++);
    auto made = tt_test::Get(server_->Port(), std::string("/character/create?device=") + device);
    int64_t uid = json::parse(made.body)["uid"];
    tts::PlayLog log{uid, point, score, m, s, ""};
    log.m = eng::Md5Hex(tts::CheckText(kPrefix, log));
    json doc = {{"type", "log_play"}, {"uid", uid},   {"point", point}, {"score", score},
                {"stage_m", m},       {"stage_s", s}, {"m", log.m}};
    EXPECT_EQ(tt_test::Get(server_->Port(), "/json/save?j=" + tt_test::Enc(doc.dump())).body, "ok");
    return {uid, log.m};
  }
  static int Post(int64_t uid, const std::string& m, const std::string& body) {
    std::string req = "POST /json/record?uid=" + std::to_string(uid) + "&m=" + m +
                      " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                      "Content-Type: application/octet-stream\r\nContent-Length: " +
                      std::to_string(body.size()) + "\r\n\r\n" + body;
    std::string answer = tt_test::RawExchange(server_->Port(), req);
    return answer.size() > 12 ? std::atoi(answer.substr(9, 3).c_str()) : 0;
  }
  static std::string Verdict(int64_t uid) {
    return Sql(
        Db(), "SELECT state || ': ' || reason FROM run_records WHERE uid = " + std::to_string(uid));
  }
  // The record the game sent, uncompressed.
  static std::string Sent() {
    return Unpack(Sql(Db(), "SELECT writefile('" + dir_->File("sent.bin") +
                                "', body) FROM run_records ORDER BY id LIMIT 1")
                          .empty()
                      ? ""
                      : tt::ReadFile(dir_->File("sent.bin")));
  }

  static tt::TempDir* dir_;
  static tt_test::ServerProcess* server_;
};
tt::TempDir* Verify::dir_ = nullptr;
tt_test::ServerProcess* Verify::server_ = nullptr;

TEST_F(Verify, TheGamesRunIsUploadedVerifiedAndMarked) {
  ASSERT_EQ(Sql(Db(), "SELECT COUNT(*) FROM runs"), "1");
  ASSERT_EQ(Sql(Db(),
                "SELECT COUNT(*) FROM run_records r JOIN runs u ON u.uid = r.uid AND "
                "u.digest = r.digest"),
            "1");
  std::string out = Worker("");
  EXPECT_NE(out.find(": verified"), std::string::npos) << out;
  int64_t uid = std::stoll(Sql(Db(), "SELECT uid FROM runs LIMIT 1"));
  EXPECT_EQ(Verdict(uid), "verified: ");
  // The servers take up the new mark within their one-second poll.
  json rank;
  for (int i = 0; i < 40; i++) {
    rank = Rank();
    if (!rank.empty() && rank[0].value("verified", 0) == 1) break;
    usleep(100000);
  }
  ASSERT_FALSE(rank.empty());
  EXPECT_EQ(rank[0].value("verified", 0), 1) << rank;
}

TEST_F(Verify, EditedRecordsAndScoresAreRefusedWithTheirReason) {
  std::string sent = Sent();
  ASSERT_NE(sent.find("\"replay\""), std::string::npos);
  json end;
  std::istringstream lines(sent);
  for (std::string line; std::getline(lines, line);)
    if (line.find("\"end\"") == 0 || line.rfind("{\"end\"", 0) == 0) end = json::parse(line)["end"];
  json log = json::parse(end["log"].get<std::string>());
  // The same record with the score edited in its log.
  auto [edited, m1] =
      Log(log["point"], log["score"].get<int64_t>() + 1, log["stage_m"], log["stage_s"]);
  ASSERT_EQ(Post(edited, m1, Pack(sent)), 200);
  // The same record with one input moved a frame later.
  std::string moved = sent;
  auto at = moved.find("\"ev\"");
  ASSERT_NE(at, std::string::npos);
  auto line_start = moved.rfind('\n', at) + 1;
  auto line_end = moved.find('\n', at) + 1;
  std::string line = moved.substr(line_start, line_end - line_start);
  moved.erase(line_start, line.size());
  moved.insert(line_start, "{\"dt\":0.016666666666666666}\n");
  moved.insert(moved.find('\n', line_start + 1) + 1, line);
  auto [changed, m2] = Log(log["point"], log["score"], log["stage_m"], log["stage_s"]);
  ASSERT_EQ(Post(changed, m2, Pack(moved)), 200);
  // A log with no record stays as it is.
  auto [bare, m3] = Log(0, 1, 0, 0);
  (void)m3;
  std::string out = Worker("");
  EXPECT_EQ(Verdict(edited).rfind("mismatch: score ", 0), 0u) << out;
  EXPECT_EQ(Verdict(changed).rfind("mismatch: final state differs", 0), 0u) << out;
  EXPECT_EQ(Verdict(bare), "");
}

TEST_F(Verify, HostileRecordsEndRefusedWithinTheirLimits) {
  struct Case {
    const char* name;
    std::string body;
    const char* want;
  };
  std::string header = "{\"replay\":1,\"seed\":1}\n";
  std::string bomb = Pack(std::string(200u << 20, '\0'));
  std::vector<Case> cases = {
      {"not compressed", "garbage bytes", "unverifiable: malformed: not a compressed record"},
      {"not a replay", Pack("hello\n"), "unverifiable: malformed: "},
      {"ten hours", Pack(header + "{\"dt\":0.016666666666666666,\"n\":2160000}\n"),
       "unverifiable: over a limit: claims 2160000 frames"},
      {"bomb", bomb, "unverifiable: over a limit: unpacks to more than"},
      {"other content", Pack("{\"replay\":1,\"seed\":1,\"content\":\"0123\"}\n{\"dt\":0.1}\n"),
       "unverifiable: other content"},
  };
  std::vector<int64_t> uids;
  for (auto& c : cases) {
    auto [uid, m] = Log(0, 1, 0, 0);
    ASSERT_EQ(Post(uid, m, c.body), 200) << c.name;
    uids.push_back(uid);
  }
  std::string out = Worker("");
  for (size_t i = 0; i < cases.size(); i++)
    EXPECT_EQ(Verdict(uids[i]).rfind(cases[i].want, 0), 0u)
        << cases[i].name << ": " << Verdict(uids[i]) << "\n"
        << out;
}

// --rank verified ranks verified runs alone; the default ranks all and marks them.
TEST_F(Verify, RankVerifiedRanksOnlyVerifiedRuns) {
  Log(0, 500, 0, 0);  // a better score without a record
  Worker("");
  json all = Rank();
  for (int i = 0; i < 40 && !(all.size() == 2 && all[1].contains("verified")); i++) {
    usleep(100000);
    all = Rank();
  }
  ASSERT_EQ(all.size(), 2u) << all;
  EXPECT_EQ(all[1].value("verified", 0), 1) << all;
  EXPECT_EQ(all[0]["score"], 500);
  EXPECT_FALSE(all[0].contains("verified"));
  tt_test::ServerProcess verified_only(
      dir_->Path(), {"--db", Db(), "--check-prefix", kPrefix, "--rank", "verified"});
  ASSERT_TRUE(verified_only.Started()) << verified_only.Log();
  json only = json::parse(tt_test::Get(verified_only.Port(), "/rank.txt").body);
  ASSERT_EQ(only.size(), 1u) << only;
  EXPECT_EQ(only[0]["score"], all[1]["score"]);
  EXPECT_EQ(only[0]["verified"], 1);
  verified_only.Stop();
}

// The game's own run with too little time or CPU allowed: refused for the limit.
TEST_F(Verify, ARunOverItsTimeLimitsIsRefused) {
  std::string out = Worker("--max-wall 0.05");
  int64_t uid = std::stoll(Sql(Db(), "SELECT uid FROM runs LIMIT 1"));
  EXPECT_EQ(Verdict(uid), "unverifiable: over a limit: wall time") << out;
}

// A worker killed while the game plays a record leaves it claimed; once the lease runs
// out the next worker takes it, and it is verified exactly once.
TEST_F(Verify, AKilledWorkersRecordIsTakenAgainAndVerifiedOnce) {
  std::string cmd = std::string("exec '") + TT_VERIFY_BINARY + "' --db '" + Db() + "' --game '" +
                    TT_GAME_BINARY + "' --max-address 0 > '" + dir_->File("killed.txt") + "' 2>&1";
  pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  for (int i = 0; i < 100 && Sql(Db(), "SELECT attempts FROM run_records") != "1"; i++)
    usleep(20000);
  ASSERT_EQ(Sql(Db(), "SELECT attempts FROM run_records"), "1");
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  EXPECT_EQ(Sql(Db(), "SELECT state FROM run_records"), "pending");
  // Within the lease nobody takes it; after it, one worker does.
  EXPECT_EQ(Worker("--lease 600").find("record "), std::string::npos);
  usleep(1100000);
  std::string out = Worker("--lease 1");
  EXPECT_NE(out.find(": verified"), std::string::npos) << out;
  EXPECT_EQ(Sql(Db(), "SELECT state || ' ' || attempts FROM run_records"), "verified 2");
  EXPECT_EQ(Worker("--lease 0").find("record "), std::string::npos);
}

TEST_F(Verify, TheEndpointRefusesWhatIsNotARecord) {
  auto [uid, m] = Log(0, 1, 0, 0);
  EXPECT_EQ(Post(uid, "nothex", "x"), 400);
  EXPECT_EQ(Post(uid, m, ""), 400);
  EXPECT_EQ(Post(uid, m, std::string(2u << 20, 'x')), 413);
  EXPECT_EQ(tt_test::Get(server_->Port(), "/json/record?uid=1&m=" + m).status, 405);
}

}  // namespace
