// The friend-call and ranking screens over the game's own panels.
#include <nlohmann/json.hpp>

#include "data/char_data.h"
#include "data/record_manager.h"
#include "data/setting.h"
#include "engine/core/object.h"
#include "engine/ui/widget.h"
#include "frame/common.h"
#include "screens/form_rank.h"
#include "screens/gui_manager.h"
#include "social/cache_manager.h"
#include "social/fb_manager.h"
#include "social/friend_manager.h"
#include "social_fixture.h"

namespace {

using nlohmann::json;

// Plays the friend-call and ranking screens through their buttons and reads the result from
// labels, textures and active flags. The friend call gets its answers from a fake SDK, one step at
// a time, so the order of login and invitation can be checked. The ranking is downloaded from the
// test server, whose answer a test sets before it opens the screen. Twenty frames after a click
// give a screen time to open or close.
class CallScreen : public SocialTest {};

TEST_F(CallScreen, ShowsTheGroupAndGrowsWithEachInvitation) {
  Begin();
  // Set before the screen opens, and shown there beside the size of the group.
  Om().Get_Setting()->NumClump = 35;
  Click("BU_00005");
  Frames(20);
  EXPECT_TRUE(Form(Common::ZT_FORM_CALL).Get_Active());
  EXPECT_EQ(Label("LA_10501")->Text, "0");
  EXPECT_EQ(Label("LA_10502")->Text, "35");
  // Logged out: the login comes first, the dialog after it.
  Click("BU_10502");
  ASSERT_TRUE(sdk_->Answer("init"));
  // The invitation must not be asked for until the login has been answered.
  EXPECT_EQ(sdk_->Count("app_request"), 0);
  ASSERT_TRUE(sdk_->Answer("login", FakeSdk::Ok(R"({"user_id":"me1"})")));
  ASSERT_TRUE(
      sdk_->Answer("app_request", FakeSdk::Ok(R"({"request":"r1","to":["f1","f2","f3"]})")));
  EXPECT_EQ(Label("LA_10501")->Text, "3");
  EXPECT_EQ(Friends().Get_ClumpList().size(), 3u);
  // The same friends again: no change. Logged in: the dialog at once.
  Click("BU_10502");
  // Both ids are already in the group, so the count stays at 3 and does not become 5.
  ASSERT_TRUE(sdk_->Answer("app_request", FakeSdk::Ok(R"({"request":"r2","to":["f2","f1"]})")));
  EXPECT_EQ(Label("LA_10501")->Text, "3");
  EXPECT_EQ(sdk_->Count("login"), 1);
  // Back: the title under it plays its showing again.
  Click("BU_10501");
  Frames(20);
  EXPECT_FALSE(Form(Common::ZT_FORM_CALL).Get_Active());
  EXPECT_TRUE(Form(Common::ZT_FORM_MENU).Get_Active());
}

// Serves the ranking held in rank_ and one small picture for any id. The text is read when the
// request arrives, so a test sets rank_ first and then calls Open; to show another ranking it
// closes the screen with BU_01500 and opens it again.
class RankScreen : public SocialTest {
 protected:
  void SetUp() override {
    SocialTest::SetUp();
    server_.SetHandler([this](const tt::HttpRequestSeen& r) {
      if (r.target == "/rank.txt") return tt::HttpReply{200, rank_, {}, "application/json"};
      if (r.target.rfind("/graph/", 0) == 0)
        return tt::HttpReply{200, Png(8, 8, 0x2266aaff), {}, "image/png"};
      return tt::HttpReply{200, "ok"};
    });
  }
  // Entry k stands at place k + 1 with score 1000 - k, so the list is already best first. Where k
  // % 5 is 1, as for places 2, 7 and 12, there is no social id.
  static std::string Ranking(int n) {
    json a = json::array();
    for (int k = 0; k < n; k++)
      a.push_back({{"score", 1000 - k},
                   {"stage_m", k % 4},
                   {"stage_s", 3},
                   {"fb", k % 5 == 1 ? "" : "p" + std::to_string(k)}});
    return a.dump();
  }
  ztFormRank& Rank() { return static_cast<ztFormRank&>(Form(Common::ZT_FORM_RANK)); }
  void Open() {
    Click("BU_00004");
    Frames(20);
  }
  // Counts the rows of the list only; the first three places have widgets of their own and are not
  // included.
  int Rows_Shown() {
    int n = 0;
    for (auto& r : Rank().Get_List()) n += r.Object->ActiveSelf() ? 1 : 0;
    return n;
  }
  std::string rank_;
};

TEST_F(RankScreen, BuildsItsRowsOnceAndShowsRecordsBestFirst) {
  Begin();
  // 96 rows and the three places above them make 99. They exist before the first opening, all
  // hidden.
  ASSERT_EQ(Rank().Get_List().size(), 96u);
  ASSERT_EQ(Rank().Get_Record().size(), 10u);
  EXPECT_EQ(Rows_Shown(), 0);
  EXPECT_EQ(Rank().Get_List().back().Object->LocalPosition().y, -9590);
  rank_ = "[]";
  // No records: no record row.
  Open();
  for (auto* r : Rank().Get_Record()) EXPECT_FALSE(r->ActiveSelf());
  EXPECT_TRUE(Obj("NoRecords")->ActiveSelf());
  // Added worst first on purpose: 80 has to come out in the first row and 50 in the second.
  Om().Get_RecordManager()->Add_Record(50, 0, 1);
  Om().Get_RecordManager()->Add_Record(80, 1, 0);
  Data().Add_Score(0);
  Click("BU_01500");
  Frames(20);
  Open();
  EXPECT_TRUE(Rank().Get_Record()[0]->ActiveSelf());
  EXPECT_TRUE(Rank().Get_Record()[1]->ActiveSelf());
  EXPECT_FALSE(Rank().Get_Record()[2]->ActiveSelf());
  EXPECT_FALSE(Obj("NoRecords")->ActiveSelf());
  EXPECT_EQ(Rank().Find_Label(1542, Rank().Get_Record()[0])->Text, "80");
  // Stages are stored from 0 and shown from 1, so 1 and 0 read "2 - 1".
  EXPECT_EQ(Rank().Find_Label(1543, Rank().Get_Record()[0])->Text, "2 - 1");
  EXPECT_EQ(Rank().Find_Label(1541, Rank().Get_Record()[1])->Text, "2");
}

TEST_F(RankScreen, ShowsNinetyNinePlacesWithPicturesAndHidesWhatAShorterRankingDoesNotReach) {
  Begin();
  rank_ = Ranking(120);
  Open();
  // Of 120 entries 99 are shown: three at the top and 96 in the rows.
  ASSERT_TRUE(PumpUntil([&] { return Rows_Shown() == 96; }));
  EXPECT_TRUE(Obj("WI_01513")->ActiveSelf());
  EXPECT_EQ(Label("LA_01511")->Text, "1000");
  EXPECT_EQ(Label("LA_01515")->Text, "1 - 4");
  const ztRank& last = Rank().Get_List().back();
  // The last row is index 95, which is entry 98 and place 99, with a score of 902.
  EXPECT_EQ(Rank().Find_Label(1520, last.Object)->Text, std::to_string(1000 - 98));
  EXPECT_EQ(Rank().Find_Label(1522, last.Object)->Text, "99");
  // Place 2 has no social id: the placeholder. Place 99 gets its picture.
  EXPECT_EQ(Texture("TE_01512")->GetTexture(), NoImage());
  ASSERT_TRUE(PumpUntil([&] { return last.Texture->GetTexture() == Cache().Get_FBCache("p98"); }));
  // The comparison above would also hold for two nulls, so the texture itself is checked too.
  EXPECT_NE(last.Texture->GetTexture(), nullptr);
  EXPECT_EQ(Requests("/graph/p119/"), 0);  // beyond place 99
  // Two entries: place 3 and every row go.
  Click("BU_01500");
  Frames(20);
  rank_ = Ranking(2);
  Open();
  ASSERT_TRUE(PumpUntil([&] { return Rows_Shown() == 0; }));
  EXPECT_TRUE(Obj("WI_01512")->ActiveSelf());
  EXPECT_FALSE(Obj("WI_01513")->ActiveSelf());
  // A document that is not a ranking leaves it as it was.
  Click("BU_01500");
  Frames(20);
  rank_ = "not json";
  Open();
  // Nothing is expected to change, so there is no condition to wait for, just time for the bad
  // answer to arrive.
  Frames(20);
  EXPECT_TRUE(Obj("WI_01512")->ActiveSelf());
}

// Verified entries carry the seal on their picture; a ranking without the field (an
// older server) shows none, and a place that lost its mark loses its seal.
TEST_F(RankScreen, VerifiedPlacesShowTheSeal) {
  Begin();
  json a = json::parse(Ranking(6));
  for (int k : {0, 2, 4}) a[k]["verified"] = 1;
  rank_ = a.dump();
  Open();
  // Six entries fill the three top places and three rows.
  ASSERT_TRUE(PumpUntil([&] { return Rows_Shown() == 3; }));
  // Tells whether entry k shows its seal. The first three each have a sprite number of their own
  // (1531 to 1533); the rows share 1525, so the search has to start from the row's object. Entry
  // 4, for example, is row 1. A sprite that is not found counts as no seal.
  auto seal = [&](int k) {
    eng::Object* parent =
        k < 3 ? Obj("WI_0151" + std::to_string(1 + k)) : Rank().Get_List()[k - 3].Object;
    eng::SpriteWidget* s = Rank().Find_Sprite(k < 3 ? 1531 + k : 1525, parent);
    return s && s->GetObject()->ActiveSelf();
  };
  for (int k = 0; k < 6; k++) EXPECT_EQ(seal(k), k % 2 == 0) << "place " << k + 1;
  Click("BU_01500");
  Frames(20);
  rank_ = Ranking(6);
  Open();
  // The old marks can still be up until the new ranking arrives; the seal of place 1 going out is
  // the sign that it has been applied.
  ASSERT_TRUE(PumpUntil([&] { return !seal(0); }));
  for (int k = 0; k < 6; k++) EXPECT_FALSE(seal(k)) << "place " << k + 1;
}

}  // namespace
