// tumbleton-server through real HTTP on loopback, against SQLite and PostgreSQL.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <pqxx/pqxx>
#include <sstream>
#include <thread>

#include "server/db.h"
#include "server/http_client.h"
#include "server/play_log.h"
#include "server/server_process.h"
#include "src/engine/util/text.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tt_test::Enc;
using tt_test::Get;
using tt_test::Reply;
using tt_test::ServerProcess;

constexpr const char* kPrefix = "TestPrefix1";
constexpr const char* kBuiltIn =
    R"({"ads":1,"ads_type":0,"max_heart":4,"num_c":35,"min_a":4,"max_a":6,"sh_p":3,"sh_s":100,)"
    R"("skin":[0,100,200,300],"stage":[{"num_s":4,"b_point":20,"p_cont":5},)"
    R"({"num_s":5,"b_point":30,"p_cont":10},{"num_s":5,"b_point":40,"p_cont":15},)"
    R"({"num_s":5,"b_point":50,"p_cont":20}]})";

struct TempDir {
  fs::path path;
  TempDir() {
    std::string t = (fs::temp_directory_path() / "tt-server-XXXXXX").string();
    path = mkdtemp(t.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

std::string ReadText(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string s = ss.str();
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

void WriteText(const fs::path& p, const std::string& text) {
  // A new file renamed over the old one: the server never reads half a file.
  fs::path tmp = p.string() + ".new";
  std::ofstream(tmp) << text;
  fs::rename(tmp, p);
}

// Where the data lives and how the test looks at it directly.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual std::string Target() const = 0;
  virtual int64_t QueryInt(const std::string& sql) = 0;
  // The table of each player's best_score, best_run, far_m and far_s.
  virtual std::string Bests() const = 0;
};

class SqliteBackend final : public Backend {
 public:
  explicit SqliteBackend(fs::path file) : file_(std::move(file)) {}
  std::string Target() const override { return file_.string(); }
  std::string Bests() const override { return "players"; }
  int64_t QueryInt(const std::string& sql) override {
    sqlite3* db = nullptr;
    int64_t v = -1;
    if (sqlite3_open_v2(file_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* s = nullptr;
      if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK &&
          sqlite3_step(s) == SQLITE_ROW)
        v = sqlite3_column_int64(s, 0);
      sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return v;
  }

 private:
  fs::path file_;
};

class PostgresBackend final : public Backend {
 public:
  PostgresBackend(std::string admin, std::string name) : admin_(std::move(admin)), name_(name) {
    // Tests run in parallel; template0 takes no connections, so concurrent copies of it
    // do not trip over each other. A few retries cover a cluster that is still busy.
    for (int attempt = 0;; ++attempt) {
      try {
        pqxx::connection c(admin_);
        pqxx::nontransaction w(c);
        w.exec("CREATE DATABASE " + w.quote_name(name_) + " TEMPLATE template0 ENCODING 'UTF8'");
        break;
      } catch (const std::exception& e) {
        if (attempt == 20) throw;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }
    auto slash = admin_.rfind('/');
    url_ = admin_.substr(0, slash + 1) + name_;
  }
  ~PostgresBackend() override {
    try {
      pqxx::connection c(admin_);
      pqxx::nontransaction w(c);
      w.exec("DROP DATABASE IF EXISTS " + w.quote_name(name_) + " WITH (FORCE)");
    } catch (const std::exception&) {
    }
  }
  std::string Target() const override { return url_; }
  const std::string& Name() const { return name_; }
  // Runs a statement as the cluster's superuser, outside the test database.
  void Admin(const std::string& sql) {
    pqxx::connection c(admin_);
    pqxx::nontransaction w(c);
    w.exec(sql);
  }
  std::string Bests() const override { return "bests"; }
  int64_t QueryInt(const std::string& sql) override {
    pqxx::connection c(url_);
    pqxx::read_transaction w(c);
    return w.exec(sql).at(0).at(0).as<int64_t>();
  }

 private:
  std::string admin_, name_, url_;
};

std::string DeviceKey(int n) {
  return eng::Md5Hex("device-" + std::to_string(n));
}

std::string PlayDoc(int64_t uid, int64_t point, int64_t score, int64_t m, int64_t s,
                    const std::string& prefix = kPrefix) {
  tts::PlayLog log{uid, point, score, m, s, ""};
  std::string digest = eng::Md5Hex(tts::CheckText(prefix, log));
  // Written as the game writes it: compact, fields in this order.
  return R"({"type":"log_play","uid":)" + std::to_string(uid) + R"(,"point":)" +
         std::to_string(point) + R"(,"score":)" + std::to_string(score) + R"(,"stage_m":)" +
         std::to_string(m) + R"(,"stage_s":)" + std::to_string(s) + R"(,"m":")" + digest + R"("})";
}

std::string FbDoc(int64_t uid, const std::string& fb, const std::string& name) {
  return json{{"type", "save_fb"}, {"uid", uid}, {"fb", fb}, {"fb_name", name}}.dump();
}

class ServerTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "sqlite") {
      backend_ = std::make_unique<SqliteBackend>(dir_.path / "data" / "server.db");
      return;
    }
    fs::path pg = TT_PG_DIR;
    if (fs::exists(pg / "error")) FAIL() << "PostgreSQL cluster: " << ReadText(pg / "error");
    if (fs::exists(pg / "skip")) GTEST_SKIP() << "PostgreSQL skipped: " << ReadText(pg / "skip");
    if (!fs::exists(pg / "url"))
      GTEST_SKIP() << "PostgreSQL skipped: no throwaway cluster running; run through ctest, "
                      "whose fixture server_pg_start starts one";
    std::string name = "tt_" + std::to_string(getpid()) + "_" + std::to_string(++databases_);
    backend_ = std::make_unique<PostgresBackend>(ReadText(pg / "url"), name);
  }

  std::unique_ptr<ServerProcess> Start(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--db",  backend_->Target(), "--check-prefix",
                                     kPrefix, "--threads",        "4"};
    args.insert(args.end(), extra.begin(), extra.end());
    auto server = std::make_unique<ServerProcess>(dir_.path, args);
    EXPECT_TRUE(server->Started()) << server->Log();
    return server;
  }

  static Reply Save(uint16_t port, const std::string& doc) {
    return Get(port, "/json/save?j=" + Enc(doc));
  }

  static int64_t NewPlayer(uint16_t port, int n) {
    Reply r = Get(port, "/character/create?device=" + DeviceKey(n) +
                            "&sn=4.351234E%2B08&ver=0.7.3&platform=3");
    EXPECT_EQ(r.status, 200) << r.body;
    auto doc = json::parse(r.body, nullptr, false);
    return doc.is_object() && doc.contains("uid") ? doc["uid"].get<int64_t>() : 0;
  }

  static json Rank(uint16_t port) {
    Reply r = Get(port, "/rank.txt");
    EXPECT_EQ(r.status, 200);
    return json::parse(r.body, nullptr, false);
  }

  TempDir dir_;
  std::unique_ptr<Backend> backend_;
  static inline int databases_ = 0;
};

TEST_P(ServerTest, AccountCreationIsIdempotentAndChecksTheKey) {
  auto server = Start();
  uint16_t port = server->Port();
  int64_t a = NewPlayer(port, 1);
  EXPECT_GT(a, 0);
  EXPECT_EQ(NewPlayer(port, 1), a);
  int64_t b = NewPlayer(port, 2);
  EXPECT_GT(b, 0);
  EXPECT_NE(b, a);

  const char* bad_keys[] = {
      "",                                    // missing
      "0123456789ABCDEF0123456789abcdef",    // upper case
      "0123456789abcdef0123456789abcde",     // 31 digits
      "0123456789abcdef0123456789abcdef0",   // 33 digits
      "0123456789abcdef0123456789abcdeg",    // not hexadecimal
      "0123456789abcdef0123456789abcde%27",  // quote, decoded
  };
  for (const char* key : bad_keys) {
    EXPECT_EQ(Get(port, std::string("/character/create?device=") + key + "&ver=0.7.3").status, 400)
        << key;
  }
  EXPECT_EQ(Get(port, "/character/create?ver=0.7.3").status, 400);
  // Odd informational fields do not matter.
  EXPECT_EQ(Get(port, "/character/create?device=" + DeviceKey(5) + "&ver=" + std::string(300, 'v') +
                          "&platform=99999999999999&sn=x")
                .status,
            200);

  // 50 concurrent first requests for one new key: one account, one uid for all.
  std::vector<int64_t> uids(50, -1);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < uids.size(); ++i)
    threads.emplace_back([&, i] { uids[i] = NewPlayer(port, 77); });
  for (auto& t : threads) t.join();
  for (int64_t uid : uids) EXPECT_EQ(uid, uids[0]);
  EXPECT_GT(uids[0], 0);
  EXPECT_EQ(
      backend_->QueryInt("SELECT COUNT(*) FROM players WHERE device_key = '" + DeviceKey(77) + "'"),
      1);
  EXPECT_EQ(server->Stop(), 0) << server->Log();
}

