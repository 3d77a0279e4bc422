// The picture queue and cache against a picture host on the local test server.
#include <atomic>
#include <map>
#include <mutex>

#include "engine/core/log.h"
#include "engine/loop/engine.h"
#include "engine/render/texture.h"
#include "engine/ui/widget.h"
#include "frame/main_behaviour.h"
#include "social/cache_manager.h"
#include "social/fb_manager.h"
#include "social_fixture.h"

namespace {

// Drives the picture queue with scratch widgets and a local host that answers by id. A test asks
// for a picture with Add_IconList, runs frames so that the queue can start downloads, and then
// waits until the widget holds the same texture as the cache. Get_DLCount tells how many slots are
// taken, and Downloads how often the host was asked. Answers come from replies_ or, for other ids,
// from a small default PNG sent after delay_.
class Pictures : public SocialTest {
 protected:
  void SetUp() override {
    SocialTest::SetUp();
    server_.SetHandler([this](const tt::HttpRequestSeen& r) {
      const std::string prefix = "/graph/";
      if (r.target.rfind(prefix, 0) != 0) return tt::HttpReply{200, "ok"};
      // Takes the part between the prefix and the next slash: in "/graph/p1/picture" the prefix
      // ends at 7 and the slash is at 9, which leaves the two characters "p1".
      std::string id =
          r.target.substr(prefix.size(), r.target.find('/', prefix.size()) - prefix.size());
      std::lock_guard lock(mutex_);
      auto it = replies_.find(id);
      if (it == replies_.end())
        return tt::HttpReply{200, Png(8, 8, 0x336699ff), delay_, "image/png"};
      return it->second;
    });
  }
  void Reply(const std::string& id, tt::HttpReply r) {
    std::lock_guard lock(mutex_);
    replies_[id] = std::move(r);
  }
  // Scratch texture widgets, one per name, under the title panel.
  eng::TextureWidget* Widget(const std::string& name) {
    if (eng::Object* o = Obj(name)) return o->Get<eng::TextureWidget>();
    eng::Object* o = engine_->GetScene().NewObject(name);
    return o->Add<eng::TextureWidget>();
  }
  // The closing "/picture" keeps "p1" from also counting the requests for "p10".
  int Downloads(const std::string& id) { return Requests("/graph/" + id + "/picture"); }
  bool Shows_Picture(eng::TextureWidget* w, const std::string& id) {
    auto t = w->GetTexture();
    // The cache gives null for an id it does not hold, so without the first test a widget with no
    // texture would pass as showing a picture that never came.
    return t && t == Cache().Get_FBCache(id);
  }

