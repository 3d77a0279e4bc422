// Login, the name record, the friend list, sharing and invitations through a FakeSdk;
// the name record and the friends' progress against the real game server.
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "data/char_data.h"
#include "data/setting.h"
#include "engine/core/log.h"
#include "engine/render/image.h"
#include "engine/store/store.h"
#include "engine/ui/widget.h"
#include "engine/util/text.h"
#include "frame/common.h"
#include "game/char_manager.h"
#include "screens/gui_manager.h"
#include "social/fb_manager.h"
#include "social/friend_manager.h"
#include "social_fixture.h"

namespace {

using nlohmann::json;

// The SDK is a fake that holds each call until the test answers it. Answer runs the callback at
// once, so its direct effects can be checked on the next line, while work that goes through the
// server needs PumpUntil.
class FbManager : public SocialTest {
 protected:
  // The title's friend-call button, then the invite button.
  void Invite() {
    Click("BU_00005");
    // The first tap needs some frames to take effect before the second button can be tapped.
    Frames(20);
    Click("BU_10502");
  }
  // Builds the answer to the friends query, such as
  // {"friends":{"data":[{"id":"f1","name":"One"}]}}.
  std::string Friend_List(std::initializer_list<std::pair<const char*, const char*>> friends) {
    json data = json::array();
    for (auto& [id, name] : friends) data.push_back({{"id", id}, {"name", name}});
    return json{{"friends", {{"data", data}}}}.dump();
  }
};

TEST_F(FbManager, InviteLogsInFirstThenTheNameRecordReachesTheServerOnce) {
  Start_Server();
  Begin();
  // The link made later ties a social id to a player, so the test first waits for the server to
  // give this one a UID.
  ASSERT_TRUE(PumpUntil([&] { return Om().Get_CharManager()->Get_UID() != 0; }));
  Invite();
  // No dialog before the login has answered.
  EXPECT_EQ(sdk_->Count("app_request"), 0);
  ASSERT_TRUE(sdk_->Answer("init"));
  // The order is fixed: the invitation asks for init, the init answer brings the login, and the
  // login answer opens the dialog that was asked for at the start.
  ASSERT_EQ(sdk_->Count("login"), 1);
  EXPECT_EQ(sdk_->Last("login")->arg, "public_profile,publish_actions,user_friends");
  ASSERT_TRUE(sdk_->Answer("login", FakeSdk::Ok(R"({"user_id":"u100"})")));
  EXPECT_EQ(Data().Get_FB(), "u100");
  EXPECT_EQ(sdk_->Count("app_request"), 1);
  const auto& req = sdk_->Last("app_request")->request;
  EXPECT_EQ(req.message, "Facebook message !");
  EXPECT_EQ(req.title, "Tumbleton");
  EXPECT_EQ(req.filters, std::vector<std::string>{"app_non_users"});
  // No recipients and no limit are preset; the choice is left to the dialog.
  EXPECT_TRUE(req.to.empty());
  EXPECT_FALSE(req.max_recipients.has_value());
  // The login starts two graph calls, one for friends and one for the name. Answers are matched by
  // the start of the path, so the test can answer the name and leave the friends waiting.
  EXPECT_EQ(sdk_->Waiting("graph", "me?fields=friends.fields(name,id)"), 1);
  ASSERT_TRUE(sdk_->Answer("graph", FakeSdk::Ok(R"({"name":"Ann Lee"})"), "me?fields=name"));
  // The flag is set after the game server has answered, so it needs pumping and not just the SDK's
  // answer.
  ASSERT_TRUE(PumpUntil([&] { return Data().Get_FBSave() == 1; }));
  EXPECT_EQ(eng::Store::Default().GetString("fb_name"), "Ann Lee");
  // The server has the link: the player shows up among someone's friends.
  json shown = json::parse(Server_Get("/friend/show?j=%5B%7B%22id%22%3A%22u100%22%7D%5D"));
  // The query decodes to [{"id":"u100"}], so one entry is the full result.
  ASSERT_EQ(shown["friend"].size(), 1u);
  EXPECT_EQ(shown["friend"][0]["fb"], "u100");
  // A later login of the same account does not send the name again.
  Fb().Logout();
  Log_In("u100");
  // Count includes answered calls, so 1 means that the second login added none.
  EXPECT_EQ(sdk_->Count("graph", "me?fields=name"), 1);
  // The invitation ran once: the new login does not open it again.
  EXPECT_EQ(sdk_->Count("app_request"), 1);
}

TEST_F(FbManager, ALoginHeldAtSetUpSendsTheNameRecordWhileItIsNotSaved) {
  eng::Store::Default().SetString("fb", "u7");
  // The SDK already holds the same account that the store remembers, so the init answer is enough
  // and no login dialog opens.
  sdk_->user = "u7";
  Begin();
  ASSERT_TRUE(sdk_->Answer("init"));  // the title asked
  EXPECT_EQ(sdk_->Count("login"), 0);
  EXPECT_EQ(Fb().Get_FBID(), "u7");
  ASSERT_TRUE(sdk_->Answer("graph", FakeSdk::Ok(R"({"name":"Bo"})"), "me?fields=name"));
  ASSERT_TRUE(PumpUntil([&] { return Requests("json/save") == 1; }));
  EXPECT_EQ(Data().Get_FBSave(), 1);  // the test server answers "ok"
  // The newest request is the save. Its JSON travels encoded in the URL, so the expected piece is
  // encoded the same way before the search.
  std::string url = Events("http").back()["url"];
  EXPECT_NE(url.find(eng::QueryEncode(R"("type":"save_fb")")), std::string::npos) << url;
}

TEST_F(FbManager, AnotherAccountResetsTheNameFlagAndTheFriendList) {
  eng::Store::Default().SetString("fb", "u7");
  // The name of u7 counts as saved already, which is why its login below must not ask for the name
  // again.
  eng::Store::Default().SetInt("fb_save", 1);
  Begin();
  ASSERT_TRUE(sdk_->Answer("init"));
  ASSERT_TRUE(sdk_->Answer("login", FakeSdk::Ok(R"({"user_id":"u7"})")));
  EXPECT_EQ(sdk_->Count("graph", "me?fields=name"), 0);  // saved before
  ASSERT_TRUE(sdk_->Answer("graph", FakeSdk::Ok(Friend_List({{"f1", "One"}, {"f2", "Two"}})),
                           "me?fields=friends"));
  EXPECT_EQ(Friends().Get_FriendList().size(), 2u);
  Fb().Logout();
  // After a logout the set-up runs from the start, with a new init call that has to be answered
  // before the login.
  Fb().Init();
  ASSERT_TRUE(sdk_->Answer("init"));
  ASSERT_TRUE(sdk_->Answer("login", FakeSdk::Ok(R"({"user_id":"u8"})")));
  EXPECT_EQ(Data().Get_FB(), "u8");
  // The flag belongs to the account: going from u7 to u8 puts it back to 0, and that makes the
  // name query run again.
  EXPECT_EQ(Data().Get_FBSave(), 0);
  EXPECT_EQ(sdk_->Count("graph", "me?fields=name"), 1);  // the new account gets linked
  // Checked before the new list is answered, so u8 does not see the friends of u7 in the meantime.
  EXPECT_TRUE(Friends().Get_FriendList().empty());
  ASSERT_TRUE(
      sdk_->Answer("graph", FakeSdk::Ok(Friend_List({{"f3", "Three"}})), "me?fields=friends"));
  ASSERT_EQ(Friends().Get_FriendList().size(), 1u);
  EXPECT_EQ(Friends().Get_FriendList()[0].stFB, "f3");
}

// A login can be refused in two ways: as an SDK error, or as a successful result that says
// cancelled. Both must lead to the same behaviour.
class RefusedLogin : public FbManager, public testing::WithParamInterface<const char*> {};

TEST_P(RefusedLogin, IsNotOfferedAgainUnasked) {
  eng::Store::Default().SetString("fb", "u7");
  Begin();
  ASSERT_TRUE(sdk_->Answer("init"));
  std::string how = GetParam();
  ASSERT_TRUE(sdk_->Answer("login", how == "error" ? FakeSdk::Error("login failed")
                                                   : FakeSdk::Ok(R"({"cancelled":true})")));
  // The title shown again asks for the set-up, but no dialog opens.
  Gui().Display(Common::ZT_FORM_MENU, true, false);
  Frames(5);
  // Still the one call from the start. The stored account u7 brought it about, and the refusal
  // keeps the title from asking again.
  EXPECT_EQ(sdk_->Count("login"), 1);
  // The player's own invitation does open it, and runs once logged in.
  Invite();
  // A tap by the player lifts that block, and the invitation waits for the new login to succeed.
  EXPECT_EQ(sdk_->Count("login"), 2);
  ASSERT_TRUE(sdk_->Answer("login", FakeSdk::Ok(R"({"user_id":"u7"})")));
  EXPECT_EQ(sdk_->Count("app_request"), 1);
}
INSTANTIATE_TEST_SUITE_P(FbManager, RefusedLogin, testing::Values("error", "cancelled"));

TEST_F(FbManager, SocialIdsFromTheNetworkAreChecked) {
  Begin();
  Log_In("ok_id-1");
  // 65 letters, all of them allowed ones, so this id is refused for its length alone.
  std::string long_id(65, 'a');
  std::string list = R"({"friends":{"data":[{"id":"good_1","name":"G"},{"id":"a b","name":"S"},)"
                     R"({"id":"x\"y","name":"Q"},{"id":")" +
                     long_id + R"(","name":"L"},{"id":"","name":"E"},{"id":"0","name":"Z"}]}})";
  ASSERT_TRUE(sdk_->Answer("graph", FakeSdk::Ok(list), "me?fields=friends"));
  ASSERT_EQ(Friends().Get_FriendList().size(), 1u);
  EXPECT_EQ(Friends().Get_FriendList()[0].stFB, "good_1");
  // Five of the six entries are dropped but three warnings are logged, so two of them go without
  // one.
  EXPECT_EQ(log_.Count(eng::LogLevel::Warning, "Social id dropped"), 3);
  // Invitation recipients too.
  Fb().Set_Mode(1);
  Fb().App_Request();
  ASSERT_TRUE(sdk_->Answer("app_request",
                           FakeSdk::Ok(R"({"request":"r1","to":["f_1","bad/id","f_2","f_1"]})")));
  // Of the four recipients the malformed one is dropped and the repeated f_1 is kept once, in the
  // order of first appearance. The store receives the same list as JSON text.
  EXPECT_EQ(Friends().Get_ClumpList(), (std::vector<std::string>{"f_1", "f_2"}));
  EXPECT_EQ(eng::Store::Default().GetString("clump"), R"(["f_1","f_2"])");
  // A login whose id is malformed counts as no login.
  Fb().Logout();
  Fb().Init();
  ASSERT_TRUE(sdk_->Answer("init"));
  ASSERT_TRUE(sdk_->Answer("login", FakeSdk::Ok(R"({"user_id":"a&b=c"})")));
  // The bad id leaves the player logged out, and the earlier ok_id-1 does not remain either.
  EXPECT_EQ(Fb().Get_FBID(), "");
  EXPECT_EQ(Data().Get_FB(), "");
}