TEST_P(ServerTest, PlayLogsAreCheckedAndCountedOnce) {
  auto server = Start();
  uint16_t port = server->Port();
  int64_t uid = NewPlayer(port, 1);

  EXPECT_EQ(Save(port, PlayDoc(uid, 30, 152, 1, 3)).body, "ok");
  // A retry after a lost answer: accepted, stored once.
  EXPECT_EQ(Save(port, PlayDoc(uid, 30, 152, 1, 3)).body, "ok");
  EXPECT_EQ(backend_->QueryInt("SELECT COUNT(*) FROM runs"), 1);

  struct Case {
    const char* what;
    std::string doc;
    std::string answer;
  } cases[] = {
      {"wrong prefix", PlayDoc(uid, 30, 999, 1, 3, "OtherPrefix"), "rejected: bad check value"},
      {"score changed after signing",
       [&] {
         std::string d = PlayDoc(uid, 30, 152, 1, 3);
         return d.replace(d.find("152"), 3, "999");
       }(),
       "rejected: bad check value"},
      {"unknown uid", PlayDoc(uid + 1000, 30, 152, 1, 3), "rejected: unknown uid"},
      {"uid 0", PlayDoc(0, 30, 152, 1, 3), "rejected: bad uid"},
      {"not JSON", "{\"type\":\"log_play\",", "rejected: malformed JSON"},
      {"array", "[1,2]", "rejected: not a JSON object"},
      {"no type", R"({"uid":1})", "rejected: missing type"},
      {"other type", R"({"type":"log_buy","uid":1,"point":0,"score":0,"data":"x"})",
       "rejected: unknown type"},
      {"score as text",
       R"({"type":"log_play","uid":1,"point":1,"score":"5","stage_m":0,"stage_s":0,"m":"x"})",
       "rejected: bad fields"},
      {"no check value",
       R"({"type":"log_play","uid":1,"point":1,"score":5,"stage_m":0,"stage_s":0})",
       "rejected: missing check value"},
      {"social link for unknown uid", FbDoc(uid + 1000, "100200", "Ann"), "rejected: unknown uid"},
      {"social link without id", FbDoc(uid, "", "Ann"), "rejected: bad social id"},
  };
  for (const auto& c : cases) {
    Reply r = Save(port, c.doc);
    EXPECT_EQ(r.status, 200) << c.what;
    EXPECT_EQ(r.body, c.answer) << c.what;
  }
  Reply missing = Get(port, "/json/save");
  EXPECT_EQ(missing.status, 200);
  EXPECT_EQ(missing.body, "rejected: missing document");
  EXPECT_EQ(backend_->QueryInt("SELECT COUNT(*) FROM runs"), 1);
  EXPECT_EQ(Save(port, FbDoc(uid, "100200", "Ann")).body, "ok");

  // The same new document twenty times at once (a retry racing its first attempt).
  std::vector<std::string> answers(20);
  std::vector<std::thread> threads;
  for (auto& a : answers)
    threads.emplace_back([&] { a = Save(port, PlayDoc(uid, 31, 200, 1, 4)).body; });
  for (auto& t : threads) t.join();
  for (const auto& a : answers) EXPECT_EQ(a, "ok");
  EXPECT_EQ(backend_->QueryInt("SELECT COUNT(*) FROM runs"), 2);
  EXPECT_EQ(server->Stop(), 0) << server->Log();
  EXPECT_EQ(server->Log().find(kPrefix), std::string::npos) << "the check prefix was logged";
}

TEST_P(ServerTest, RankingKeepsEachPlayersBestRunEarlierFirst) {
  auto server = Start();
  uint16_t port = server->Port();
  int64_t a = NewPlayer(port, 1), b = NewPlayer(port, 2), c = NewPlayer(port, 3);
  EXPECT_EQ(Rank(port), json::array());
  ASSERT_EQ(Save(port, PlayDoc(a, 5, 100, 1, 2)).body, "ok");
  ASSERT_EQ(Save(port, PlayDoc(b, 5, 200, 2, 0)).body, "ok");
  ASSERT_EQ(Save(port, PlayDoc(c, 5, 100, 0, 3)).body, "ok");
  // An equal later run and a lower one keep a's first 100 (and its stage).
  ASSERT_EQ(Save(port, PlayDoc(a, 6, 100, 3, 1)).body, "ok");
  ASSERT_EQ(Save(port, PlayDoc(a, 7, 50, 3, 2)).body, "ok");
  ASSERT_EQ(Save(port, FbDoc(b, "fb-b", "Bea")).body, "ok");
  json expected = json::parse(R"([
    {"score":200,"stage_m":2,"stage_s":0,"fb":"fb-b"},
    {"score":100,"stage_m":1,"stage_s":2,"fb":""},
    {"score":100,"stage_m":0,"stage_s":3,"fb":""}])");
  EXPECT_EQ(Rank(port), expected);
  // c beats its own 100: it moves ahead of a.
  ASSERT_EQ(Save(port, PlayDoc(c, 8, 150, 1, 0)).body, "ok");
  json now = Rank(port);
  ASSERT_EQ(now.size(), 3u);
  EXPECT_EQ(now[1], json::parse(R"({"score":150,"stage_m":1,"stage_s":0,"fb":""})"));
  EXPECT_EQ(now[2]["score"], 100);
  EXPECT_EQ(now[2]["stage_m"], 1);
  EXPECT_EQ(server->Stop(), 0) << server->Log();
}

namespace {

std::string HeaderOf(const std::string& answer, const std::string& name) {
  auto at = answer.find("\r\n" + name + ": ");
  if (at == std::string::npos) return "";
  at += name.size() + 4;
  return answer.substr(at, answer.find("\r\n", at) - at);
}

}  // namespace

