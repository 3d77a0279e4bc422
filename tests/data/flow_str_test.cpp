// The play-log upload queue on the real store, screens stand-in and a local game server.
#include <chrono>
#include <thread>

#include "data/str_manager.h"
#include "engine/store/store.h"
#include "engine/ui/widget.h"
#include "engine/util/text.h"
#include "frame/common.h"
#include "frame_fixture.h"
#include "screens/gui_manager.h"

namespace {

constexpr const char* kSave = "/json/save?j=";

class StrQueue : public FrameTest {
 protected:
  void Start() {
    Load();
    Panels();
    Frames(1);
    // The account request of the fresh profile is not a save.
    saves_before_ = Saves().size();
  }
  // Bare panels of the score bar and the game-over screen.
  void Panels() {
    for (const char* name : {"IT_01000", "IT_10100"}) {
      eng::Object* o = engine_->GetScene().NewObject(name);
      o->Add<eng::Panel>();
      o->SetActive(false);
    }
  }
  ztStrManager& Sm() { return *Om().Get_StrManager(); }
  ztGUIManager& Gui() { return *Om().Get_GUIManager(); }
  // The documents the server received at the save endpoint, in arrival order.
  std::vector<std::string> Saves() const {
    std::vector<std::string> out;
    for (auto& t : server_.Targets())
      if (t.rfind(kSave, 0) == 0)
        out.push_back(eng::QueryDecode(t.substr(std::string(kSave).size())));
    return out;
  }
  // Runs `seconds` of game time in 20 ms frames, letting requests finish.
  void RunSeconds(double seconds) {
    int n = static_cast<int>(seconds / 0.02 + 0.5);
    for (int i = 0; i < n; i++) {
      engine_->Frame(0.02);
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  }
  void InPlay() {
    Gui().Display(Common::ZT_FORM_SCORE, true, false);
    Gui().Display(Common::ZT_FORM_DEAD, false, false);
  }
  std::vector<std::string> StoredSlots() const {
    std::vector<std::string> out;
    for (int i = 1; i <= 15; i++)
      out.push_back(eng::Store::Default().GetString("str" + std::to_string(i)));
    return out;
  }
  size_t saves_before_ = 0;
};

TEST_F(StrQueue, AFreshInstallHasNothingToSend) {
  Start();
  EXPECT_TRUE(Sm().Get_StrList().empty());
  RunSeconds(7);
  EXPECT_TRUE(Saves().empty());
}

TEST_F(StrQueue, DocumentsStoredBeforeARestartAreKeptInOrder) {
  eng::Store::Default().SetString("str1", R"({"a":1})");
  eng::Store::Default().SetString("str2", R"({"a":2})");
  eng::Store::Default().SetString("str3", R"({"a":3})");
  // The menu is up at start, so the oldest goes out at once: the server turns it away.
  server_.SetHandler([](const tt::HttpRequestSeen&) { return tt::HttpReply{503, "down"}; });
  Load();
  Panels();
  Frames(1);
  EXPECT_EQ(Sm().Get_StrList(),
            (std::vector<std::string>{R"({"a":1})", R"({"a":2})", R"({"a":3})"}));
  Sm().Add_String(R"({"a":4})");
  auto slots = StoredSlots();
  EXPECT_EQ(slots[3], R"({"a":4})");
  for (int i = 4; i < 15; i++) EXPECT_EQ(slots[static_cast<size_t>(i)], "") << "str" << i + 1;
}

TEST_F(StrQueue, DocumentsQueuedOfflineSurviveARestartAndGoOutAfterIt) {
  server_.SetHandler([](const tt::HttpRequestSeen& r) {
    if (r.target.rfind(kSave, 0) == 0) return tt::HttpReply{503, "offline"};
    return tt::HttpReply{200, "ok"};
  });
  Start();
  for (int i = 1; i <= 3; i++) Sm().Add_String("{\"n\":" + std::to_string(i) + "}");
  RunSeconds(1);  // the first try fails
  // The application ends and starts again on the same store.
  ztMain::Shutdown();
  engine_ = std::make_unique<eng::Engine>();
  server_.SetHandler(nullptr);
  size_t before = Saves().size();
  Start();
  std::vector<std::string> docs = {R"({"n":1})", R"({"n":2})", R"({"n":3})"};
  EXPECT_EQ(Sm().Get_StrList(), docs);
  auto slots = StoredSlots();
  for (size_t i = 3; i < 15; i++) EXPECT_EQ(slots[i], "") << "str" << i + 1;
  RunSeconds(13);
  ASSERT_TRUE(PumpUntil([&] { return Sm().Get_StrList().empty(); }));
  auto saves = Saves();
  EXPECT_EQ(std::vector<std::string>(saves.begin() + static_cast<long>(before), saves.end()), docs);
}

TEST_F(StrQueue, OnlyTheFirstFifteenAreStored) {
  Start();
  InPlay();
  for (int i = 1; i <= 17; i++) Sm().Add_String("{\"n\":" + std::to_string(i) + "}");
  EXPECT_EQ(Sm().Get_StrList().size(), 17u);
  auto slots = StoredSlots();
  EXPECT_EQ(slots.front(), R"({"n":1})");
  EXPECT_EQ(slots.back(), R"({"n":15})");
}

// A second entry object creates the managers again on the same queue: what it already
// holds stays, in order and once, the entries beyond the stored fifteen included.
TEST_F(StrQueue, ASecondEntryKeepsTheWholeQueueOnce) {
  Start();
  InPlay();
  std::vector<std::string> docs;
  for (int i = 1; i <= 17; i++) docs.push_back("{\"n\":" + std::to_string(i) + "}");
  docs[2] = docs[1];  // two equal documents stay two
  for (auto& d : docs) Sm().Add_String(d);
  Load(1, "Main2");
  Frames(1);
  InPlay();
  EXPECT_EQ(Sm().Get_StrList(), docs);
  auto slots = StoredSlots();
  EXPECT_EQ(slots, std::vector<std::string>(docs.begin(), docs.begin() + 15));
}

TEST_F(StrQueue, NothingIsSentDuringARunAndTheOldestGoesWhenTheGameOverScreenOpens) {
  Start();
  InPlay();
  std::string play_log =
      R"({"type":"log_play","uid":12,"point":3,"score":40,"stage_m":0,"stage_s":2,"m":"ab"})";
  Sm().Add_String(play_log);
  Sm().Add_String(R"({"type":"log_play","uid":12,"point":5})");
  RunSeconds(13);
  EXPECT_TRUE(Saves().empty());
  Gui().Display(Common::ZT_FORM_DEAD, true, true);
  ASSERT_TRUE(PumpUntil([&] { return Saves().size() == 1 && Sm().Get_StrList().size() == 1; }));
  EXPECT_EQ(Saves()[0], play_log);
  // Sent with quotes, braces, colons and commas encoded; letters and digits as they are.
  std::string target;
  for (auto& t : server_.Targets())
    if (t.rfind(kSave, 0) == 0) target = t;
  EXPECT_EQ(target.substr(0, 40), "/json/save?j=%7B%22type%22%3A%22log_play");
  EXPECT_NE(target.find("%2C%22uid%22%3A12%2C"), std::string::npos);
  EXPECT_EQ(target.substr(target.size() - 6), "%22%7D");
  EXPECT_EQ(StoredSlots()[0], R"({"type":"log_play","uid":12,"point":5})");
}

TEST_F(StrQueue, OneUploadStartsEverySixSecondsOfGameTimeOldestFirst) {
  Start();
  for (int i = 1; i <= 3; i++) Sm().Add_String("{\"n\":" + std::to_string(i) + "}");
  RunSeconds(1);
  EXPECT_EQ(Saves(), (std::vector<std::string>{R"({"n":1})"}));
  RunSeconds(4.8);  // 5.8 s
  EXPECT_EQ(Saves().size(), 1u);
  RunSeconds(1);  // 6.8 s
  EXPECT_EQ(Saves(), (std::vector<std::string>{R"({"n":1})", R"({"n":2})"}));
  RunSeconds(6);
  EXPECT_EQ(Saves().size(), 3u);
  ASSERT_TRUE(PumpUntil([&] { return Sm().Get_StrList().empty(); }));
  EXPECT_EQ(StoredSlots()[0], "");
  // A paused game (time scale 0) sends nothing.
  Sm().Add_String(R"({"n":4})");
  engine_->SetTimeScale(0);
  for (int i = 0; i < 400; i++) engine_->Frame(0.02);
  EXPECT_EQ(Saves().size(), 3u);
}

TEST_F(StrQueue, AFailedUploadKeepsItsEntryAndIsRetriedSixSecondsLater) {
  int failures = 2;
  server_.SetHandler([&](const tt::HttpRequestSeen& r) {
    if (r.target.rfind(kSave, 0) == 0 && failures > 0) {
      failures--;
      return tt::HttpReply{500, "busy"};
    }
    return tt::HttpReply{200, "ok"};
  });
  Start();
  Sm().Add_String(R"({"n":1})");
  Sm().Add_String(R"({"n":2})");
  RunSeconds(1);
  EXPECT_EQ(Sm().Get_StrList().size(), 2u);
  EXPECT_EQ(StoredSlots()[0], R"({"n":1})");
  RunSeconds(6);
  EXPECT_EQ(Sm().Get_StrList().size(), 2u);
  RunSeconds(6);
  ASSERT_TRUE(PumpUntil([&] { return Sm().Get_StrList().size() == 1; }));
  EXPECT_EQ(Saves(), (std::vector<std::string>{R"({"n":1})", R"({"n":1})", R"({"n":1})"}));
  EXPECT_EQ(Sm().Get_StrList()[0], R"({"n":2})");
  // Any answer text counts as accepted.
  EXPECT_EQ(log_.Count(eng::LogLevel::Info, "HTTP status 500"), 2);
}

TEST_F(StrQueue, AnUploadStillRunningAtTheNextStartIsNotSentTwiceAndRemovesOnlyItsEntry) {
  server_.SetHandler([](const tt::HttpRequestSeen& r) {
    if (r.target.find("slow") != std::string::npos)
      return tt::HttpReply{200, "ok", std::chrono::milliseconds(1500)};
    return tt::HttpReply{200, "ok"};
  });
  Start();
  Sm().Add_String(R"({"n":"slow"})");
  engine_->Frame(0.02);
  ASSERT_TRUE(Sm().Is_Sending());
  // 20 s of game time pass while the first request is still out.
  for (int i = 0; i < 125; i++) engine_->Frame(0.16);
  Sm().Add_String(R"({"n":2})");
  ASSERT_TRUE(PumpUntil([&] { return !Sm().Is_Sending(); }));
  EXPECT_EQ(Saves(), (std::vector<std::string>{R"({"n":"slow"})"}));
  EXPECT_EQ(Sm().Get_StrList(), (std::vector<std::string>{R"({"n":2})"}));
  EXPECT_EQ(StoredSlots()[0], R"({"n":2})");
}

TEST_F(StrQueue, TypedDocumentsNeedAUserIdAndStayInMemory) {
  Start();
  InPlay();
  Sm().Add_String("note", "hello");
  EXPECT_TRUE(Sm().Get_StrList().empty());  // no account yet
}

TEST_F(StrQueue, TypedDocumentsWithAnAccount) {
  eng::Store::Default().SetString("devicekey", "test-device");
  eng::Store::Default().SetInt("uid", 31);
  Start();
  InPlay();
  Sm().Add_String("note", R"(a "b")");
  ASSERT_EQ(Sm().Get_StrList().size(), 1u);
  EXPECT_EQ(Sm().Get_StrList()[0],
            R"({"type":"note","uid":31,"point":0,"score":0,"data":"a "b""})");
  EXPECT_EQ(StoredSlots()[0], "");
}

}  // namespace