  std::mutex mutex_;
  // Guarded by mutex_, since both Reply and the server's handler use it. A reply set here brings
  // its own delay and ignores delay_.
  std::map<std::string, tt::HttpReply> replies_;
  std::chrono::milliseconds delay_{0};
};

TEST_F(Pictures, OneStartAFrameTwoInFlightAndCachedForTheRun) {
  Begin();
  // Long enough to keep the first two downloads in flight during the five frames counted below.
  delay_ = std::chrono::milliseconds(400);
  auto* a = Widget("w_a");
  auto* b = Widget("w_b");
  auto* c = Widget("w_c");
  Fb().Add_IconList("p1", a);
  Fb().Add_IconList("p2", b);
  Fb().Add_IconList("p3", c);
  EXPECT_EQ(a->GetTexture(), NoImage());  // the placeholder meanwhile
  Frames(1);
  EXPECT_EQ(Fb().Get_DLCount(), 1);
  Frames(1);
  EXPECT_EQ(Fb().Get_DLCount(), 2);
  Frames(3);
  EXPECT_EQ(Fb().Get_DLCount(), 2);  // the third waits for a free slot
  EXPECT_FALSE(Fb().Get_IconList()[2].bDownload);
  // The third can start only when a slot is freed, and then takes its own 400 ms, so by the time
  // it shows the first two have landed as well.
  ASSERT_TRUE(PumpUntil([&] { return Shows_Picture(c, "p3"); }));
  EXPECT_TRUE(Shows_Picture(a, "p1"));
  EXPECT_TRUE(Shows_Picture(b, "p2"));
  EXPECT_EQ(Fb().Get_DLCount(), 0);
  // Asked again: set at once, no download.
  auto* d = Widget("w_d");
  Fb().Add_IconList("p1", d);
  // Checked before any frame runs: a cached picture is set inside the call itself.
  EXPECT_TRUE(Shows_Picture(d, "p1"));
  Frames(5);
  EXPECT_EQ(Downloads("p1"), 1);
  // An empty id never reaches the queue.
  size_t queued = Fb().Get_IconList().size();
  Fb().Add_IconList("", d);
  EXPECT_EQ(Fb().Get_IconList().size(), queued);
}

TEST_F(Pictures, BadAnswersAreNotCachedAndAreTriedAgain) {
  Begin();
  std::string big = Png(8, 8, 0xff0000ff);
  // One byte over the limit. The valid PNG at the front is left intact, so the size alone is the
  // reason to refuse it.
  big.resize(ztFBManager::kMaxPictureBytes + 1, '\0');
  struct Case {
    const char* id;
    tt::HttpReply reply;
    const char* why;
  };
  const Case cases[] = {
      {"e404", {404, "no such user"}, "HTTP status 404"},
      {"text", {200, "<html>hello</html>"}, "not a PNG"},
      {"huge", {200, big, {}, "image/png"}, "answer of"},
      {"wide", {200, Png(300, 200, 0x00ff00ff), {}, "image/png"}, "image of 300x200"},
      {"jpeg", {200, "\xff\xd8\xff\xe0 not a png", {}, "image/jpeg"}, "not a PNG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Reply(c.id, c.reply);
    auto* w = Widget(std::string("w_") + c.id);
    Fb().Add_IconList(c.id, w);
    // Both conditions are needed: the count of slots is also 0 before the queue has started this
    // download.
    ASSERT_TRUE(PumpUntil([&] { return Downloads(c.id) == 1 && Fb().Get_DLCount() == 0; }));
    EXPECT_EQ(Cache().Get_FBCache(c.id), nullptr);
    EXPECT_EQ(w->GetTexture(), NoImage());
    EXPECT_GE(
        log_.Count(eng::LogLevel::Warning, std::string("Picture ") + c.id + " refused: " + c.why),
        1);
    // Fixed on the host: the next request downloads it and keeps it.
    Reply(c.id, {200, Png(16, 16, 0x123456ff), {}, "image/png"});
    Fb().Add_IconList(c.id, w);
    ASSERT_TRUE(PumpUntil([&] { return Shows_Picture(w, c.id); }));
    EXPECT_EQ(Downloads(c.id), 2);
  }
}

TEST_F(Pictures, ALatePictureDoesNotLandOnAWidgetThatMovedOn) {
  Begin();
  Reply("slow", {200, Png(8, 8, 0xff00ffff), std::chrono::milliseconds(500), "image/png"});
  auto* w = Widget("w_row");
  Fb().Add_IconList("slow", w);
  // One frame puts "slow" in flight before the widget is asked to show something else.
  Frames(1);
  ASSERT_EQ(Fb().Get_DLCount(), 1);
  // The row now shows another player, then one without a picture.
  Fb().Add_IconList("fast", w);
  ASSERT_TRUE(PumpUntil([&] { return Shows_Picture(w, "fast"); }));
  // The late picture is still kept in the cache; waiting for it there makes sure that it has
  // arrived before the widget is checked again.
  ASSERT_TRUE(PumpUntil([&] { return Cache().Get_FBCache("slow") != nullptr; }));
  EXPECT_TRUE(Shows_Picture(w, "fast"));
  Fb().Add_IconList("slow2", w);
  Frames(1);
  Fb().Set_NoImage(w);
  ASSERT_TRUE(PumpUntil([&] { return Cache().Get_FBCache("slow2") != nullptr; }));
  EXPECT_EQ(w->GetTexture(), NoImage());
}

TEST_F(Pictures, CancelledDownloadsGiveTheirSlotBack) {
  Begin();
  // Far longer than the test needs to reach the cancel, so both slots are still taken by then.
  delay_ = std::chrono::milliseconds(3000);
  Fb().Add_IconList("c1", Widget("w1"));
  Fb().Add_IconList("c2", Widget("w2"));
  Frames(2);
  ASSERT_EQ(Fb().Get_DLCount(), 2);
  engine_->Tasks().CancelOwner(ztMain::Get_Instance());
  // No frame runs in between: the slots must come back during the cancel itself, or the queue
  // would stay full.
  EXPECT_EQ(Fb().Get_DLCount(), 0);
  // The queue goes on.
  delay_ = std::chrono::milliseconds(0);
  auto* w = Widget("w3");
  Fb().Add_IconList("c3", w);
  ASSERT_TRUE(PumpUntil([&] { return Shows_Picture(w, "c3"); }));
}

TEST_F(Pictures, TheSameIdAskedTwiceBeforeItArrivesIsDownloadedForEachWidget) {
  Begin();
  delay_ = std::chrono::milliseconds(200);
  auto* a = Widget("w_a");
  auto* b = Widget("w_b");
  Fb().Add_IconList("twice", a);
  Fb().Add_IconList("twice", b);
  ASSERT_TRUE(PumpUntil([&] { return Shows_Picture(a, "twice") && Shows_Picture(b, "twice"); }));
  // Neither request finds the picture in the cache when it starts, and requests for one id are not
  // merged, so each widget costs a download.
  EXPECT_EQ(Downloads("twice"), 2);
}

}  // namespace
