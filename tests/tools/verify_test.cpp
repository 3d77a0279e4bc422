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
#include <pqxx/pqxx>
#include <set>
#include <sstream>
#include <thread>

#include "engine/util/text.h"
#include "server/http_client.h"
#include "server/play_log.h"
#include "server/server_process.h"
#include "support/game_process.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;
constexpr const char* kPrefix = "tumbleton01";

bool IsPostgres(const std::string& db) {
  return db.rfind("postgresql://", 0) == 0;
}

// Rows of the query as the sqlite3 shell prints them: columns joined by '|', a row a line.
std::string Sql(const std::string& db, const std::string& query) {
  std::string out;
  if (IsPostgres(db)) {
    pqxx::connection c(db);
    pqxx::read_transaction w(c);
    for (const auto& row : w.exec(query)) {
      if (!out.empty()) out += '\n';
      for (int i = 0; i < static_cast<int>(row.size()); i++)
        out += (i ? "|" : "") + std::string(row[i].is_null() ? "" : row[i].c_str());
    }
    return out;
  }
  std::string cmd = "sqlite3 '" + db + "' \"" + query + "\"";
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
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
  void SetUp() override { Begin(""); }
  // On the PostgreSQL database `db`, or else a SQLite file of the case's own.
  void Begin(const std::string& db) {
    dir_ = new tt::TempDir();
    db_ = db.empty() ? dir_->File("server.db") : db;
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
  static const std::string& Db() { return db_; }
  // Runs a worker over what is pending and returns its lines.
  static std::string Worker(const std::string& flags) {
    std::string out;
    if (FILE* p = popen(WorkerCommand(flags).c_str(), "r")) {
      char buf[4096];
      size_t n;
      while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
      pclose(p);
    }
    std::fputs(out.c_str(), stdout);  // the verdict lines, for the test log
    return out;
  }
  static std::string WorkerCommand(const std::string& flags) {
    return std::string("'") + TT_VERIFY_BINARY + "' --db '" + Db() + "' --game '" + TT_GAME_BINARY +
           "' --max-address 0 --once " + flags + " 2>&1";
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
  // The record the game sent (the first, or with "id DESC" the latest), uncompressed.
  static std::string Sent(const std::string& order = "id") {
    if (IsPostgres(Db())) {
      pqxx::connection c(Db());
      pqxx::read_transaction w(c);
      auto rows = w.exec("SELECT body FROM run_records ORDER BY " + order + " LIMIT 1");
      return rows.empty() ? "" : Unpack(pqxx::binarystring(rows[0][0]).str());
    }
    return Unpack(Sql(Db(), "SELECT writefile('" + dir_->File("sent.bin") +
                                "', body) FROM run_records ORDER BY " + order + " LIMIT 1")
                          .empty()
                      ? ""
                      : tt::ReadFile(dir_->File("sent.bin")));
  }
  // The play log at the end of a record.
  static json EndLog(const std::string& record) {
    json end;
    std::istringstream lines(record);
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("{\"end\"", 0) == 0) end = json::parse(line)["end"];
    return end.is_object() ? json::parse(end["log"].get<std::string>()) : json();
  }
  // The same record sent again for `n` new accounts with its figures; their uids.
  static std::vector<int64_t> Copies(const std::string& record, int n) {
    json log = EndLog(record);
    std::vector<int64_t> uids;
    for (int i = 0; i < n; i++) {
      auto [uid, m] = Log(log["point"], log["score"], log["stage_m"], log["stage_s"]);
      EXPECT_EQ(Post(uid, m, Pack(record)), 200);
      uids.push_back(uid);
    }
    return uids;
  }
  // A worker killed while the game plays a record leaves it claimed; once the lease runs
  // out the next worker takes it, and it is verified exactly once.
  static void KilledWorkersRecordIsTakenAgain() {
    std::string cmd = "exec " + WorkerCommand("").substr(0, WorkerCommand("").find(" --once")) +
                      " > '" + dir_->File("killed.txt") + "' 2>&1";
    pid_t pid = fork();
    if (pid == 0) {
      execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 200 && Sql(Db(), "SELECT attempts FROM run_records") != "1"; i++)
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
  // /metrics once it shows `want`: a scrape asks the server for a new count, which its
  // poll thread makes within a second.
  static std::string MetricsWith(const std::string& want) {
    std::string text;
    for (int i = 0; i < 50; i++) {
      text = tt_test::Get(server_->Port(), "/metrics").body;
      if (text.find(want) != std::string::npos) break;
      usleep(100000);
    }
    return text;
  }

  static inline std::string db_;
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

TEST_F(Verify, AKilledWorkersRecordIsTakenAgainAndVerifiedOnce) {
  KilledWorkersRecordIsTakenAgain();
}

TEST_F(Verify, TheEndpointRefusesWhatIsNotARecord) {
  auto [uid, m] = Log(0, 1, 0, 0);
  EXPECT_EQ(Post(uid, "nothex", "x"), 400);
  EXPECT_EQ(Post(uid, m, ""), 400);
  EXPECT_EQ(Post(uid, m, std::string(2u << 20, 'x')), 413);
  EXPECT_EQ(tt_test::Get(server_->Port(), "/json/record?uid=1&m=" + m).status, 405);
}

// Another split of the same digits: point and score (and main stage and section) are
// joined without a separator in the check value, so the server cannot tell them apart;
// the record can. Found among the run's own figures.
TEST_F(Verify, AnotherSplitOfTheSameCheckValueIsRefused) {
  // A longer run of its own (taps until the pig has fallen three times), which ends with
  // figures of more than one digit.
  std::string script = "0.5 tap\n1.0 click 240 560\n2.0 click 240 400\n";
  for (int i = 0; i < 100; i++) script += std::to_string(2.5 + 0.35 * i) + " tap\n";
  std::ofstream(dir_->File("long.input")) << script;
  std::string url = "http://127.0.0.1:" + std::to_string(server_->Port()) + "/";
  tt::GameRun run = tt::RunGame(TT_GAME_BINARY, *dir_,
                                "--headless --frames 2400 --server " + url + " --check-prefix " +
                                    kPrefix + " --data-dir long --input long.input");
  ASSERT_EQ(run.code, 0) << run.err;
  ASSERT_EQ(Sql(Db(), "SELECT COUNT(*) FROM run_records"), "2") << run.err;
  std::string record = Sent("id DESC");
  json log = EndLog(record);
  ASSERT_TRUE(log.is_object());
  int64_t genuine_uid = log["uid"];
  auto [uid, unused] = Log(0, 1, 0, 0);
  (void)unused;
  tts::PlayLog genuine{uid, log["point"], log["score"], log["stage_m"], log["stage_s"], ""};
  std::string check = tts::CheckText(kPrefix, genuine);
  // Splits of "<point><score>" other than the genuine one, without leading zeros.
  auto splits = [](int64_t a, int64_t b) {
    std::string digits = std::to_string(a) + std::to_string(b);
    std::vector<std::pair<int64_t, int64_t>> out;
    for (size_t at = 1; at < digits.size(); at++) {
      std::string x = digits.substr(0, at), y = digits.substr(at);
      if ((x.size() > 1 && x[0] == '0') || (y.size() > 1 && y[0] == '0')) continue;
      if (std::stoll(x) != a) out.emplace_back(std::stoll(x), std::stoll(y));
    }
    return out;
  };
  tts::PlayLog forged = genuine;
  auto points = splits(genuine.point, genuine.score);
  auto stages = splits(genuine.stage_m, genuine.stage_s);
  if (!points.empty()) {
    std::tie(forged.point, forged.score) = points.back();  // the larger score
  } else {
    ASSERT_FALSE(stages.empty()) << "the run's figures have one split only: " << log;
    std::tie(forged.stage_m, forged.stage_s) = stages.front();
  }
  ASSERT_EQ(tts::CheckText(kPrefix, forged), check);
  std::string m = eng::Md5Hex(check);
  json doc = {{"type", "log_play"},
              {"uid", uid},
              {"point", forged.point},
              {"score", forged.score},
              {"stage_m", forged.stage_m},
              {"stage_s", forged.stage_s},
              {"m", m}};
  // The old check takes it ...
  ASSERT_EQ(tt_test::Get(server_->Port(), "/json/save?j=" + tt_test::Enc(doc.dump())).body, "ok");
  ASSERT_EQ(Post(uid, m, Pack(record)), 200);
  std::string out = Worker("");
  // ... the record does not.
  std::string want = forged.point != genuine.point
                         ? "mismatch: point " + std::to_string(forged.point) + " sent, " +
                               std::to_string(genuine.point) + " played"
                         : "mismatch: stage_m " + std::to_string(forged.stage_m) + " sent, " +
                               std::to_string(genuine.stage_m) + " played";
  EXPECT_EQ(Verdict(uid), want) << out;
  EXPECT_EQ(Verdict(genuine_uid), "verified: ") << out;
}

// The verifiers' figures on the server's /metrics: counts by verdict, the queue, and
// the time each verification took.
TEST_F(Verify, MetricsCountVerdictsQueueAndTime) {
  std::string before = MetricsWith("tumbleton_record_queue_length 1\n");
  EXPECT_NE(before.find("tumbleton_record_queue_length 1\n"), std::string::npos) << before;
  EXPECT_NE(before.find("tumbleton_record_verification_seconds_count 0\n"), std::string::npos)
      << before;
  auto [uid, m] = Log(0, 1, 0, 0);
  ASSERT_EQ(Post(uid, m, "garbage bytes"), 200);
  std::string out = Worker("");
  std::string after = MetricsWith("tumbleton_record_queue_length 0\n");
  for (const char* want : {"tumbleton_record_verdicts_total{verdict=\"verified\"} 1\n",
                           "tumbleton_record_verdicts_total{verdict=\"mismatch\"} 0\n",
                           "tumbleton_record_verdicts_total{verdict=\"unverifiable\"} 1\n",
                           "tumbleton_record_queue_length 0\n",
                           "tumbleton_record_verification_seconds_bucket{le=\"+Inf\"} 2\n",
                           "tumbleton_record_verification_seconds_count 2\n"})
    EXPECT_NE(after.find(want), std::string::npos) << want << "\n" << after << out;
  // The time spent is the verdicts' own, as the worker measured it.
  const std::string sum_name = "tumbleton_record_verification_seconds_sum ";
  auto at = after.find(sum_name);
  ASSERT_NE(at, std::string::npos);
  double sum = std::atof(after.c_str() + at + sum_name.size());
  double stored = std::atof(Sql(Db(), "SELECT SUM(seconds) FROM run_records").c_str());
  EXPECT_GT(sum, 0);
  EXPECT_NEAR(sum, stored, 1e-3);
}

// The verifying child over its CPU time or its resident memory: refused for that limit,
// and the same worker goes on to verify the next record. The limits are set from what
// the genuine run took, so they hold on any build.
TEST_F(Verify, AChildOverItsCpuOrMemoryLimitIsRefusedAndTheWorkerGoesOn) {
  std::string sent = Sent();
  std::string first = Worker("");
  ASSERT_NE(first.find(": verified"), std::string::npos) << first;
  double cpu = std::atof(first.c_str() + first.find("cpu ") + 4);
  long peak = std::atol(first.c_str() + first.find("peak ") + 5);
  ASSERT_GT(peak, 0) << first;
  // A run many times longer: the same record with an idle stretch of almost three hours
  // before its end (idle frames are cheap: fewer would finish inside the limit on a fast
  // build).
  std::string longer = sent;
  longer.insert(longer.find("{\"end\""), "{\"dt\":0.016666666666666666,\"n\":600000}\n");
  // A record whose header carries 48 MB of padding: reading it costs that much and more.
  std::string padded = sent;
  padded.insert(padded.find('{') + 1, "\"pad\":\"" + std::string(48u << 20, 'x') + "\",");
  struct Case {
    const char* name;
    std::string record;
    std::string flags;
    const char* want;
  };
  std::vector<Case> cases = {
      {"cpu", longer,
       "--max-cpu " + std::to_string(static_cast<int>(cpu) + 2) +
           " --max-wall 600 --max-frames 1000000",
       "unverifiable: over a limit: CPU time"},
      {"memory", padded, "--max-memory " + std::to_string(peak + 40),
       "unverifiable: over a limit: memory"},
  };
  for (const auto& c : cases) {
    auto over = Copies(c.record, 1);
    auto fine = Copies(sent, 1);
    std::string out = Worker(c.flags);
    EXPECT_EQ(Verdict(over[0]).rfind(c.want, 0), 0u) << c.name << ": " << Verdict(over[0]) << out;
    EXPECT_EQ(Verdict(fine[0]), "verified: ") << c.name << "\n" << out;
  }
}

// A played run (no --record: the ad stand-ins are up) that dies, watches an advert to
// continue and dies again: the SDK's answer rides in the record as an outside input
// event, the replay shows the same advert, and both of its play logs verify.
TEST_F(Verify, ARunContinuedByAWatchedAdIsVerified) {
  std::string script = "0.5 tap\n1.0 click 240 560\n2.0 click 240 400\n";
  for (double t = 2.5; t < 24.2; t += 0.35) script += std::to_string(t) + " tap\n";
  script += "26.0 click-object BU_10101\n";  // continue after an advert
  for (double t = 33.0; t < 70; t += 0.35) script += std::to_string(t) + " tap\n";
  std::ofstream(dir_->File("ads.input")) << script;
  std::string url = "http://127.0.0.1:" + std::to_string(server_->Port()) + "/";
  tt::GameRun run =
      tt::RunGame(TT_GAME_BINARY, *dir_,
                  "--headless --frames 4800 --server " + url + " --check-prefix " + kPrefix +
                      " --data-dir ads --input ads.input --trace ads.trace");
  ASSERT_EQ(run.code, 0) << run.err;
  std::string trace = tt::ReadFile(dir_->File("ads.trace"));
  ASSERT_NE(trace.find("\"ads_reward\""), std::string::npos) << "no advert was watched";
  std::string record = Sent("id DESC");
  EXPECT_NE(record.find("\"t\":\"outside\""), std::string::npos);
  EXPECT_NE(record.find("\"ads\":{"), std::string::npos);
  int64_t uid = EndLog(record)["uid"];
  std::string out = Worker("");
  std::string verdicts = Sql(
      Db(), "SELECT state FROM run_records WHERE uid = " + std::to_string(uid) + " ORDER BY id");
  EXPECT_EQ(verdicts, "verified\nverified") << out;
}

// Several workers on one PostgreSQL database: each takes records the others do not.
class VerifyShared : public Verify {
 protected:
  void SetUp() override {
    std::string pg = TT_PG_DIR;
    if (std::ifstream(pg + "/error")) FAIL() << "PostgreSQL cluster: " << ReadText(pg + "/error");
    if (std::ifstream(pg + "/skip"))
      GTEST_SKIP() << "PostgreSQL skipped: " << ReadText(pg + "/skip");
    if (!std::ifstream(pg + "/url"))
      GTEST_SKIP() << "PostgreSQL skipped: no throwaway cluster running; run through ctest, "
                      "whose fixture server_pg_start starts one";
    admin_ = ReadText(pg + "/url");
    name_ = "tt_verify_" + std::to_string(getpid());
    for (int attempt = 0;; ++attempt) {
      try {
        pqxx::connection c(admin_);
        pqxx::nontransaction w(c);
        w.exec("CREATE DATABASE " + w.quote_name(name_) + " TEMPLATE template0 ENCODING 'UTF8'");
        break;
      } catch (const std::exception& e) {
        ASSERT_LT(attempt, 20) << e.what();
        usleep(100000);
      }
    }
    Begin(admin_.substr(0, admin_.rfind('/') + 1) + name_);
  }
  void TearDown() override {
    Verify::TearDown();
    if (name_.empty()) return;
    try {
      pqxx::connection c(admin_);
      pqxx::nontransaction w(c);
      w.exec("DROP DATABASE IF EXISTS " + w.quote_name(name_) + " WITH (FORCE)");
    } catch (const std::exception&) {
    }
  }
  std::string admin_, name_;
};

TEST_F(VerifyShared, TwoWorkersShareTheQueueTakingNoRecordTwice) {
  constexpr int kRecords = 10;
  auto uids = Copies(Sent(), kRecords - 1);
  ASSERT_EQ(Sql(Db(), "SELECT COUNT(*) FROM run_records"), std::to_string(kRecords));
  // Two real worker processes at once, each until the queue is empty.
  std::string lines[2];
  std::thread other([&] { lines[1] = Worker(""); });
  lines[0] = Worker("");
  other.join();
  std::set<std::string> taken[2];
  for (int w = 0; w < 2; w++) {
    std::istringstream in(lines[w]);
    for (std::string line; std::getline(in, line);)
      if (line.rfind("record ", 0) == 0) {
        EXPECT_NE(line.find(": verified"), std::string::npos) << line;
        taken[w].insert(line.substr(7, line.find(' ', 7) - 7));
      }
  }
  EXPECT_FALSE(taken[0].empty()) << lines[1];
  EXPECT_FALSE(taken[1].empty()) << lines[0];
  std::set<std::string> all = taken[0];
  for (const auto& id : taken[1]) EXPECT_TRUE(all.insert(id).second) << "record " << id << " twice";
  EXPECT_EQ(all.size(), static_cast<size_t>(kRecords));
  EXPECT_EQ(Sql(Db(),
                "SELECT state || ' ' || attempts || ' ' || COUNT(*) FROM run_records "
                "GROUP BY state, attempts"),
            "verified 1 " + std::to_string(kRecords));
  std::printf("worker shares: %zu and %zu of %d\n", taken[0].size(), taken[1].size(), kRecords);
  // The servers on the database take up the marks.
  json rank;
  for (int i = 0; i < 40; i++) {
    rank = Rank();
    if (!rank.empty() && rank[0].value("verified", 0) == 1) break;
    usleep(100000);
  }
  ASSERT_FALSE(rank.empty());
  EXPECT_EQ(rank[0].value("verified", 0), 1) << rank;
}

TEST_F(VerifyShared, AKilledWorkersRecordIsTakenAgainAndVerifiedOnce) {
  KilledWorkersRecordIsTakenAgain();
}

TEST_F(VerifyShared, EditedScoreIsRefusedAndMetricsCountIt) {
  std::string sent = Sent();
  json log = EndLog(sent);
  auto [edited, m] =
      Log(log["point"], log["score"].get<int64_t>() + 1, log["stage_m"], log["stage_s"]);
  ASSERT_EQ(Post(edited, m, Pack(sent)), 200);
  std::string out = Worker("");
  EXPECT_EQ(Verdict(edited).rfind("mismatch: score ", 0), 0u) << out;
  std::string text = MetricsWith("tumbleton_record_verdicts_total{verdict=\"mismatch\"} 1\n");
  EXPECT_NE(text.find("tumbleton_record_queue_length 0\n"), std::string::npos) << text;
  EXPECT_NE(text.find("tumbleton_record_verdicts_total{verdict=\"mismatch\"} 1\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("tumbleton_record_verdicts_total{verdict=\"verified\"} 1\n"),
            std::string::npos)
      << text;
}

}  // namespace