TEST_F(FbManager, InvitationAnswersThatNameNobodyChangeNothing) {
  Begin();
  Log_In("me1");
  // The answers are a cancelled dialog, a request without recipients, one with an empty list, and
  // recipients without a request id. None of them may change the list or open the call form.
  const char* answers[] = {R"({"cancelled":true})", R"({"request":"r1"})",
                           R"({"request":"r1","to":[]})", R"({"to":["x"]})"};
  for (const char* a : answers) {
    SCOPED_TRACE(a);
    // Cleared each round so that the display count below covers this answer alone.
    events_.clear();
    Fb().App_Request();
    ASSERT_TRUE(sdk_->Answer("app_request", FakeSdk::Ok(a)));
    EXPECT_TRUE(Friends().Get_ClumpList().empty());
    EXPECT_EQ(Count("display", "form", Common::ZT_FORM_CALL), 0);
  }
  // The answer without a request id is logged as an error, once, with its full text.
  EXPECT_EQ(log_.Count(eng::LogLevel::Error, R"(CB_AppRequest = {"to":["x"]})"), 1);
}

class Share : public FbManager {
 protected:
  void Game_Over(int score) {
    // Add_Score adds to what is there, so the score is cleared first to end at exactly `score`.
    Data().Clear_Score();
    Data().Add_Score(score);
    Gui().Display(Common::ZT_FORM_DEAD, true, false);
    Frames(5);
  }
  // Counts the add_point events whose amount equals the share reward. It is a number of payments,
  // not a sum of points.
  int Points_Paid() { return Count("add_point", "points", Om().Get_Setting()->iSharePoint); }
};

