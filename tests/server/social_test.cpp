// tumbleton-social through real HTTP on loopback (the engine's own client), against its
// SQLite file and the committed fixture accounts.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "engine/net/http.h"
#include "server/server_process.h"
#include "support/temp_dir.h"

namespace {

// Start hands this directory to the server and the tests read the same files directly, so the
// expected picture bytes come from the very fixtures being served.
const std::string kFixtures = std::string(TT_SOURCE_DIR) + "/content/social";
const std::string kPlayer = "1000000000000001";
const std::string kPlays = "1000000000000101";      // a friend who plays
const std::string kNoPicture = "1000000000000111";  // a friend without a picture
// Ids beginning with 10000000000002 are the friends who do not play. The candidates test relies on
// that prefix to recognise them.
const std::string kNonUser = "1000000000000201";    // a friend who does not play
const std::string kStranger = "1000000000000901";

// Binary mode keeps the bytes exact for comparison with HTTP bodies. A file that cannot be opened
// reads as an empty string, with no error.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Answer {
  long status = 0;
  std::string body;
};

// Sends requests with the engine's HTTP client and polls until all are answered.
class Client {
 public:
  explicit Client(uint16_t port) : base_("http://127.0.0.1:" + std::to_string(port)) {}
  // A null body makes a GET, while a non-null one makes a POST even if the string is empty. The
  // request is only queued here: its status and text mean something once Wait has polled it to the
  // end.
  std::shared_ptr<eng::HttpRequest> Start(const std::string& path, const std::string& token = "",
                                          const std::string* body = nullptr,
                                          const std::string& type = "") {
    eng::HttpSend s;
    s.url = base_ + path;
    if (body) {
      s.post = true;
      s.body = *body;
      s.content_type = type;
    }
    // An empty token sends no Authorization header at all, which is how the "none" cases reach the
    // server.
    if (!token.empty()) s.headers.push_back("Authorization: Bearer " + token);
    return http_.Send(s);
  }
  // Waits for every request of this client, not just the latest. After 30 seconds it returns
  // without failing, so a hung server shows up in the caller's check of the status. The steady
  // clock keeps the limit unaffected by changes to the system time.
  void Wait() {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (http_.InFlight() > 0 && std::chrono::steady_clock::now() < end) {
      http_.Poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  Answer Get(const std::string& path, const std::string& token = "") {
    auto r = Start(path, token);
    Wait();
    return {r->Status(), r->Text()};
  }
  Answer Post(const std::string& path, const std::string& body, const std::string& type,
              const std::string& token = "") {
    auto r = Start(path, token, &body, type);
    Wait();
    return {r->Status(), r->Text()};
  }
  // Both values go into the form body unescaped, so callers must pass text that is already
  // form-safe, such as digits and comma-separated permission names. A failed login is recorded as
  // a non-fatal failure, since GoogleTest's ASSERT macros cannot be used in a function that
  // returns a value, and the result is then an empty token.
  std::string Login(const std::string& account, const std::string& permissions) {
    Answer a = Post("/login", "account=" + account + "&permissions=" + permissions,
                    "application/x-www-form-urlencoded");
    EXPECT_EQ(a.status, 200) << a.body;
    // With exceptions turned off, a body that is not JSON gives a discarded value. That is not an
    // object, so the next line returns "" instead of throwing.
    auto j = nlohmann::json::parse(a.body, nullptr, false);
    return j.is_object() ? j.value("access_token", "") : "";
  }

 private:
  std::string base_;
  eng::HttpClient http_;
};

const char* kAll = "public_profile,publish_actions,user_friends";

// The picture of kPlays serves twice: as a valid PNG to upload and as the expected answer of the
// picture endpoint.
std::string Png() {
  return ReadBytes(kFixtures + "/pictures/" + kPlays + ".png");
}

// The content type carries the boundary that separates the parts in the body, so the two fields of
// the result must be sent together.
eng::MultipartBody Photo(const std::string& png, const std::string& message = "hello") {
  return eng::BuildMultipart(
      {{"image", png, true, "shot.png", "image/png"}, {"message", message, false, "", ""}});
}

// Each test, and each parameter case, gets its own directory, database and server process. That is
// why the tests can expect exact row counts that start from an empty database.
class Social : public testing::Test {
 protected:
  void SetUp() override {
    db_ = dir_.File("social.db");
    Start(true);
  }
  // Also used to restart in the middle of a test. The new process is launched before the old
  // object is released, so a test must call Stop() first or two servers would share one database
  // file. The client is rebuilt because it keeps the port in its base address.
  void Start(bool fixtures) {
    std::vector<std::string> args = {"--db", db_};
    if (fixtures) args.insert(args.end(), {"--fixtures", kFixtures});
    server_ = std::make_unique<tt_test::ServerProcess>(dir_.Path(), args);
    ASSERT_TRUE(server_->Started()) << server_->Log();
    client_ = std::make_unique<Client>(server_->Port());
  }
  // Counts through a separate read-only connection while the server may be running, so it sees
  // only what the server has committed. A missing table or failed query gives -1, which cannot be
  // mistaken for an empty table. SQLite cannot bind a table name as a parameter, hence the
  // concatenation; callers pass literals.
  int64_t Rows(const std::string& table) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(db_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, ("SELECT COUNT(*) FROM " + table).c_str(), -1, &s, nullptr);
    int64_t n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
    sqlite3_finalize(s);
    sqlite3_close(db);
    return n;
  }
  // Members are destroyed in reverse order, so the client and the server go before the directory
  // that holds their files. Keep dir_ first.
  tt::TempDir dir_;
  std::string db_;
  std::unique_ptr<tt_test::ServerProcess> server_;
  std::unique_ptr<Client> client_;
};

TEST_F(Social, LoginGivesATokenForTheGraph) {
  Answer offer = client_->Get("/login?account=" + kPlayer);
  EXPECT_EQ(offer.status, 200);
  EXPECT_EQ(nlohmann::json::parse(offer.body)["name"], "Robin Tester");
  std::string token = client_->Login(kPlayer, kAll);
  // The "bad" token in SocialToken has this same length, so that case tests an unknown token and
  // not one of the wrong size.
  ASSERT_EQ(token.size(), 48u);
  Answer me = client_->Get("/me?fields=name", token);
  EXPECT_EQ(me.status, 200);
  // The text is compared exactly, which pins the order of the members and the fact that id is
  // returned though only name was asked for.
  EXPECT_EQ(me.body, R"({"id":"1000000000000001","name":"Robin Tester"})");
  Answer friends = client_->Get("/me?fields=friends.fields(name,id)", token);
  ASSERT_EQ(friends.status, 200) << friends.body;
  auto data = nlohmann::json::parse(friends.body)["friends"]["data"];
  ASSERT_EQ(data.size(), 15u);  // the friends who play
  std::set<std::string> names;
  for (auto& f : data) names.insert(f["name"].get<std::string>());
  EXPECT_TRUE(names.count("Jack \"Ace\" Byrne"));
  EXPECT_TRUE(names.count("Zoë Ångström"));
  EXPECT_NE(friends.body.find(R"("name":"Jack \"Ace\" Byrne")"), std::string::npos);
}

struct TokenCase {
  const char* name;
  std::string permissions;  // of the token used; "none": no header, "bad": an unknown one
  std::string path;
  bool photo;
  long status;
};

// GoogleTest finds this by argument-dependent lookup and shows the case name in its output.
// Without it the struct would be printed as raw bytes.
void PrintTo(const TokenCase& c, std::ostream* os) {
  *os << c.name;
}

class SocialToken : public Social, public testing::WithParamInterface<TokenCase> {};

TEST_P(SocialToken, IsChecked) {
  const TokenCase& c = GetParam();
  // Only the last branch logs in, so the "none" and "bad" cases run against a server that has
  // issued no token.
  std::string token = c.permissions == "none"  ? ""
                      : c.permissions == "bad" ? std::string(48, 'a')
                                               : client_->Login(kPlayer, c.permissions);
  Answer a;
  if (c.photo) {
    auto m = Photo(Png());
    a = client_->Post(c.path, m.body, m.content_type, token);
  } else {
    a = client_->Get(c.path, token);
  }
  EXPECT_EQ(a.status, c.status) << a.body;
  // Expecting one row for status 200 holds because the only case that succeeds is an upload. A
  // successful GET added to the list would need a different rule here.
  EXPECT_EQ(Rows("photos"), c.status == 200 ? 1 : 0);
}

// A missing or unknown token must give 401, while a valid token that lacks the permission must
// give 403. For example, photo_without_publish logs in properly with two permissions but not
// publish_actions. The last argument turns each name into part of the test name, so names must be
// unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Social, SocialToken,
    testing::Values(TokenCase{"name_without_token", "none", "/me?fields=name", false, 401},
                    TokenCase{"name_unknown_token", "bad", "/me?fields=name", false, 401},
                    TokenCase{"photo_without_token", "none", "/me/photos", true, 401},
                    TokenCase{"photo_without_publish", "public_profile,user_friends", "/me/photos",
                              true, 403},
                    TokenCase{"photo_with_publish", kAll, "/me/photos", true, 200},
                    TokenCase{"friends_without_user_friends", "public_profile",
                              "/me?fields=friends.fields(name,id)", false, 403},
                    TokenCase{"candidates_without_token", "none",
                              "/apprequests/candidates?filters=app_non_users", false, 401}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadCase {
  const char* name;
  std::string path;
  std::string body;  // POST when not empty
  std::string type;
  long status;
  std::string text;  // the answer starts with this
};

void PrintTo(const BadCase& c, std::ostream* os) {
  *os << c.name;
}

class SocialBadInput : public Social, public testing::WithParamInterface<BadCase> {};

// One byte over the limit, 2097153 in all. The real PNG is kept at the front so that the size is
// the only reason to refuse it.
std::string Big() {
  std::string png = Png();
  png.resize(2 * 1024 * 1024 + 1, 'x');
  return png;
}

TEST_P(SocialBadInput, IsRefusedAndNothingIsStored) {
  const BadCase& c = GetParam();
  std::string token = client_->Login(kPlayer, kAll);
  // Counted after the login above, which adds a row of its own. The comparison at the end then
  // shows that a refused /login creates no token.
  int64_t tokens = Rows("tokens");
  Answer a =
      c.body.empty() ? client_->Get(c.path, token) : client_->Post(c.path, c.body, c.type, token);
  EXPECT_EQ(a.status, c.status) << a.body;
  EXPECT_TRUE(a.body.starts_with(c.text)) << a.body;
  EXPECT_EQ(Rows("photos"), 0);
  EXPECT_EQ(Rows("app_requests"), 0);
  EXPECT_EQ(Rows("app_request_to"), 0);
  EXPECT_EQ(Rows("tokens"), tokens);
}

const char* kForm = "application/x-www-form-urlencoded";

// The malformed account decodes to 1' OR 1 and must be refused as an id. In the two bad recipient
// lists the first id is valid, so the zero row counts prove that a request is refused whole and
// not stored in part. Photo cases take body and content type from two separate builds, which
// relies on BuildMultipart choosing the same boundary for the same parts.
INSTANTIATE_TEST_SUITE_P(
    Social, SocialBadInput,
    testing::Values(
        BadCase{"picture_malformed_id", "/12ab/picture?type=small", "", "", 400, "malformed id"},
        BadCase{"picture_id_too_long", "/" + std::string(21, '1') + "/picture", "", "", 400,
                "malformed id"},
        BadCase{"login_malformed_id", "/login", "account=1%27%20OR%201&permissions=", kForm, 400,
                "malformed account id"},
        BadCase{"login_unknown_permission", "/login", "account=" + kPlayer + "&permissions=root",
                kForm, 400, "unknown permission"},
        BadCase{"request_malformed_id", "/apprequests", "to=" + kNonUser + ",x9&message=hi", kForm,
                400, "malformed id x9"},
        BadCase{"request_not_a_friend", "/apprequests", "to=" + kNonUser + "," + kStranger, kForm,
                400, "not a friend"},
        BadCase{"request_without_recipients", "/apprequests", "message=hi", kForm, 400,
                "no recipients"},
        BadCase{"photo_malformed_multipart", "/me/photos", "--b\r\nno end",
                "multipart/form-data; boundary=b", 400, "malformed multipart body"},
        BadCase{"photo_not_multipart", "/me/photos", "image=1", kForm, 400, "expected a multipart"},
        BadCase{"photo_over_2_mib", "/me/photos", Photo(Big()).body, Photo(Big()).content_type, 413,
                "the photo is over 2 MiB"},
        BadCase{"photo_not_png", "/me/photos", Photo("GIF89a not a png at all, no").body,
                Photo("GIF89a not a png at all, no").content_type, 415, "the image is not a PNG"},
        BadCase{"photo_without_image", "/me/photos",
                eng::BuildMultipart({{"message", "hi", false, "", ""}}).body,
                eng::BuildMultipart({{"message", "hi", false, "", ""}}).content_type, 400,
                "no image part"}),
    [](const auto& info) { return std::string(info.param.name); });

// The fixture numbers fit together: 37 friends who do not play and the 15 who do make the 52
// offered without a filter, and excluding one of the 37 leaves 36.
TEST_F(Social, AppRequestsOfferNonUsersAndStoreRecipients) {
  std::string token = client_->Login(kPlayer, kAll);
  Answer c = client_->Get("/apprequests/candidates?filters=app_non_users", token);
  ASSERT_EQ(c.status, 200) << c.body;
  auto data = nlohmann::json::parse(c.body)["data"];
  EXPECT_EQ(data.size(), 37u);
  for (auto& f : data) EXPECT_TRUE(f["id"].get<std::string>().starts_with("10000000000002"));
  Answer ex =
      client_->Get("/apprequests/candidates?filters=app_non_users&exclude=" + kNonUser, token);
  EXPECT_EQ(nlohmann::json::parse(ex.body)["data"].size(), 36u);
  Answer all = client_->Get("/apprequests/candidates", token);
  EXPECT_EQ(nlohmann::json::parse(all.body)["data"].size(), 52u);  // strangers are not offered
  // The first id is repeated at the end. Four ids go in, and the answer and the stored rows must
  // hold three, in the order of first appearance.
  Answer r = client_->Post("/apprequests",
                           "to=1000000000000201,1000000000000202,1000000000000203,"
                           "1000000000000201&message=Facebook+message+%21&title=Tumbleton",
                           kForm, token);
  ASSERT_EQ(r.status, 200) << r.body;
  auto j = nlohmann::json::parse(r.body);
  EXPECT_EQ(j["to"], (nlohmann::json{"1000000000000201", "1000000000000202", "1000000000000203"}));
  EXPECT_TRUE(j["request"].is_string());
  EXPECT_EQ(Rows("app_requests"), 1);
  EXPECT_EQ(Rows("app_request_to"), 3);
}

TEST_F(Social, PhotoIsStoredAndReadableBackByItsOwnerOnly) {
  std::string token = client_->Login(kPlayer, kAll);
  std::string png = Png();
  auto m = Photo(png, "Tumbleton.  The latest");
  Answer a = client_->Post("/me/photos", m.body, m.content_type, token);
  ASSERT_EQ(a.status, 200) << a.body;
  std::string id = nlohmann::json::parse(a.body)["id"];
  EXPECT_EQ(nlohmann::json::parse(a.body)["post_id"], kPlayer + "_" + id);
  Answer back = client_->Get("/photos/" + id, token);
  EXPECT_EQ(back.status, 200);
  EXPECT_EQ(back.body, png);
  // kPlays is a friend of the owner and holds every permission used here, yet is still refused. An
  // existing photo of someone else gives 403, an id that does not exist gives 404.
  EXPECT_EQ(client_->Get("/photos/" + id, client_->Login(kPlays, kAll)).status, 403);
  EXPECT_EQ(client_->Get("/photos/999", token).status, 404);
}

TEST_F(Social, PicturesAreServedPubliclyAnd404ForUnknownIds) {
  Answer a = client_->Get("/" + kPlays + "/picture?type=small");
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, Png());
  // An account without a picture gets the default image with status 200. The 404 below is for a
  // well-formed id that belongs to no account, unlike the malformed ids in SocialBadInput, which
  // give 400.
  Answer none = client_->Get("/" + kNoPicture + "/picture?type=small");
  EXPECT_EQ(none.status, 200);
  EXPECT_EQ(none.body, ReadBytes(kFixtures + "/pictures/default.png"));
  EXPECT_EQ(client_->Get("/1234567/picture?type=small").status, 404);
}

TEST_F(Social, FiftyConcurrentLoginsAllSucceed) {
  // Uses the engine's client directly because Client::Post waits for each answer, which would send
  // the logins one after another.
  eng::HttpClient http;
  std::vector<std::shared_ptr<eng::HttpRequest>> rs;
  for (int i = 0; i < 50; i++)
    rs.push_back(http.Post("http://127.0.0.1:" + std::to_string(server_->Port()) + "/login",
                           "account=" + kPlayer + "&permissions=public_profile",
                           "application/x-www-form-urlencoded"));
  // Checked before the first Poll, so all fifty are known to be outstanding together.
  EXPECT_EQ(http.InFlight(), 50u);
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (http.InFlight() > 0 && std::chrono::steady_clock::now() < end) {
    http.Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::set<std::string> tokens;
  for (auto& r : rs) {
    EXPECT_EQ(r->Status(), 200) << r->Error();
    tokens.insert(nlohmann::json::parse(r->Text(), nullptr, false).value("access_token", ""));
  }
  // The set drops duplicates, so 50 means every login got a different token, although all used the
  // same account. The row count confirms that a new login does not replace an earlier one.
  EXPECT_EQ(tokens.size(), 50u);
  EXPECT_EQ(Rows("tokens"), 50);
}

TEST_F(Social, RestartKeepsTokensPhotosAndRequests) {
  std::string token = client_->Login(kPlayer, kAll);
  auto m = Photo(Png());
  Answer a = client_->Post("/me/photos", m.body, m.content_type, token);
  ASSERT_EQ(a.status, 200);
  ASSERT_EQ(client_->Post("/apprequests", "to=" + kNonUser, kForm, token).status, 200);
  EXPECT_EQ(server_->Stop(), 0) << server_->Log();
  Start(false);  // no fixtures this time: everything comes from the file
  EXPECT_EQ(client_->Get("/me?fields=name", token).status, 200);
  std::string id = nlohmann::json::parse(a.body)["id"];
  // Uses the token from before the restart, so this needs both the token and the photo bytes to
  // have survived in the file.
  EXPECT_EQ(client_->Get("/photos/" + id, token).body, Png());
  EXPECT_EQ(Rows("app_request_to"), 1);
  // Loading the fixtures again updates, it does not double.
  server_->Stop();
  Start(true);
  EXPECT_EQ(Rows("accounts"), 55);
  // Two rows for each of the player's 52 friends. A second load that inserted again would give
  // more than 104.
  EXPECT_EQ(Rows("friends"), 2 * 52);
}

// The file stores token digests, never the tokens.
TEST_F(Social, TokensAreNotStoredInTheClear) {
  std::string token = client_->Login(kPlayer, kAll);
  // Stopped first so that nothing writes to the files while they are read.
  server_->Stop();
  // In SQLite's WAL mode recent commits may still be in the -wal file, so both are searched. If
  // that file is gone, ReadBytes adds nothing.
  std::string all = ReadBytes(db_) + ReadBytes(db_ + "-wal");
  EXPECT_EQ(all.find(token), std::string::npos);
}

}  // namespace