// rank.txt carries an ETag; a client that names it gets 304 and no body, until the
// ranking changes. Keep-alive answers come from prepared bytes, the closing ones are
// built; both say the same.
TEST_P(ServerTest, RankingAnswersConditionalRequests) {
  auto server = Start();
  uint16_t port = server->Port();
  const std::string get = "GET /rank.txt HTTP/1.1\r\nHost: x\r\n";
  std::string first = tt_test::RawExchange(port, get + "Connection: close\r\n\r\n");
  std::string tag = HeaderOf(first, "ETag");
  ASSERT_FALSE(tag.empty()) << first;
  EXPECT_EQ(first.substr(first.find("\r\n\r\n") + 4), "[]");
  std::string three = tt_test::RawExchange(port, get + "If-None-Match: " + tag + "\r\n\r\n" + get +
                                                     "\r\n" + get + "If-None-Match: \"other\", " +
                                                     tag + "\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(three.rfind("HTTP/1.1 304 Not Modified\r\n", 0), 0u) << three;
  size_t second = three.find("HTTP/1.1 200 OK\r\n");
  size_t third = three.find("HTTP/1.1 304 Not Modified\r\n", 1);
  ASSERT_NE(second, std::string::npos) << three;
  ASSERT_NE(third, std::string::npos) << three;
  std::string ok = three.substr(second, third - second);
  EXPECT_EQ(HeaderOf(ok, "ETag"), tag);
  EXPECT_EQ(HeaderOf(ok, "Content-Type"), "application/json");
  EXPECT_EQ(HeaderOf(ok, "Content-Length"), "2");
  EXPECT_EQ(ok.substr(ok.find("\r\n\r\n") + 4), "[]");
  EXPECT_EQ(three.find("[]", third), std::string::npos) << "a 304 with a body";

  int64_t uid = NewPlayer(port, 1);
  ASSERT_EQ(Save(port, PlayDoc(uid, 1, 10, 0, 1)).body, "ok");
  std::string after =
      tt_test::RawExchange(port, get + "If-None-Match: " + tag + "\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(after.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << after;
  EXPECT_NE(HeaderOf(after, "ETag"), tag);
  EXPECT_EQ(json::parse(after.substr(after.find("\r\n\r\n") + 4)),
            json::parse(R"([{"score":10,"stage_m":0,"stage_s":1,"fb":""}])"));
  EXPECT_EQ(server->Stop(), 0) << server->Log();
}

TEST_P(ServerTest, RankingIsCutAt99Players) {
  // 121 accounts from one address: over the default burst of creations, which a quick
  // machine would meet before a token comes back.
  auto server = Start({"--create-rate", "2/200"});
  uint16_t port = server->Port();
  for (int n = 1; n <= 120; ++n) {
    int64_t uid = NewPlayer(port, n);
    ASSERT_EQ(Save(port, PlayDoc(uid, 0, n * 10, n % 4, n % 5)).body, "ok");
  }
  json rank = Rank(port);
  ASSERT_EQ(rank.size(), 99u);
  EXPECT_EQ(rank.front()["score"], 1200);
  EXPECT_EQ(rank.back()["score"], 220);
  for (size_t i = 1; i < rank.size(); ++i) EXPECT_GT(rank[i - 1]["score"], rank[i]["score"]);
  // A run below the 99th place leaves the ranking untouched; one above it enters.
  int64_t late = NewPlayer(port, 500);
  ASSERT_EQ(Save(port, PlayDoc(late, 0, 15, 0, 0)).body, "ok");
  EXPECT_EQ(Rank(port), rank);
  ASSERT_EQ(Save(port, PlayDoc(late, 0, 5000, 0, 1)).body, "ok");
  json after = Rank(port);
  ASSERT_EQ(after.size(), 99u);
  EXPECT_EQ(after.front()["score"], 5000);
  EXPECT_EQ(after.back()["score"], 230);
  // A player ranked early on, below the 99th place since, comes back above it.
  ASSERT_EQ(Save(port, PlayDoc(NewPlayer(port, 1), 1, 235, 0, 0)).body, "ok");
  json back = Rank(port);
  ASSERT_EQ(back.size(), 99u);
  EXPECT_EQ(back[97]["score"], 240);
  EXPECT_EQ(back[98]["score"], 235);
  EXPECT_EQ(server->Stop(), 0) << server->Log();
}

TEST_P(ServerTest, FriendProgressForLinkedIds) {
  auto server = Start();
  uint16_t port = server->Port();
  int64_t a = NewPlayer(port, 1), b = NewPlayer(port, 2), a2 = NewPlayer(port, 3);
  ASSERT_EQ(Save(port, PlayDoc(a, 1, 300, 1, 4)).body, "ok");
  ASSERT_EQ(Save(port, PlayDoc(a, 1, 120, 2, 1)).body, "ok");
  ASSERT_EQ(Save(port, FbDoc(a, "fb-a", "Al")).body, "ok");
  ASSERT_EQ(Save(port, FbDoc(b, "fb-b", "Bo")).body, "ok");
  // The same social id from a second installation with a better score.
  ASSERT_EQ(Save(port, PlayDoc(a2, 1, 350, 0, 2)).body, "ok");
  ASSERT_EQ(Save(port, FbDoc(a2, "fb-a", "Al")).body, "ok");

  std::string ids = R"([{"id":"fb-b"},{"id":"nobody"},{"id":"fb-a"},{"id":"fb-a"},{"x":1},7])";
  Reply r = Get(port, "/friend/show?j=" + Enc(ids));
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(json::parse(r.body), json::parse(R"({"friend":[
      {"fb":"fb-b","socre":0,"stage_s":0,"stage_m":0},
      {"fb":"fb-a","socre":350,"stage_s":1,"stage_m":2}]})"));
  EXPECT_EQ(Get(port, "/friend/show?j=" + Enc("[]")).body, R"({"friend":[]})");
  EXPECT_EQ(Get(port, "/friend/show?j=" + Enc(R"([{"id":"nobody"}])")).body, R"({"friend":[]})");
  EXPECT_EQ(Get(port, "/friend/show?j=" + Enc("{nope")).status, 400);
  EXPECT_EQ(Get(port, "/friend/show").status, 400);
  EXPECT_EQ(server->Stop(), 0) << server->Log();
}

TEST_P(ServerTest, ErrorReportsAreStoredTruncatedAndLimited) {
  auto server = Start({"--max-report", "100", "--report-rate", "0.001/4"});
  uint16_t port = server->Port();
  std::string text = "Load map 7,0 error " + std::string(500, 'x');
  EXPECT_EQ(Get(port, "/error?type=2&user_id=0&error=" + Enc(text) + "&ver=0.7.3").body, "ok");
  EXPECT_EQ(
      Get(port, "/error?type=1&user_id=0&error=" + Enc("info \xE2\x82\xAC") + "&ver=0.7.3").body,
      "ok");
  EXPECT_EQ(Get(port, "/error?type=3&user_id=0&error=x&ver=0.7.3").status, 400);
  EXPECT_EQ(backend_->QueryInt("SELECT COUNT(*) FROM reports"), 2);
  EXPECT_EQ(backend_->QueryInt("SELECT MAX(LENGTH(text)) FROM reports WHERE type = 2"), 100);
  // Bytes that are not UTF-8 (and NUL) are stored as "?".
  EXPECT_EQ(Get(port, "/error?type=2&user_id=0&error=a%00b%FFc&ver=0.7.3").body, "ok");
  EXPECT_EQ(backend_->QueryInt("SELECT COUNT(*) FROM reports WHERE text = 'a?b?c'"), 1);
  // The fifth report from this address within the burst is refused.
  EXPECT_EQ(Get(port, "/error?type=2&user_id=0&error=y&ver=0.7.3").status, 200);
  EXPECT_EQ(Get(port, "/error?type=2&user_id=0&error=z&ver=0.7.3").status, 429);
  EXPECT_EQ(server->Stop(), 0) << server->Log();
}

// Accounts, saves and reports that arrive together share commits (one fsync each).
TEST_P(ServerTest, WritesArrivingTogetherShareCommits) {
  auto server = Start({"--create-rate", "1000/1000", "--report-rate", "1000/1000"});
  uint16_t port = server->Port();
  int64_t uid = NewPlayer(port, 1);
  std::vector<std::thread> clients;
  std::atomic<int> ok{0};
  for (int c = 0; c < 48; ++c) {
    clients.emplace_back([&, c] {
      for (int i = 0; i < 5; ++i) {
        std::string answer;
        if (c % 3 == 0) {
          answer =
              Get(port, "/character/create?device=" + DeviceKey(1000 + c * 10 + i) + "&ver=0.7.3")
                  .body;
          answer = answer.find("\"uid\"") != std::string::npos ? "ok" : answer;
        } else if (c % 3 == 1) {
          answer = Save(port, PlayDoc(uid, c * 10 + i, c * 10 + i, 0, 0)).body;
        } else {
          answer =
              Get(port, "/error?type=2&user_id=0&error=e" + std::to_string(i) + "&ver=0.7.3").body;
        }
        if (answer == "ok") ++ok;
      }
    });
  }
  for (auto& t : clients) t.join();
  EXPECT_EQ(ok.load(), 48 * 5);
  std::string metrics = Get(port, "/metrics").body;
  auto counter = [&](const std::string& name) {
    auto at = metrics.find("\n" + name + " ");
    return at == std::string::npos ? -1 : std::stoll(metrics.substr(at + name.size() + 2));
  };
  int64_t commits = counter("tumbleton_db_commits_total");
  int64_t writes = counter("tumbleton_db_committed_writes_total");
  EXPECT_EQ(writes, 48 * 5 + 1) << metrics;
  EXPECT_GT(commits, 0);
  EXPECT_LT(commits, writes) << "every write committed alone";
  EXPECT_EQ(server->Stop(), 0) << server->Log();
}

// Runs that reach the store together share group commits: each player still keeps the
// best score and the furthest stage whatever the order inside a batch, the same document
// twice counts once, and an unknown player is refused without failing the others.
TEST_P(ServerTest, RunsArrivingTogetherKeepEachPlayersBest) {
  auto server = Start();
  uint16_t port = server->Port();
  constexpr int kPlayers = 4, kRuns = 12;
  std::vector<int64_t> uids;
  for (int p = 0; p < kPlayers; ++p) uids.push_back(NewPlayer(port, 300 + p));
  struct Run {
    int64_t uid, point, score, m, s;
  };
  // Per player: scores up and down (all different), stages out of order.
  std::vector<Run> runs;
  for (int p = 0; p < kPlayers; ++p)
    for (int i = 0; i < kRuns; ++i)
      runs.push_back({uids[p], i + 1, (i * 7 + p * 3) % 13 * 10 + p, (i * 5) % 4, (i * 3) % 5});
  std::vector<std::string> docs;
  for (const Run& r : runs) docs.push_back(PlayDoc(r.uid, r.point, r.score, r.m, r.s));
  std::vector<std::string> again = docs;
  docs.insert(docs.end(), again.begin(), again.end());  // each twice
  for (int i = 0; i < 4; ++i) docs.push_back(PlayDoc(999999 + i, 1, 10, 0, 0));
  std::vector<std::string> answers(docs.size());
  std::atomic<bool> go{false};
  std::vector<std::thread> clients;
  for (size_t i = 0; i < docs.size(); ++i) {
    clients.emplace_back([&, i] {
      while (!go) std::this_thread::yield();
      answers[i] = Save(port, docs[i]).body;
    });
  }
  go = true;
  for (auto& t : clients) t.join();
  for (size_t i = 0; i < docs.size(); ++i)
    EXPECT_EQ(answers[i], i < 2 * runs.size() ? "ok" : "rejected: unknown uid") << docs[i];
  EXPECT_EQ(backend_->QueryInt("SELECT COUNT(*) FROM runs"), static_cast<int64_t>(runs.size()));
  json expected = json::array();
  std::vector<Run> best;
  for (int p = 0; p < kPlayers; ++p) {
    Run top{}, far{};
    for (const Run& r : runs) {
      if (r.uid != uids[p]) continue;
      if (r.score > top.score) top = r;
      if (std::pair(r.m, r.s) > std::pair(far.m, far.s)) far = r;
    }
    std::string where = " FROM " + backend_->Bests() + " WHERE uid = " + std::to_string(uids[p]);
    EXPECT_EQ(backend_->QueryInt("SELECT best_score" + where), top.score);
    EXPECT_EQ(backend_->QueryInt("SELECT far_m" + where), far.m);
    EXPECT_EQ(backend_->QueryInt("SELECT far_s" + where), far.s);
    EXPECT_EQ(
        backend_->QueryInt("SELECT r.point FROM runs r JOIN " + backend_->Bests() +
                           " p ON r.id = p.best_run WHERE p.uid = " + std::to_string(uids[p])),
        top.point);
    best.push_back(top);
  }
  std::sort(best.begin(), best.end(), [](const Run& a, const Run& b) { return a.score > b.score; });
  for (const Run& r : best)
    expected.push_back({{"score", r.score}, {"stage_m", r.m}, {"stage_s", r.s}, {"fb", ""}});
  EXPECT_EQ(Rank(port), expected);
  EXPECT_EQ(server->Stop(), 0) << server->Log();
}

// Every write is counted once in each stage of the store, and a save that changed the
// ranking once more while it waited for the rebuild.
TEST_P(ServerTest, SaveStagesAreCounted) {
  auto server = Start();
  uint16_t port = server->Port();
  int64_t uid = NewPlayer(port, 1);
  constexpr int kSaves = 6;
  for (int i = 1; i <= kSaves; ++i) EXPECT_EQ(Save(port, PlayDoc(uid, i, i * 10, 0, 0)).body, "ok");
  EXPECT_EQ(Save(port, PlayDoc(uid, 1, 10, 0, 0)).body, "ok");  // again: no new ranking
  std::string metrics = Get(port, "/metrics").body;
  const struct {
    const char* stage;
    int count;
  } kStages[] = {{"queue", kSaves + 2},
                 {"write", kSaves + 2},
                 {"commit", kSaves + 2},
                 {"answer", kSaves + 2},
                 {"rank", kSaves}};
  for (const auto& s : kStages) {
    std::string line = std::string("tumbleton_store_stage_seconds_count{stage=\"") + s.stage +
                       "\"} " + std::to_string(s.count) + "\n";
    EXPECT_NE(metrics.find(line), std::string::npos) << line << metrics;
  }
  EXPECT_EQ(server->Stop(), 0) << server->Log();
}

TEST_P(ServerTest, RestartKeepsData) {
  auto first = Start();
  int64_t uid = NewPlayer(first->Port(), 9);
  ASSERT_EQ(Save(first->Port(), PlayDoc(uid, 2, 77, 1, 1)).body, "ok");
  ASSERT_EQ(Save(first->Port(), FbDoc(uid, "fb-9", "Nine")).body, "ok");
  json before = Rank(first->Port());
  EXPECT_EQ(first->Stop(), 0) << first->Log();

  auto second = Start();
  EXPECT_EQ(NewPlayer(second->Port(), 9), uid);
  EXPECT_EQ(Rank(second->Port()), before);
  EXPECT_EQ(before, json::parse(R"([{"score":77,"stage_m":1,"stage_s":1,"fb":"fb-9"}])"));
  // The stored document is still known: its replay does not count again.
  EXPECT_EQ(Save(second->Port(), PlayDoc(uid, 2, 77, 1, 1)).body, "ok");
  EXPECT_EQ(backend_->QueryInt("SELECT COUNT(*) FROM runs"), 1);
  EXPECT_EQ(second->Stop(), 0) << second->Log();
}

TEST_P(ServerTest, ShutdownAnswersEveryRequestItStored) {
  auto server = Start();
  uint16_t port = server->Port();
  std::vector<int64_t> uids;
  for (int n = 0; n < 8; ++n) uids.push_back(NewPlayer(port, n));
  std::atomic<int> ok{0}, answered{0};
  std::atomic<bool> broken_answer{false};
  std::vector<std::thread> threads;
  for (size_t t = 0; t < uids.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int i = 1; i < 100000; ++i) {
        Reply r = Save(port, PlayDoc(uids[t], i, i, 0, 0));
        if (r.status == 0) return;  // refused or cut before an answer: not stored
        ++answered;
        if (r.status == 200 && r.body == "ok") {
          ++ok;
        } else if (r.status != 503) {  // 503: turned away while stopping, not stored
          broken_answer = true;
        }
      }
    });
  }
  while (answered < 200) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(server->Stop(), 0) << server->Log();
  for (auto& t : threads) t.join();
  EXPECT_FALSE(broken_answer);
  EXPECT_EQ(backend_->QueryInt("SELECT COUNT(*) FROM runs"), ok.load());
}