TEST_F(Share, PaysOnlyForAPostThatWentThroughOnePostAtATime) {
  Begin();
  Log_In("me1");
  Game_Over(150);
  Click("BU_10104");
  ASSERT_EQ(sdk_->Waiting("graph", "me/photos"), 1);
  // Points into the calls vector, which may move when a new call is recorded. Everything needed
  // from the post is therefore read before the next tap that posts.
  const FakeSdk::Call* post = nullptr;
  for (auto& c : sdk_->calls)
    if (c.arg == "me/photos") post = &c;
  ASSERT_NE(post, nullptr);
  EXPECT_EQ(post->method, sdk::social::Method::Post);
  ASSERT_TRUE(post->form.has_value());
  ASSERT_EQ(post->form->fields.size(), 2u);
  EXPECT_EQ(post->form->fields[0].name, "image");
  EXPECT_TRUE(post->form->fields[0].is_data);
  // The first four bytes of the PNG signature, which show that the field holds an encoded picture
  // and not raw pixels.
  EXPECT_EQ(post->form->fields[0].value.substr(0, 4), "\x89PNG");
  {
    // Kept for looking at: the game-over screen over the scene, as posted.
    std::filesystem::create_directories(std::string(TT_BINARY_DIR) + "/social");
    // Overwritten on each run; no check reads it back. The checks decode the bytes from the form
    // itself.
    std::ofstream(std::string(TT_BINARY_DIR) + "/social/share.png", std::ios::binary)
        << post->form->fields[0].value;
    eng::Image shot = eng::DecodeImage(post->form->fields[0].value);
    EXPECT_EQ(shot.width, 480);
    EXPECT_EQ(shot.height, 800);
  }
  EXPECT_EQ(post->form->fields[1].name, "message");
  EXPECT_EQ(post->form->fields[1].value,
            "Tumbleton.  The latest and best flappy game release in 2017!");
  // Greyed until the answer; a second tap posts nothing more.
  EXPECT_FALSE(Button("BU_10104")->IsEnabled);
  // Calls the manager directly, past the greyed button: it must refuse by itself while a post is
  // waiting.
  EXPECT_FALSE(Fb().FB_Post());
  EXPECT_EQ(sdk_->Count("graph", "me/photos"), 1);
  // A failure pays nothing and lets the player try again.
  ASSERT_TRUE(sdk_->Answer("graph", FakeSdk::Error("HTTP status 500"), "me/photos"));
  // Gives the game time to act on the answer, so that a wrong payment would have shown up by the
  // check below.
  Wait_Ms(400);
  EXPECT_EQ(Points_Paid(), 0);
  EXPECT_TRUE(Button("BU_10104")->IsEnabled);
  EXPECT_EQ(log_.Count(eng::LogLevel::Error, "CB_Post error Response : HTTP status 500"), 1);
  Click("BU_10104");
  ASSERT_TRUE(sdk_->Answer("graph", FakeSdk::Ok(R"({"id":"p1"})"), "me/photos"));
  Wait_Ms(400);
  EXPECT_EQ(Points_Paid(), 1);
  // After a paid share the button stays off, so one game over cannot be paid twice.
  EXPECT_FALSE(Button("BU_10104")->IsEnabled);
  // The share ran: a later login posts nothing by itself.
  Fb().Logout();
  Log_In("me1");
  // The two are the failed post and the paid one; the new login added no third.
  EXPECT_EQ(sdk_->Count("graph", "me/photos"), 2);
}

