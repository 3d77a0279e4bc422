// Friends and the group: uniqueness, the group kept in the store across a restart, and
// the friends' progress from the real game server in batches.
#include <nlohmann/json.hpp>

#include "engine/store/store.h"
#include "engine/util/text.h"
#include "frame/common.h"
#include "social/friend_manager.h"
#include "social_fixture.h"

namespace {

using nlohmann::json;

// Checks the friend list and the group against the store and a game server. Most tests start the
// game with Begin, fill the manager through Add_Friend or Add_Clump, then read its lists back. A
// load is started with Start_Load_FriendData and ends in a ZTA_RF_FRIEND action, which the tests
// pump for before they look at any score. The store outlives a call of Create, which is how a
// restart is imitated without a new process.
class FriendManager : public SocialTest {
 protected:
  int Friend_Actions() { return Count("action", "type", Common::ZTA_RF_FRIEND); }
};

TEST_F(FriendManager, FriendsAreKeptOnceWithTheFirstName) {
  Begin();
  Friends().Add_Friend("a1", "Ann");
  Friends().Add_Friend("a1", "Other");
  Friends().Add_Friend("", "Nobody");
  Friends().Add_Friend("0", "Zero");
  Friends().Add_Friend("b2", "Bo");
  // Five calls leave two entries: the second "a1" is dropped together with its name, and "" and
  // "0" do not count as ids. This asserts because the lines below index the list.
  ASSERT_EQ(Friends().Get_FriendList().size(), 2u);
  EXPECT_EQ(Friends().Get_FriendList()[0].stFBName, "Ann");
  EXPECT_EQ(Friends().Get_FriendList()[1].stFB, "b2");
}

TEST_F(FriendManager, TheGroupIsStoredAndComesBackAfterARestart) {
  Begin();
  Friends().Add_Clump("c1");
  Friends().Add_Clump("c2");
  Friends().Add_Clump("c1");
  Friends().Save_Clump();
  EXPECT_EQ(eng::Store::Default().GetString("clump"), R"(["c1","c2"])");
  // A new start of the game reads it back.
  Friends().Create();
  EXPECT_EQ(Friends().Get_ClumpList(), (std::vector<std::string>{"c1", "c2"}));
  struct Case {
    const char* stored;
    std::vector<std::string> group;
  };
  // Anything but a JSON array gives an empty group, and inside an array the entries that are not
  // strings are skipped, so the number 3 vanishes and its neighbours keep their order.
  const Case cases[] = {{"null", {}},
                        {"", {}},
                        {R"({"a":"x"})", {}},
                        {"garbage", {}},
                        {R"(["x1",3,"x2"])", {"x1", "x2"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    eng::Store::Default().SetString("clump", c.stored);
    Friends().Create();
    EXPECT_EQ(Friends().Get_ClumpList(), c.group);
  }
  // An empty group is written as "null".
  Friends().Create();
  // The store still holds the last case, so saving writes the group back without the 3.
  Friends().Save_Clump();
  EXPECT_EQ(eng::Store::Default().GetString("clump"), R"(["x1","x2"])");
  eng::Store::Default().SetString("clump", "null");
  Friends().Create();
  Friends().Save_Clump();
  EXPECT_EQ(eng::Store::Default().GetString("clump"), "null");
}

TEST_F(FriendManager, WithoutFriendsNothingIsAskedAndNobodyIsTold) {
  Begin();
  // Clears the events gathered so far, so that what start-up recorded is not taken for a result of
  // this load.
  events_.clear();
  Friends().Start_Load_FriendData();
  Frames(10);
  EXPECT_EQ(Requests("friend/show"), 0);
  EXPECT_EQ(Friend_Actions(), 0);
}

TEST_F(FriendManager, ProgressOf390FriendsComesInBatchesFromTheRealServer) {
  Start_Server();
  Begin();
  // Ids as long as the network's: all 390 in one request would pass the server's limit
  // on a request target. Known to the server: friends 5, 150 and 389 (last batch).
  auto id = [](int i) {
    char s[24];
    std::snprintf(s, sizeof s, "10154000000%06d", i);
    return std::string(s);
  };
  // After the id come the score, iStageM and iStageS, in the order the checks at the end read
  // them: 120, 1 and 2 for friend 5.
  ASSERT_NE(Seed_Player(id(5), 120, 1, 2), 0);
  ASSERT_NE(Seed_Player(id(150), 340, 2, 0), 0);
  ASSERT_NE(Seed_Player(id(389), 75, 0, 3), 0);
  for (int i = 0; i < 390; i++) Friends().Add_Friend(id(i), "Friend " + std::to_string(i));
  json all = json::array();
  for (auto& f : Friends().Get_FriendList()) all.push_back({{"id", f.stFB}});
  // Proves that the batches are needed. The plain JSON has 10531 characters (390 entries of 26,
  // the commas and the brackets); escaping its quotes and braces takes it past 16384.
  ASSERT_GT(eng::QueryEncode(all.dump()).size(), 16384u);
  events_.clear();
  Friends().Start_Load_FriendData();
  ASSERT_TRUE(PumpUntil([&] { return Friend_Actions() == 1; }));
  // The wait above ended at the first action, so finding all four requests here shows that the
  // screens are told once, after the last batch, and not after each one.
  EXPECT_EQ(Requests("friend/show"), 4);
  for (auto& e : Events("http")) {
    if (e["url"].get<std::string>().find("friend/show") == std::string::npos) continue;
    EXPECT_EQ(e["outcome"], "ok") << e["url"];
  }
  const auto& list = Friends().Get_FriendList();
  EXPECT_EQ(list[5].iScore, 120);
  EXPECT_EQ(list[5].iStageM, 1);
  EXPECT_EQ(list[5].iStageS, 2);
  EXPECT_EQ(list[150].iScore, 340);
  EXPECT_EQ(list[150].iStageM, 2);
  EXPECT_EQ(list[389].iScore, 75);
  EXPECT_EQ(list[389].iStageS, 3);
  // Friend 6 was never seeded, so the server has nothing on it and the score stays at 0.
  EXPECT_EQ(list[6].iScore, 0);
}

TEST_F(FriendManager, AnswerEntriesAreReadAsTheServerWritesThem) {
  Begin();
  server_.SetHandler([](const tt::HttpRequestSeen& r) {
    // The score is taken from "socre", the spelling the server writes, so a1 must get 9 and not
    // 50. The other entries name an unknown friend, the id "0" and an id that is a number.
    if (r.target.find("/friend/show") == 0)
      return tt::HttpReply{
          200, R"({"friend":[{"fb":"a1","socre":9,"score":50,"stage_s":1,"stage_m":2.0},)"
               R"({"fb":"zz","socre":5},{"fb":"0","socre":7},{"fb":3,"socre":7}]})"};
    return tt::HttpReply{200, "ok"};
  });
  Friends().Add_Friend("a1", "A");
  Friends().Add_Friend("b2", "B");
  events_.clear();
  Friends().Start_Load_FriendData();
  ASSERT_TRUE(PumpUntil([&] { return Friend_Actions() == 1; }));
  const auto& list = Friends().Get_FriendList();
  ASSERT_EQ(list.size(), 2u);  // "zz" is not added
  EXPECT_EQ(list[0].iScore, 9);
  EXPECT_EQ(list[0].iStageS, 1);
  EXPECT_EQ(list[0].iStageM, 0);  // 2.0 is a float
  EXPECT_EQ(list[1].iScore, 0);
  // A failed request still tells the screens.
  server_.SetHandler([](const tt::HttpRequestSeen&) { return tt::HttpReply{500, "no"}; });
  Friends().Start_Load_FriendData();
  // The events were not cleared in between, so the second load brings the count to 2.
  ASSERT_TRUE(PumpUntil([&] { return Friend_Actions() == 2; }));
  // The failed answer leaves the score of the earlier load in place.
  EXPECT_EQ(list[0].iScore, 9);
}

}  // namespace