// The server killed outright while saves stream in, three times over: every save it
// answered "ok" is in the database afterwards (tools/kill-trial runs the long version).
TEST_P(ServerTest, KillNineLosesNoAcknowledgedSave) {
  constexpr int kClients = 8;
  std::vector<int64_t> uids;
  std::vector<std::vector<int>> acked(kClients);
  std::vector<int> next(kClients, 1);
  for (int round = 0; round < 3; ++round) {
    auto server = Start();
    uint16_t port = server->Port();
    if (uids.empty())
      for (int c = 0; c < kClients; ++c) uids.push_back(NewPlayer(port, 100 + c));
    std::atomic<bool> killed{false};
    std::atomic<int> answered{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
      clients.emplace_back([&, c] {
        while (!killed) {
          int point = next[c]++;
          Reply r = Save(port, PlayDoc(uids[c], point, point, 0, 0));
          if (r.status == 200 && r.body == "ok") {
            acked[c].push_back(point);
            ++answered;
          }
        }
      });
    }
    while (answered < 100 * (round + 1)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    server->Kill();
    killed = true;
    for (auto& t : clients) t.join();
  }
  size_t total = 0;
  for (int c = 0; c < kClients; ++c) {
    std::string in;
    for (int point : acked[c]) in += (in.empty() ? "" : ",") + std::to_string(point);
    total += acked[c].size();
    if (in.empty()) continue;
    EXPECT_EQ(backend_->QueryInt("SELECT COUNT(*) FROM runs WHERE uid = " +
                                 std::to_string(uids[c]) + " AND point IN (" + in + ")"),
              static_cast<int64_t>(acked[c].size()))
        << "client " << c;
  }
  EXPECT_GE(total, 300u);
}

// Several stateless server processes on one database: PostgreSQL only.
class SharedDbTest : public ServerTest {};

TEST_P(SharedDbTest, TwoServersShareOneDatabase) {
  auto one = Start();
  auto two = Start();
  int64_t uid = NewPlayer(one->Port(), 1);
  EXPECT_EQ(NewPlayer(two->Port(), 1), uid);
  ASSERT_EQ(Save(two->Port(), PlayDoc(uid, 0, 42, 0, 1)).body, "ok");
  // The other process learns of the new ranking by its version poll (once a second).
  json rank;
  for (int i = 0; i < 100 && rank.size() != 1; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    rank = Rank(one->Port());
  }
  EXPECT_EQ(rank, json::parse(R"([{"score":42,"stage_m":0,"stage_s":1,"fb":""}])"));
  EXPECT_EQ(one->Stop(), 0);
  EXPECT_EQ(two->Stop(), 0);
}

// A database made by an older server, with players, runs and a link in it, is brought up
// to date when a server opens it: the ranking, the stored runs and the bests carry over.
TEST_P(SharedDbTest, AnOlderDatabaseIsBroughtUpToDate) {
  auto steps = tts::PostgresSchemaSteps();
  ASSERT_GT(steps.size(), 3u);
  struct Old {
    int64_t uid, point, score, m, s;
  };
  const Old old[] = {{1, 0, 40, 0, 1}, {1, 1, 50, 1, 0}, {2, 0, 70, 2, 3}, {3, 0, 60, 1, 1}};
  {
    pqxx::connection c(backend_->Target());
    pqxx::work w(c);
    w.exec(
        "CREATE TABLE schema_migrations (version INTEGER PRIMARY KEY, "
        "applied_at TIMESTAMPTZ NOT NULL DEFAULT now())");
    for (int v = 1; v <= 3; ++v) {
      w.exec(steps[v - 1]);
      w.exec("INSERT INTO schema_migrations (version) VALUES (" + std::to_string(v) + ")");
    }
    for (int uid = 1; uid <= 3; ++uid)
      w.exec("INSERT INTO players (uid, device_key, ver, platform) VALUES (" + std::to_string(uid) +
             ", '" + DeviceKey(uid) + "', '0.7.3', 3)");
    w.exec("SELECT setval('players_uid_seq', 3)");
    for (const Old& o : old) {
      tts::PlayLog log{o.uid, o.point, o.score, o.m, o.s, ""};
      auto id =
          w.exec("INSERT INTO runs (uid, point, score, stage_m, stage_s, digest) VALUES (" +
                 std::to_string(o.uid) + ", " + std::to_string(o.point) + ", " +
                 std::to_string(o.score) + ", " + std::to_string(o.m) + ", " + std::to_string(o.s) +
                 ", '" + eng::Md5Hex(tts::CheckText(kPrefix, log)) + "') RETURNING id")[0][0]
              .as<int64_t>();
      w.exec("UPDATE players SET best_score = " + std::to_string(o.score) +
             ", best_run = " + std::to_string(id) + ", far_m = " + std::to_string(o.m) +
             ", far_s = " + std::to_string(o.s) + " WHERE uid = " + std::to_string(o.uid) +
             " AND (best_run IS NULL OR best_score < " + std::to_string(o.score) + ")");
    }
    w.exec("INSERT INTO social (uid, fb, fb_name) VALUES (2, 'fb-2', 'Two')");
    w.commit();
  }
  auto server = Start();
  EXPECT_EQ(Rank(server->Port()), json::parse(R"([{"score":70,"stage_m":2,"stage_s":3,"fb":"fb-2"},
      {"score":60,"stage_m":1,"stage_s":1,"fb":""},{"score":50,"stage_m":1,"stage_s":0,"fb":""}])"));
  EXPECT_EQ(backend_->QueryInt("SELECT MAX(version) FROM schema_migrations"),
            static_cast<int64_t>(steps.size()));
  // A replay of a run stored before is known; a new best moves its player up; a link
  // still names its player.
  EXPECT_EQ(Save(server->Port(), PlayDoc(1, 0, 40, 0, 1)).body, "ok");
  EXPECT_EQ(backend_->QueryInt("SELECT COUNT(*) FROM runs"), 4);
  EXPECT_EQ(Save(server->Port(), PlayDoc(3, 1, 90, 1, 2)).body, "ok");
  EXPECT_EQ(Save(server->Port(), FbDoc(1, "fb-1", "One")).body, "ok");
  EXPECT_EQ(Rank(server->Port()), json::parse(R"([{"score":90,"stage_m":1,"stage_s":2,"fb":""},
      {"score":70,"stage_m":2,"stage_s":3,"fb":"fb-2"},{"score":50,"stage_m":1,"stage_s":0,"fb":"fb-1"}])"));
  EXPECT_EQ(NewPlayer(server->Port(), 2), 2);
  EXPECT_EQ(server->Stop(), 0) << server->Log();
}

// Saves spread over two processes: within a poll both serve the same ranking, byte for
// byte and under the same ETag.
TEST_P(SharedDbTest, ServersOnOneDatabaseServeOneRanking) {
  auto one = Start();
  auto two = Start();
  uint16_t ports[] = {one->Port(), two->Port()};
  std::vector<std::thread> clients;
  for (int c = 0; c < 6; ++c) {
    clients.emplace_back([&, c] {
      int64_t uid = NewPlayer(ports[c % 2], 10 + c);
      for (int i = 1; i <= 20; ++i)
        EXPECT_EQ(Save(ports[(c + i) % 2], PlayDoc(uid, i, c * 100 + i, 0, 1)).body, "ok");
    });
  }
  for (auto& t : clients) t.join();
  auto tagged = [](uint16_t port) {
    std::string a = tt_test::RawExchange(
        port, "GET /rank.txt HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    return HeaderOf(a, "ETag") + " " + a.substr(a.find("\r\n\r\n") + 4);
  };
  std::string a, b;
  for (int i = 0; i < 40; ++i) {
    a = tagged(ports[0]);
    b = tagged(ports[1]);
    if (a == b) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(a, b);
  EXPECT_EQ(json::parse(a.substr(a.find(' ') + 1)).size(), 6u) << a;
  EXPECT_EQ(one->Stop(), 0);
  EXPECT_EQ(two->Stop(), 0);
}

// A rebuild of the ranking reads its 99 runs by key, not every run. Its plan is made
// when the server starts; on 10,000 players with a run each and a third of them linked
// (fresh statistics), a join of all runs and links looked cheaper, and was kept as the
// runs grew.
TEST_P(SharedDbTest, RankRebuildsReadTheirRunsByKey) {
  Start()->Stop();  // the schema
  const std::string seq_read =
      "SELECT COALESCE(seq_tup_read, 0) FROM pg_stat_user_tables WHERE relname = 'runs'";
  const std::string social_read =
      "SELECT COALESCE(seq_scan, 0) + COALESCE(idx_scan, 0) FROM pg_stat_user_tables "
      "WHERE relname = 'social'";
  int64_t seq_before = 0, social_before = 0;
  {
    pqxx::connection c(backend_->Target());
    pqxx::work w(c);
    w.exec(
        "INSERT INTO players (device_key, ver, platform) SELECT md5('p' || g), '0.7.3', 3 "
        "FROM generate_series(1, 10000) g");
    // Distinct scores, 10006 the best (uid 1040), then 10005 (2080), 10004 (3120), ...
    w.exec(
        "INSERT INTO runs (uid, point, score, stage_m, stage_s, digest) SELECT g, 0, "
        "(g * 7919) % 10007, 0, 0, md5(g::text) FROM generate_series(1, 10000) g");
    w.exec("INSERT INTO bests SELECT uid, score, id, 0, 0 FROM runs");
    w.exec(
        "INSERT INTO leaders SELECT uid, best_score, best_run FROM bests "
        "ORDER BY best_score DESC LIMIT 99");
    w.exec("INSERT INTO social SELECT uid, 'fb-' || uid, 'n' FROM players WHERE uid % 3 = 0");
    w.commit();
    pqxx::nontransaction(c).exec("ANALYZE");
    // This session's own reads counted before the server's.
    pqxx::nontransaction(c).exec("SELECT pg_stat_force_next_flush()");
    pqxx::nontransaction s(c);
    seq_before = s.exec(seq_read).at(0).at(0).as<int64_t>();
    social_before = s.exec(social_read).at(0).at(0).as<int64_t>();
  }
  auto server = Start();
  uint16_t port = server->Port();
  ASSERT_EQ(Save(port, PlayDoc(7, 1, 50000, 1, 2)).body, "ok");
  json rank = Rank(port);
  ASSERT_EQ(rank.size(), 99u);
  EXPECT_EQ(rank.front(), json::parse(R"({"score":50000,"stage_m":1,"stage_s":2,"fb":""})"));
  EXPECT_EQ(rank[1], json::parse(R"({"score":10006,"stage_m":0,"stage_s":0,"fb":""})"));
  EXPECT_EQ(rank[3], json::parse(R"({"score":10004,"stage_m":0,"stage_s":0,"fb":"fb-3120"})"));
  EXPECT_EQ(server->Stop(), 0) << server->Log();
  // The server's connections hand in their counts as they close; only rebuilds read the
  // links.
  for (int i = 0; i < 100 && backend_->QueryInt(social_read) == social_before; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_GT(backend_->QueryInt(social_read), social_before);
  EXPECT_LT(backend_->QueryInt(seq_read) - seq_before, 1000);
}

TEST_P(SharedDbTest, LostDatabaseConnectionsAreFaultsThenRecover) {
  auto server = Start();
  uint16_t port = server->Port();
  auto& pg = static_cast<PostgresBackend&>(*backend_);
  int64_t uid = NewPlayer(port, 1);
  std::string kill_all = "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = " +
                         pqxx::connection(pg.Target()).quote(pg.Name()) +
                         " AND pid <> pg_backend_pid()";
  // Every pooled connection cut: the next request reconnects and succeeds.
  pg.Admin(kill_all);
  EXPECT_EQ(Save(port, PlayDoc(uid, 0, 10, 0, 0)).body, "ok");
  // The database refuses connections: a server fault, never "ok" or "rejected".
  pg.Admin("ALTER DATABASE " + pg.Name() + " ALLOW_CONNECTIONS false");
  pg.Admin(kill_all);
  Reply save = Save(port, PlayDoc(uid, 0, 20, 0, 0));
  EXPECT_EQ(save.status, 500) << save.body;
  EXPECT_EQ(Get(port, "/healthz").status, 503);
  EXPECT_EQ(Get(port, "/character/create?device=" + DeviceKey(2) + "&ver=0.7.3").status, 500);
  pg.Admin("ALTER DATABASE " + pg.Name() + " ALLOW_CONNECTIONS true");
  // The game retries; now it is stored, once.
  EXPECT_EQ(Save(port, PlayDoc(uid, 0, 20, 0, 0)).body, "ok");
  EXPECT_EQ(Get(port, "/healthz").status, 200);
  EXPECT_EQ(backend_->QueryInt("SELECT COUNT(*) FROM runs"), 2);
  EXPECT_EQ(backend_->QueryInt("SELECT COUNT(*) FROM runs WHERE score = 10"), 1);
  Reply metrics = Get(port, "/metrics");
  EXPECT_EQ(metrics.body.find("tumbleton_db_errors_total 0\n"), std::string::npos);
  EXPECT_EQ(server->Stop(), 0) << server->Log();
  EXPECT_NE(server->Log().find("postgresql"), std::string::npos);
}

// The connection whose commits make the batches durable is cut between a batch's write
// and its sync: the batch is written again, stored once, and answered as the first write
// found it (a new best waits for the rebuilt ranking).
TEST_P(SharedDbTest, LostSyncConnectionWritesTheBatchAgain) {
  auto server = Start();
  uint16_t port = server->Port();
  auto& pg = static_cast<PostgresBackend&>(*backend_);
  int64_t uid = NewPlayer(port, 1);
  std::string where =
      " FROM pg_stat_activity WHERE application_name = 'tumbleton-sync' AND "
      "datname = " +
      pqxx::connection(pg.Target()).quote(pg.Name());
  for (int i = 1; i <= 3; ++i) {
    pg.Admin("SELECT pg_terminate_backend(pid)" + where);
    for (int wait = 0; wait < 500 && backend_->QueryInt("SELECT COUNT(*)" + where) > 0; ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(Save(port, PlayDoc(uid, i, i * 10, 0, 0)).body, "ok");
    json rank = Rank(port);
    ASSERT_EQ(rank.size(), 1u);
    EXPECT_EQ(rank[0]["score"], i * 10);
  }
  EXPECT_EQ(backend_->QueryInt("SELECT COUNT(*) FROM runs"), 3);
  EXPECT_EQ(backend_->QueryInt("SELECT best_score FROM " + backend_->Bests() +
                               " WHERE uid = " + std::to_string(uid)),
            30);
  EXPECT_EQ(server->Stop(), 0) << server->Log();
}

INSTANTIATE_TEST_SUITE_P(Db, ServerTest, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });
INSTANTIATE_TEST_SUITE_P(Db, SharedDbTest, ::testing::Values("postgres"),
                         [](const auto& info) { return info.param; });

// Behaviour that does not depend on the database runs against SQLite only.
class ServerBasics : public ::testing::Test {
 protected:
  std::vector<std::string> Args(std::vector<std::string> extra = {}) const {
    std::vector<std::string> args = {"--db", (dir_.path / "server.db").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
  TempDir dir_;
};

TEST_F(ServerBasics, SettingsDocumentBuiltInAndFromAWatchedFile) {
  {
    ServerProcess server(dir_.path, Args());
    ASSERT_TRUE(server.Started()) << server.Log();
    Reply r = Get(server.Port(), "/server.txt");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, kBuiltIn);
    EXPECT_EQ(server.Stop(), 0);
  }
  fs::path file = dir_.path / "settings.json";
  WriteText(file, R"({"ads":0,"num_c":12})");
  ServerProcess server(dir_.path, Args({"--settings", file.string()}));
  ASSERT_TRUE(server.Started()) << server.Log();
  uint16_t port = server.Port();
  EXPECT_EQ(Get(port, "/server.txt").body, R"({"ads":0,"num_c":12})");

  auto served_within = [&](const std::string& want) {
    for (int i = 0; i < 100; ++i) {
      if (Get(port, "/server.txt").body == want) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  };
  WriteText(file, R"({"ads":1,"num_c":20,"stage":[{"num_s":3}]})");
  EXPECT_TRUE(served_within(R"({"ads":1,"num_c":20,"stage":[{"num_s":3}]})"));
  // Not a JSON object: refused, the last good document stays.
  for (const char* bad : {"[1,2,3]", "{\"ads\":", "ads=1"}) {
    WriteText(file, bad);
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_EQ(Get(port, "/server.txt").body, R"({"ads":1,"num_c":20,"stage":[{"num_s":3}]})")
        << bad;
  }
  WriteText(file, R"({"ads":1})");
  EXPECT_TRUE(served_within(R"({"ads":1})"));
  EXPECT_EQ(server.Stop(), 0);
  EXPECT_NE(server.Log().find("is not a JSON object; still serving the last good settings"),
            std::string::npos)
      << server.Log();
}

TEST_F(ServerBasics, StartUpErrorsAreOneClearLine) {
  fs::path not_object = dir_.path / "list.json";
  WriteText(not_object, "[1]");
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string says;
  } cases[] = {
      {{"--bogus"}, 2, "unknown flag '--bogus'"},
      {{"--port", "70000"}, 2, "bad value '70000' for --port"},
      {{"--threads"}, 2, "flag --threads needs a value"},
      {{"--check-prefix", "short"}, 2, "check prefix must be exactly 11 bytes"},
      {{"--settings", (dir_.path / "missing.json").string()}, 2, "cannot read settings file"},
      {{"--settings", not_object.string()}, 2, "is not a JSON object"},
      {{"--db", "postgresql://tt:secret@127.0.0.1:1/none"},
       1,
       "cannot open database postgresql://tt:***@127.0.0.1:1/none"},
      {{"--listen", "not-an-address"}, 1, "bad listen address"},
      // A larger target would let the head limit pass a 64 KiB header value.
      {{"--max-target", "1048576"}, 2, "bad value '1048576' for --max-target"},
      {{"--max-per-address", "0"}, 2, "bad value '0' for --max-per-address"},
  };
  // A database written by a newer server is left alone.
  fs::path newer = dir_.path / "newer.db";
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(newer.c_str(), &db), SQLITE_OK);
    sqlite3_exec(db,
                 "CREATE TABLE schema_migrations (version INTEGER PRIMARY KEY, applied_at TEXT);"
                 "INSERT INTO schema_migrations VALUES (99, 'later')",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  auto r = tt_test::RunServer(dir_.path, {"--db", newer.string()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.output.find("database schema version 99 is newer than this server"),
            std::string::npos)
      << r.output;
  for (const auto& c : cases) {
    auto args = Args();
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = tt_test::RunServer(dir_.path, args);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.says << "\n" << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
    EXPECT_EQ(r.output.find("secret"), std::string::npos) << r.output;
  }
}

TEST_F(ServerBasics, OversizedAndMalformedRequests) {
  ServerProcess server(dir_.path, Args({"--max-target", "1024"}));
  ASSERT_TRUE(server.Started()) << server.Log();
  uint16_t port = server.Port();
  struct Case {
    const char* what;
    std::string request;
    std::string status_line;
  } cases[] = {
      {"query over the limit",
       "GET /json/save?j=" + std::string(2000, 'a') +
           " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
       "HTTP/1.1 400"},
      {"head over the limit",
       "GET /rank.txt HTTP/1.1\r\nHost: x\r\nX-Pad: " + std::string(40000, 'p') + "\r\n\r\n",
       "HTTP/1.1 400"},
      {"not HTTP", "HELLO THERE\r\n\r\n", "HTTP/1.1 400"},
      {"a body on a GET",
       "GET /rank.txt HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello",
       "HTTP/1.1 400"},
      {"POST",
       "POST /json/save HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
       "HTTP/1.1 405"},
      {"unknown path", "GET /admin HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
       "HTTP/1.1 404"},
      {"path under a known one", "GET /rank.txt/x HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
       "HTTP/1.1 404"},
  };
  for (const auto& c : cases) {
    std::string answer = tt_test::RawExchange(port, c.request);
    EXPECT_EQ(answer.substr(0, c.status_line.size()), c.status_line) << c.what << ": " << answer;
  }
  // Still serving after all that.
  EXPECT_EQ(Get(port, "/healthz").status, 200);
  EXPECT_EQ(server.Stop(), 0) << server.Log();
}

// Requests that once ended the process or its memory: each is refused alone, and the
// server keeps serving.
TEST_F(ServerBasics, NoRequestEndsTheServer) {
  ServerProcess server(dir_.path, Args({"--max-target", "32768"}));
  ASSERT_TRUE(server.Started()) << server.Log();
  uint16_t port = server.Port();
  auto chunked_with_trailer = [](size_t value_bytes) {
    return "GET /rank.txt HTTP/1.1\r\nHost: x\r\nConnection: close\r\nTransfer-Encoding: "
           "chunked\r\n\r\n0\r\nX-Late: " +
           std::string(value_bytes, 't') + "\r\n\r\n";
  };
  std::string empty_fields;
  for (int i = 0; i < 1000000; ++i) empty_fields += "A:\r\n";
  struct Case {
    const char* what;
    std::string request;
  } cases[] = {
      {"a trailer field of 65,600 bytes", chunked_with_trailer(65600)},
      {"a trailer field of 1 MiB", chunked_with_trailer(1 << 20)},
      {"a header value of 65,534 bytes",
       "GET /rank.txt HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(65534, 'v') + "\r\n\r\n"},
      {"a million empty header lines",
       "GET /rank.txt HTTP/1.1\r\nHost: x\r\n" + empty_fields + "\r\n"},
  };
  for (const auto& c : cases) {
    std::string answer = tt_test::RawExchange(port, c.request);
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 400") << c.what << ": " << answer.substr(0, 200);
    EXPECT_EQ(Get(port, "/healthz").status, 200) << c.what;
  }
  // A small trailer is allowed, as before.
  EXPECT_EQ(tt_test::RawExchange(port, chunked_with_trailer(100)).substr(0, 12), "HTTP/1.1 200");
  EXPECT_EQ(server.Stop(), 0) << server.Log();
}

namespace {

// A connection from another loopback address, so that the test can be two clients.
std::unique_ptr<boost::asio::ip::tcp::socket> ConnectFrom(boost::asio::io_context& io,
                                                          const char* from, uint16_t port) {
  using boost::asio::ip::make_address;
  using boost::asio::ip::tcp;
  auto s = std::make_unique<tcp::socket>(io);
  s->open(tcp::v4());
  s->bind(tcp::endpoint(make_address(from), 0));
  s->connect(tcp::endpoint(make_address("127.0.0.1"), port));
  return s;
}

std::string ReadAll(boost::asio::ip::tcp::socket& s) {
  timeval tv{10, 0};
  setsockopt(s.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::string out;
  char buf[1024];
  boost::system::error_code ec;
  for (;;) {
    size_t n = s.read_some(boost::asio::buffer(buf), ec);
    if (ec) break;
    out.append(buf, n);
  }
  return out;
}

// The process's CPU time so far, in seconds.
double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream rest(text.substr(text.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i)
    if (i == 14 || i == 15) ticks += std::stod(field);
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace

TEST_F(ServerBasics, OneAddressCannotHoldEveryConnection) {
  ServerProcess server(dir_.path, Args({"--max-per-address", "3", "--max-connections", "5"}));
  ASSERT_TRUE(server.Started()) << server.Log();
  uint16_t port = server.Port();
  boost::asio::io_context io;
  std::vector<std::unique_ptr<boost::asio::ip::tcp::socket>> idle;
  for (int i = 0; i < 3; ++i) idle.push_back(ConnectFrom(io, "127.0.0.2", port));
  auto fourth = ConnectFrom(io, "127.0.0.2", port);
  EXPECT_EQ(ReadAll(*fourth).substr(0, 12), "HTTP/1.1 503");
  // Another client is served; the overall limit still holds beyond it.
  EXPECT_EQ(Get(port, "/healthz").status, 200);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // its connection closes
  idle.push_back(ConnectFrom(io, "127.0.0.3", port));
  idle.push_back(ConnectFrom(io, "127.0.0.3", port));
  Reply busy;
  for (int i = 0; i < 50 && busy.status != 503; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    busy = Get(port, "/healthz");
  }
  EXPECT_EQ(busy.status, 503) << Get(port, "/metrics").body;
  idle.clear();
  Reply ok;
  for (int i = 0; i < 50 && ok.status != 200; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ok = Get(port, "/healthz");
  }
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(server.Stop(), 0);
}

TEST_F(ServerBasics, OutOfDescriptorsBacksOffAndLogsOnceASecond) {
  ServerProcess server(dir_.path, Args(), {"prlimit", "--nofile=48:48"});
  ASSERT_TRUE(server.Started()) << server.Log();
  uint16_t port = server.Port();
  // A request and a client that leaves first: the sanitizer build checks each kind of
  // error object once, and cannot while no descriptor is free.
  EXPECT_EQ(Get(port, "/healthz").status, 200);
  boost::asio::io_context io;
  ConnectFrom(io, "127.0.0.1", port)->close();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::vector<std::unique_ptr<boost::asio::ip::tcp::socket>> held;
  for (int i = 0; i < 60; ++i) held.push_back(ConnectFrom(io, "127.0.0.2", port));
  double cpu_before = CpuSeconds(server.Pid());
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  double cpu = CpuSeconds(server.Pid()) - cpu_before;
  held.clear();
  Reply ok;
  for (int i = 0; i < 100 && ok.status != 200; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ok = Get(port, "/healthz");
  }
  EXPECT_EQ(ok.status, 200) << server.Log();
  EXPECT_EQ(server.Stop(), 0);
  std::string log = server.Log();
  size_t lines = 0;
  for (size_t at = 0; (at = log.find("accept failed", at)) != std::string::npos; ++at) ++lines;
  EXPECT_GE(lines, 1u) << log;
  EXPECT_LE(lines, 4u) << log.substr(0, 2000);
  EXPECT_LT(cpu, 0.5) << "spinning on accept";
}

// Bytes of the connection from 127.0.0.1:`client_port` to the server on `server_port` that
// the server has not read yet, from the kernel's table of TCP sockets; -1 when not listed.
long UnreadByServer(uint16_t server_port, uint16_t client_port) {
  std::ifstream in("/proc/net/tcp");
  std::string line;
  std::getline(in, line);  // the column names
  while (std::getline(in, line)) {
    unsigned local_port = 0, remote_port = 0, state = 0;
    unsigned long tx = 0, rx = 0;
    if (std::sscanf(line.c_str(), " %*u: %*x:%x %*x:%x %x %lx:%lx", &local_port, &remote_port,
                    &state, &tx, &rx) == 5 &&
        local_port == server_port && remote_port == client_port)
      return static_cast<long>(rx);
  }
  return -1;
}

// A request on a connection of its own, sent whole; its answer is read on a thread of its
// own while the test goes on.
class InFlight {
 public:
  InFlight(uint16_t port, const std::string& request) : socket_(io_) {
    socket_.connect({boost::asio::ip::make_address("127.0.0.1"), port});
    timeval tv{30, 0};
    setsockopt(socket_.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    boost::asio::write(socket_, boost::asio::buffer(request));
    // Taken by the server: every byte acknowledged by its end, then read from it.
    uint16_t client_port = socket_.local_endpoint().port();
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      int unacked = -1;
      ioctl(socket_.native_handle(), TIOCOUTQ, &unacked);
      if (unacked == 0 && UnreadByServer(port, client_port) == 0) {
        taken_ = true;
        break;
      }
      if (std::chrono::steady_clock::now() > until) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    reader_ = std::thread([this] {
      raw_ = ReadAll(socket_);
      answered_ = true;
    });
  }
  ~InFlight() {
    if (reader_.joinable()) reader_.join();
  }
  // Whether the server read the whole request.
  bool Taken() const { return taken_; }
  bool Answered() const { return answered_; }
  Reply Answer() {
    if (reader_.joinable()) reader_.join();
    Reply r;
    if (raw_.size() > 12) r.status = std::atoi(raw_.substr(9, 3).c_str());
    if (auto at = raw_.find("\r\n\r\n"); at != std::string::npos) r.body = raw_.substr(at + 4);
    return r;
  }

 private:
  boost::asio::io_context io_;
  boost::asio::ip::tcp::socket socket_;
  bool taken_ = false;
  std::atomic<bool> answered_{false};
  std::string raw_;
  std::thread reader_;
};

std::string Request(const std::string& method, const std::string& target,
                    const std::string& body = "") {
  std::string head =
      method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  if (method == "POST")
    head +=
        "Content-Type: application/octet-stream\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\n";
  return head + "\r\n" + body;
}

// Writes that wait on the database (here: another connection holds the write lock) wait
// on the store's threads; the one I/O thread keeps answering everything else while they
// wait, and each is stored and answered once the lock goes.
TEST_F(ServerBasics, DatabaseWorkWaitsOffTheIoThreads) {
  fs::path file = dir_.path / "server.db";
  ServerProcess server(dir_.path, Args({"--threads", "1"}));
  ASSERT_TRUE(server.Started()) << server.Log();
  uint16_t port = server.Port();
  SqliteBackend stored_in(file);
  struct Case {
    const char* what;
    std::string request;
    std::string answer;
    std::string stored;  // counts 1 once it is stored
  } cases[] = {
      {"account creation",
       Request("GET", "/character/create?device=" + DeviceKey(3) + "&ver=0.7.3&platform=3"),
       "{\"uid\":1}", "SELECT COUNT(*) FROM players WHERE device_key = '" + DeviceKey(3) + "'"},
      {"error report", Request("GET", "/error?type=2&user_id=0&error=x&ver=0.7.3"), "ok",
       "SELECT COUNT(*) FROM reports WHERE text = 'x'"},
      {"run record upload",
       Request("POST", "/json/record?uid=1&m=" + eng::Md5Hex("a run"), "the record"), "ok",
       "SELECT COUNT(*) FROM run_records WHERE uid = 1 AND CAST(body AS TEXT) = 'the record'"},
  };
  for (const auto& c : cases) {
    sqlite3* blocker = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &blocker), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(blocker, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    InFlight slow(port, c.request);
    ASSERT_TRUE(slow.Taken()) << c.what << " was never read";
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Get(port, "/rank.txt").status, 200) << c.what;
    EXPECT_EQ(Get(port, "/server.txt").status, 200) << c.what;
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::milliseconds(1500)) << c.what << " held up the I/O thread";
    // The lock is still held: the write cannot have been answered before these.
    EXPECT_FALSE(slow.Answered()) << c.what << " was answered before the reads after it";
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(stored_in.QueryInt(c.stored), 0) << c.what;
    sqlite3_exec(blocker, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(blocker);
    Reply answer = slow.Answer();
    EXPECT_EQ(answer.status, 200) << c.what;
    EXPECT_EQ(answer.body, c.answer) << c.what;
    EXPECT_EQ(stored_in.QueryInt(c.stored), 1) << c.what;
  }
  EXPECT_EQ(server.Stop(), 0) << server.Log();
}

// An upload still waiting on the database when the server is told to stop is stored before
// the store closes, and answered while its connection lasts: within the drain time, or
// cut at a drain time-out that passed while it waited.
TEST_F(ServerBasics, UploadWaitingAtStopIsStored) {
  fs::path file = dir_.path / "server.db";
  SqliteBackend stored_in(file);
  struct Case {
    const char* what;
    const char* drain_timeout;
    bool answered;
  } cases[] = {
      {"within the drain time", "30", true},
      {"past the drain time-out", "0.2", false},
  };
  int uid = 0;
  for (const auto& c : cases) {
    ++uid;
    ServerProcess server(dir_.path, Args({"--threads", "1", "--drain-timeout", c.drain_timeout}));
    ASSERT_TRUE(server.Started()) << server.Log();
    sqlite3* blocker = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &blocker), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(blocker, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    InFlight upload(
        server.Port(),
        Request("POST", "/json/record?uid=" + std::to_string(uid) + "&m=" + eng::Md5Hex("a run"),
                "the record"));
    ASSERT_TRUE(upload.Taken()) << c.what;
    kill(server.Pid(), SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    sqlite3_exec(blocker, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(blocker);
    EXPECT_EQ(server.Stop(), 0) << c.what << "\n" << server.Log();
    Reply answer = upload.Answer();
    if (c.answered) {
      EXPECT_EQ(answer.status, 200) << c.what;
      EXPECT_EQ(answer.body, "ok") << c.what;
    } else {
      EXPECT_NE(server.Log().find("connections cut at the drain time-out"), std::string::npos)
          << server.Log();
      if (answer.status != 0) EXPECT_EQ(answer.body, "ok") << c.what;
    }
    EXPECT_EQ(
        stored_in.QueryInt("SELECT COUNT(*) FROM run_records WHERE uid = " + std::to_string(uid)),
        1)
        << c.what;
  }
}

// Passive checkpoints beside a busy writer never let the log start over: the writer
// restarts it past the limit, so the log stays near the limit however long saves go on.
TEST_F(ServerBasics, WriteAheadLogStaysBounded) {
  fs::path wal = dir_.path / "server.db-wal";
  ServerProcess server(dir_.path, Args({"--sqlite-wal-limit", "1", "--check-prefix", kPrefix}));
  ASSERT_TRUE(server.Started()) << server.Log();
  uint16_t port = server.Port();
  std::atomic<bool> stop{false};
  std::atomic<int> saved{0};
  std::vector<std::thread> clients;
  for (int t = 0; t < 8; ++t) {
    clients.emplace_back([&, t] {
      Reply r = Get(port, "/character/create?device=" + DeviceKey(t) + "&ver=0.7.3");
      int64_t uid = json::parse(r.body, nullptr, false).value("uid", 0);
      for (int i = 1; !stop; ++i) {
        std::string doc = PlayDoc(uid, i, i, 1, 1);
        if (Get(port, "/json/save?j=" + Enc(doc)).body == "ok") ++saved;
      }
    });
  }
  uintmax_t largest = 0;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
  while (std::chrono::steady_clock::now() < until) {
    std::error_code ec;
    largest = std::max(largest, fs::exists(wal, ec) ? fs::file_size(wal, ec) : 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  stop = true;
  for (auto& c : clients) c.join();
  EXPECT_EQ(server.Stop(), 0) << server.Log();
  // Every save writes a few pages (about 11 KB each without the limit, which made 30 MB
  // of log out of 2,700 saves), so many times the limit went through the log.
  EXPECT_GT(saved.load(), 500);
  EXPECT_LT(largest, 3u << 20) << "after " << saved << " saves";
}

TEST_F(ServerBasics, HealthAndMetrics) {
  ServerProcess server(dir_.path, Args());
  ASSERT_TRUE(server.Started()) << server.Log();
  uint16_t port = server.Port();
  EXPECT_EQ(Get(port, "/healthz").body, "ok\n");
  Get(port, "/rank.txt");
  Get(port, "/nothing");
  Reply m = Get(port, "/metrics");
  EXPECT_EQ(m.status, 200);
  for (const char* line : {"tumbleton_requests_total{endpoint=\"healthz\",status=\"200\"} 1\n",
                           "tumbleton_requests_total{endpoint=\"rank.txt\",status=\"200\"} 1\n",
                           "tumbleton_requests_total{endpoint=\"other\",status=\"404\"} 1\n",
                           "tumbleton_request_duration_seconds_count{endpoint=\"rank.txt\"} 1\n",
                           "tumbleton_db_errors_total 0\n"}) {
    EXPECT_NE(m.body.find(line), std::string::npos) << line << m.body;
  }
  EXPECT_EQ(server.Stop(), 0);
}

TEST_F(ServerBasics, ConnectionLimit) {
  ServerProcess server(dir_.path, Args({"--max-connections", "2"}));
  ASSERT_TRUE(server.Started()) << server.Log();
  uint16_t port = server.Port();
  // Two idle connections hold both slots; the next one is turned away.
  boost::asio::io_context io;
  boost::asio::ip::tcp::socket one(io), two(io);
  one.connect({boost::asio::ip::make_address("127.0.0.1"), port});
  two.connect({boost::asio::ip::make_address("127.0.0.1"), port});
  Reply busy;
  for (int i = 0; i < 50 && busy.status != 503; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    busy = Get(port, "/healthz");
  }
  EXPECT_EQ(busy.status, 503);
  one.close();
  two.close();
  Reply ok;
  for (int i = 0; i < 50 && ok.status != 200; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ok = Get(port, "/healthz");
  }
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(server.Stop(), 0);
}

// Keep-alive clients idle on every I/O thread's loop: SIGTERM closes them all at once
// instead of waiting out the drain time.
TEST_F(ServerBasics, StopClosesIdleKeepAliveConnectionsOnEveryLoop) {
  ServerProcess server(dir_.path, Args({"--threads", "4", "--drain-timeout", "20"}));
  ASSERT_TRUE(server.Started()) << server.Log();
  boost::asio::io_context io;
  std::vector<std::unique_ptr<boost::asio::ip::tcp::socket>> idle;
  for (int i = 0; i < 12; ++i) {
    idle.push_back(ConnectFrom(io, "127.0.0.1", server.Port()));
    std::string get = "GET /rank.txt HTTP/1.1\r\nHost: x\r\n\r\n";
    boost::asio::write(*idle.back(), boost::asio::buffer(get));
    char buf[512];
    ASSERT_GT(idle.back()->read_some(boost::asio::buffer(buf)), 0u);  // served, kept open
  }
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(server.Stop(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << server.Log();
  EXPECT_EQ(server.Log().find("cut at the drain time-out"), std::string::npos) << server.Log();
  for (auto& s : idle) ReadAll(*s);  // ends: the server closed it
}

TEST_F(ServerBasics, IdleConnectionsAreClosed) {
  ServerProcess server(dir_.path, Args({"--idle-timeout", "0.3"}));
  ASSERT_TRUE(server.Started()) << server.Log();
  // Half a request head, then silence: the server gives up on it.
  std::string answer = tt_test::RawExchange(server.Port(), "GET /rank.txt HTTP/1.1\r\nHost: x");
  EXPECT_EQ(answer, "");
  EXPECT_EQ(Get(server.Port(), "/healthz").status, 200);
  EXPECT_EQ(server.Stop(), 0);
}

TEST_F(ServerBasics, AccountCreationIsRateLimitedPerAddress) {
  ServerProcess server(dir_.path, Args({"--create-rate", "0.001/2"}));
  ASSERT_TRUE(server.Started()) << server.Log();
  std::string create = "/character/create?device=" + DeviceKey(1) + "&ver=0.7.3&platform=3";
  EXPECT_EQ(Get(server.Port(), create).status, 200);
  EXPECT_EQ(Get(server.Port(), create).status, 200);
  EXPECT_EQ(Get(server.Port(), create).status, 429);
  EXPECT_EQ(server.Stop(), 0);
}

TEST(PlayLogCheck, CheckTextJoinsTheFieldsAsTheGameDoes) {
  tts::PlayLog log{12, 30, 152, 1, 3, ""};
  EXPECT_EQ(tts::CheckText("ABCDEFGHIJK", log), "ABCDEFGHIJK12,30152,13");
  log.m = eng::Md5Hex("ABCDEFGHIJK12,30152,13");
  EXPECT_TRUE(tts::CheckValueMatches("ABCDEFGHIJK", log));
  EXPECT_FALSE(tts::CheckValueMatches("ABCDEFGHIJL", log));
}

TEST(PlayLogCheck, CleanTextKeepsWholeCharacters) {
  struct Case {
    std::string in;
    size_t max;
    std::string out;
  } cases[] = {
      {"plain", 100, "plain"},
      {"abcdef", 3, "abc"},
      {"a\xE2\x82\xAC", 3, "a"},  // the euro sign would be cut: dropped whole
      {"a\xE2\x82\xAC", 4, "a\xE2\x82\xAC"},
      {std::string("a\0b", 3), 10, "a?b"},
      {"\xC0\xAF", 10, "??"},       // overlong form
      {"\xED\xA0\x80", 10, "???"},  // surrogate
      {"\xFF\xFE", 10, "??"},
  };
  for (const auto& c : cases) EXPECT_EQ(tts::CleanText(c.in, c.max), c.out) << c.in;
}

}  // namespace