TEST_F(Share, WhileLoggedOutPostsAfterTheLoginAndAFailedLoginGivesTheButtonBack) {
  Begin();
  // A message in the settings replaces the default text that the test above expects.
  Om().Get_Setting()->stFBMsg = "Look at my pig";
  Game_Over(150);
  Click("BU_10104");
  EXPECT_EQ(sdk_->Count("graph", "me/photos"), 0);
  ASSERT_TRUE(sdk_->Answer("init"));
  // The tap while logged out is remembered as a share to run after the login. The error drops it
  // and enables the button again without posting.
  ASSERT_TRUE(sdk_->Answer("login", FakeSdk::Error("no network")));
  Frames(5);
  EXPECT_TRUE(Button("BU_10104")->IsEnabled);
  EXPECT_EQ(sdk_->Count("graph", "me/photos"), 0);
  Click("BU_10104");
  // The second tap leads straight to a login, since init has already been answered. This time the
  // success sends the waiting post without another tap.
  ASSERT_TRUE(sdk_->Answer("login", FakeSdk::Ok(R"({"user_id":"me2"})")));
  ASSERT_EQ(sdk_->Waiting("graph", "me/photos"), 1);
  const FakeSdk::Call* post = nullptr;
  for (auto& c : sdk_->calls)
    if (c.arg == "me/photos") post = &c;
  ASSERT_TRUE(post && post->form);
  EXPECT_EQ(post->form->fields[1].value, "Look at my pig");
  ASSERT_TRUE(sdk_->Answer("graph", FakeSdk::Ok(R"({"id":"p1"})"), "me/photos"));
  Wait_Ms(400);
  EXPECT_EQ(Points_Paid(), 1);
}

}  // namespace
