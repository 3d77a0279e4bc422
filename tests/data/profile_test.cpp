/*
 * Checks how a device key and a uid given by the server come into being, reach the store and
 * survive later starts. The game tests start the game against a local server or a refusing port
 * and let it run until idle. They then compare the raw store values, the profile's getters and the
 * requests the server saw. The store tests call Load on a profile directly and look at the store
 * alone. Where a test seeds the store, it does so before StartGame, because the values have to be
 * there when the game starts.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "data/profile.h"
#include "data_fixture.h"
#include "frame/common.h"

namespace {

// regex_match has to cover the whole string, so 31 or 33 digits fail, and so does an upper-case
// "A".
bool IsDeviceKey(const std::string& s) {
  return std::regex_match(s, std::regex("[0-9a-f]{32}"));
}

// "/character/create?device=KEY&sn=NUMBER&ver=0.7.3&platform=3", with the number in the
// JSON float form and its "+" encoded.
std::regex CreateTarget(const std::string& key) {
  // The key goes into the pattern unescaped, which works because hex digits have no special
  // meaning in a regex. A number such as 1.5E+08 has to arrive as 1.5E%2B08.
  return std::regex("/character/create\\?device=" + key +
                    "&sn=[0-9]+(\\.[0-9]+)?(E%2B0[0-9])?&ver=0\\.7\\.3&platform=3");
}

class ProfileTest : public GameTest {
 protected:
  // An event without "da1" reads as -1 and so is not counted. The count covers everything in the
  // event list, so a test that starts the game several times must allow for earlier starts.
  int UidActions() const {
    int n = 0;
    for (const auto& e : Events("action"))
      if (e.value("type", -1) == Common::ZTA_RF_UID && e.value("da1", -1) == 0) n++;
    return n;
  }
};

TEST_F(ProfileTest, FirstStartOfflineThenTheServerGivesAnId) {
  tt::RefusingPort down;
  StartGame(down.BaseUrl());
  ASSERT_TRUE(RunIdle());
  ztProfile& p = *Om().Get_Profile();
  // The key has to be in the store although the request failed, since the second start must send
  // this same key.
  std::string key = RawString("devicekey");
  EXPECT_TRUE(IsDeviceKey(key)) << key;
  EXPECT_EQ(p.Get_DeviceKey(), key);
  // RawHas shows that the entry exists, which the value 0 alone would not prove.
  EXPECT_TRUE(RawHas("uid"));
  EXPECT_EQ(RawInt("uid"), 0);
  EXPECT_EQ(p.Get_UID(), 0);
  EXPECT_EQ(UidActions(), 0) << "a failed request changes nothing";

  tt::LocalHttpServer server([](const tt::HttpRequestSeen& r) {
    if (r.target.rfind("/character/create?", 0) == 0) return tt::HttpReply{200, "{\"uid\":1234}"};
    return tt::HttpReply{200, "{}"};
  });
  RestartGame(server.BaseUrl());
  ASSERT_TRUE(RunIdle());
  std::vector<std::string> creates;
  for (const auto& t : server.Targets())
    if (t.rfind("/character/create", 0) == 0) creates.push_back(t);
  // Stops the test here if the list is empty, because creates[0] is read next.
  ASSERT_EQ(creates.size(), 1u);
  EXPECT_TRUE(std::regex_match(creates[0], CreateTarget(key))) << creates[0];
  EXPECT_EQ(RawString("devicekey"), key) << "the key is kept";
  EXPECT_EQ(RawInt("uid"), 1234);
  EXPECT_EQ(Om().Get_Profile()->Get_UID(), 1234);
  EXPECT_EQ(UidActions(), 1);

  // With an id nothing is sent any more.
  RestartGame(server.BaseUrl());
  ASSERT_TRUE(RunIdle());
  int creates_after = 0;
  for (const auto& t : server.Targets())
    if (t.rfind("/character/create", 0) == 0) creates_after++;
  // The server object lives through both restarts and its list still holds the request of the
  // earlier start, so "nothing new was sent" shows as 1 and not as 0.
  EXPECT_EQ(creates_after, 1);
  EXPECT_EQ(Om().Get_Profile()->Get_UID(), 1234);
}

TEST_F(ProfileTest, FirstStartWithTheServerUpSendsTheNewKey) {
  tt::LocalHttpServer server([](const tt::HttpRequestSeen& r) {
    if (r.target.rfind("/character/create?", 0) == 0)
      return tt::HttpReply{200, "{\"ok\":1,\"uid\":77}"};
    return tt::HttpReply{404, ""};
  });
  StartGame(server.BaseUrl());
  ASSERT_TRUE(RunIdle());
  std::string key = RawString("devicekey");
  ASSERT_TRUE(IsDeviceKey(key));
  bool sent = false;
  for (const auto& t : server.Targets()) sent |= std::regex_match(t, CreateTarget(key));
  EXPECT_TRUE(sent);
  EXPECT_EQ(RawInt("uid"), 77);
  EXPECT_EQ(UidActions(), 1);
}

// Any answer of the server counts: one without a usable "uid" stores 0 and the next
// start asks again.
TEST_F(ProfileTest, AnswerWithoutAUsableUidStoresZero) {
  struct Case {
    const char* name;
    const char* body;
  } cases[] = {{"not JSON", "<html>oops</html>"},
               {"no uid", "{\"id\":5}"},
               {"uid as text", "{\"uid\":\"5\"}"},
               {"negative uid", "{\"uid\":-7}"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round puts back a known key and the uid 0, so that the start asks the server again
    // whatever the round before left behind.
    RawSetString("devicekey", "0123456789abcdef0123456789abcdef");
    RawSetInt("uid", 0);
    tt::LocalHttpServer server([&](const tt::HttpRequestSeen& r) {
      if (r.target.rfind("/character/create?", 0) == 0) return tt::HttpReply{200, c.body};
      return tt::HttpReply{404, ""};
    });
    // Without this the actions of earlier rounds would add up and the count of 1 below would fail
    // from the second case on.
    events_.clear();
    StartGame(server.BaseUrl());
    ASSERT_TRUE(RunIdle());
    EXPECT_EQ(RawInt("uid"), 0);
    EXPECT_EQ(RawString("devicekey"), "0123456789abcdef0123456789abcdef");
    // The action is raised even though the uid stays 0, unlike after a failed request.
    EXPECT_EQ(UidActions(), 1);
    // Ends the game while its server still exists; the server goes away at the end of the round.
    Stop();
  }
}

TEST_F(ProfileTest, StoredAccountIsOnlyRead) {
  RawSetString("devicekey", "00000000000000000000000000000001");
  RawSetInt("uid", 99);
  tt::LocalHttpServer server;
  StartGame(server.BaseUrl());
  ASSERT_TRUE(RunIdle());
  for (const auto& t : server.Targets())
    EXPECT_EQ(t.rfind("/character/create", 0), std::string::npos) << t;
  EXPECT_EQ(Om().Get_Profile()->Get_UID(), 99);
  EXPECT_EQ(Om().Get_Profile()->Get_DeviceKey(), "00000000000000000000000000000001");
}

// Without an entry behaviour nothing can be sent; the key is still made and stored.
using ProfileStoreTest = DataTest;

TEST_F(ProfileStoreTest, DeviceModelIsKeptWithoutDoubleQuotes) {
  ztProfile p;
  p.Load("Pixel \"7\" \"Pro\"");
  EXPECT_EQ(p.Get_DeviceModel(), "Pixel 7 Pro");
  EXPECT_TRUE(IsDeviceKey(RawString("devicekey")));
  EXPECT_EQ(RawInt("uid"), 0);
  // A later start keeps the key.
  std::string key = p.Get_DeviceKey();
  Restart();
  ztProfile again;
  again.Load("Pixel");
  EXPECT_EQ(again.Get_DeviceKey(), key);
  EXPECT_EQ(again.Get_DeviceModel(), "Pixel");
}

TEST_F(ProfileStoreTest, KeysOfTwoInstallationsDiffer) {
  ztProfile a;
  a.Load("Same model");
  // Stands for a new installation. With the store left as it is, b would load the key that a
  // stored and the two would be equal.
  eng::Store::Default().DeleteAll();
  ztProfile b;
  b.Load("Same model");
  EXPECT_NE(a.Get_DeviceKey(), b.Get_DeviceKey());
}

TEST_F(ProfileStoreTest, QueriesOfTheBuild) {
  ztProfile p;
  EXPECT_EQ(p.Get_Platform(), Common::ZT_ANDROID);
  EXPECT_FALSE(p.Check_Editor());
  // Digest bytes below 16 keep their leading zero ("00", "01", "04").
  EXPECT_EQ(ztProfile::Md5(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(ztProfile::Md5("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(ztProfile::Md5("message digest"), "f96b697d7cb7938d525a2f31aaf161d0");
  // The same number form as in CreateTarget, but with a plain "+", because this is the text before
  // URL encoding.
  std::regex unique("[0-9]+(\\.[0-9]+)?(E\\+0[0-9])?");
  for (int i = 0; i < 20; i++) {
    std::string u = p.Get_Unique();
    EXPECT_TRUE(std::regex_match(u, unique)) << u;
    double v = std::stod(u);
    EXPECT_GE(v, 1.0);
    // 1E+09 is the top of the range, so one digit after "E+0" is enough for the exponent.
    EXPECT_LE(v, 1e9);
  }
  p.Set_DeviceKey("abc");
  EXPECT_EQ(p.Get_DeviceKey(), "abc");
  EXPECT_FALSE(RawHas("devicekey")) << "Set_DeviceKey is memory only";
  EXPECT_TRUE(p.Save());
  EXPECT_EQ(RawString("devicekey"), "abc");
  // Save writes the uid along with the key, here the 0 of a profile that never got one.
  EXPECT_EQ(RawInt("uid"), 0);
}

}  // namespace
