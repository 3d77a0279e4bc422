// The two ad-network stand-ins on a real engine with the UI system: load times and fill
// from the settings, the house video and its close button, the banner strip, ad SDK A's
// events from its own thread and ad SDK B's results on the loop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "engine/core/scene.h"
#include "engine/core/trace.h"
#include "engine/loop/engine.h"
#include "engine/ui/ui_root.h"
#include "engine/ui/widget.h"
#include "sdk/ads_a/ads_a.h"
#include "sdk/ads_b/ads_b.h"
#include "sdk/ads_house/house_ads.h"
#include "sdk/ads_house/house_settings.h"

namespace {

using sdk::ads::Fill;
using sdk::ads::HouseAds;
using sdk::ads::HouseSettings;

class AdsSdk : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = sdk::ads::Settings();
    sdk::ads::Settings() = HouseSettings{};
    eng::Trace::SetSink([this](const nlohmann::json& e) {
      // Ad SDK A raises events on its own thread, so the sink can be called from outside the loop.
      std::lock_guard lock(mu_);
      events_.push_back(e);
    });
    engine_ = std::make_unique<eng::Engine>();
    eng::UISystem::Of(*engine_);
  }
  void TearDown() override {
    a_.reset();
    b_.reset();
    engine_.reset();
    eng::Trace::SetSink(nullptr);
    sdk::ads::Settings() = saved_;
  }
  // Frames of 1/60 s until `ms` of real time more have passed.
  void Run_Ms(int ms) {
    // The small tolerance absorbs rounding in the summed frame times. Without it, 100 ms, which is
    // six frames, could run a seventh.
    double until = engine_->RealTimeMs() + ms;
    while (engine_->RealTimeMs() < until - 1e-6) engine_->Frame(1 / 60.0);
  }
  // Lists the operations of one source in order, with the event's name appended where there is
  // one, as in "event rewarded".
  std::vector<std::string> Ops(const std::string& ev) {
    std::lock_guard lock(mu_);
    std::vector<std::string> out;
    for (auto& e : events_)
      if (e["ev"] == ev)
        out.push_back(e.value("op", "") +
                      (e.contains("event") ? " " + e["event"].get<std::string>() : ""));
    return out;
  }
  bool Video_Up() { return HouseAds::Of(*engine_).Video_Up(); }
  // True does not mean the game's handler ran: a click on a button under the video also returns
  // true.
  bool Click(const std::string& name) { return eng::UISystem::Of(*engine_).ClickObject(name); }
  eng::Object* Obj(const std::string& name) { return engine_->GetScene().Find(name); }

  HouseSettings saved_;
  std::unique_ptr<eng::Engine> engine_;
  std::unique_ptr<sdk::ads_a::Sdk> a_;
  std::unique_ptr<sdk::ads_b::Sdk> b_;
  std::mutex mu_;
  std::vector<nlohmann::json> events_;
};

struct SettingCase {
  const char* key;
  const char* value;
  bool ok;
};

class AdsSettings : public testing::TestWithParam<SettingCase> {};

TEST_P(AdsSettings, EachKeyTakesItsValuesAndRefusesOthers) {
  const SettingCase& c = GetParam();
  HouseSettings s;
  HouseSettings before = s;
  // Set answers with an error text, so an empty string means the value was taken.
  std::string e = s.Set(c.key, c.value);
  EXPECT_EQ(e.empty(), c.ok) << e;
  // A refused value must leave the old one in place; this is checked on the two numeric fields.
  if (!c.ok) {
    EXPECT_EQ(s.video_a.load_ms, before.video_a.load_ms);
    EXPECT_EQ(s.video_ms, before.video_ms);
  }
}

// The cases sit at the edges: a load time may be 0 but not negative or carry a unit, and 499 is
// too short for a video. An unknown key is refused like a bad value.
INSTANTIATE_TEST_SUITE_P(
    Ads, AdsSettings,
    testing::Values(SettingCase{"a_load_ms", "0", true}, SettingCase{"a_load_ms", "250", true},
                    SettingCase{"a_load_ms", "-1", false}, SettingCase{"a_load_ms", "1s", false},
                    SettingCase{"b_fill", "no_fill", true}, SettingCase{"b_fill", "error", true},
                    SettingCase{"a_fill", "maybe", false}, SettingCase{"banner_fill", "fill", true},
                    SettingCase{"video_ms", "499", false}, SettingCase{"video_ms", "3000", true},
                    SettingCase{"a_events", "closed_first", true},
                    SettingCase{"a_events", "both", false}, SettingCase{"volume", "1", false}));

TEST(AdsSettingsBlock, NumbersAndTextsFromTheConfigBlock) {
  HouseSettings s;
  std::vector<std::string> errors;
  // A number may be given as a number or as text: 20 and "900" are both taken.
  EXPECT_TRUE(
      s.Load(nlohmann::json::parse(R"({"a_load_ms":20,"b_fill":"no_fill","video_ms":"900"})"),
             "config.json", errors));
  EXPECT_EQ(s.video_a.load_ms, 20);
  EXPECT_EQ(s.video_b.fill, Fill::NoFill);
  EXPECT_EQ(s.video_ms, 900);
  EXPECT_FALSE(s.Load(nlohmann::json::parse(R"({"a_fill":true,"x":1})"), "config.json", errors));
  // Loading goes on after the first bad entry, so the wrong type and the unknown key are both
  // reported. The count of 2 also shows that the good block before added no error.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], "config.json: a_fill: expected fill, no_fill or error, not 'true'");
  EXPECT_FALSE(s.Load(nlohmann::json::array(), "config.json", errors));
}

TEST_F(AdsSdk, ALoadsOnceAfterItsLoadTimeAndShowsOneVideo) {
  sdk::ads::Settings().video_a.load_ms = 300;
  sdk::ads::Settings().video_ms = 1000;
  // The loop waits for A's thread to deliver, so the handlers have run by the time Run_Ms returns.
  sdk::ads::Settings().wait_for_events = true;
  a_ = sdk::ads_a::MakeStandIn();
  auto& video = a_->RewardedVideo();
  std::vector<std::string> got;
  std::thread::id loop = std::this_thread::get_id();
  std::atomic<int> off_loop{0};
  std::mutex got_mu;
  auto note = [&](const char* what) {
    // The text is captured by value, because the parameter is gone when the handler runs; the rest
    // are locals of the test and are taken by reference.
    return [&, what] {
      if (std::this_thread::get_id() != loop) off_loop++;
      std::lock_guard lock(got_mu);
      got.push_back(what);
    };
  };
  int c = video.OnAdClosed(note("closed"));
  int r = video.OnAdRewarded(note("rewarded"));
  video.LoadAd(sdk::ads_a::AdRequest::Builder().Build(), "unit");
  video.LoadAd(sdk::ads_a::AdRequest::Builder().Build(), "unit");  // ignored: loading
  // This makes 17 frames, about 283 ms and short of the 300 ms load time. The next call adds three
  // more and reaches 333 ms.
  Run_Ms(280);
  EXPECT_FALSE(video.IsLoaded());
  Run_Ms(40);
  EXPECT_TRUE(video.IsLoaded());
  video.Show();
  EXPECT_TRUE(Video_Up());
  video.Show();  // one is up: nothing more
  // Showing uses the ad up at once, not when the video ends.
  EXPECT_FALSE(video.IsLoaded());
  Run_Ms(1020);
  EXPECT_FALSE(Video_Up());
  EXPECT_EQ(got, (std::vector<std::string>{"rewarded", "closed"}));
  EXPECT_EQ(off_loop, 2);          // both from the SDK's own thread
  EXPECT_FALSE(video.IsLoaded());  // one video per load
  video.Show();
  EXPECT_FALSE(Video_Up());
  // Refused calls are traced too: two loads lead to one "loaded", and three shows to one pair of
  // events.
  EXPECT_EQ(Ops("ads_a"), (std::vector<std::string>{"load", "load", "loaded", "show", "show",
                                                    "event rewarded", "event closed", "show"}));
  // a_ lives until TearDown, longer than the locals these handlers refer to.
  video.Unsubscribe(c);
  video.Unsubscribe(r);
}

TEST_F(AdsSdk, AClosedEarlyGivesOnlyTheCloseAndClosedFirstReversesTheOrder) {
  sdk::ads::Settings().video_a.load_ms = 0;
  sdk::ads::Settings().video_ms = 800;
  sdk::ads::Settings().wait_for_events = true;
  a_ = sdk::ads_a::MakeStandIn();
  auto& video = a_->RewardedVideo();
  std::vector<std::string> got;
  std::mutex m;
  video.OnAdClosed([&] {
    std::lock_guard l(m);
    got.push_back("closed");
  });
  video.OnAdRewarded([&] {
    std::lock_guard l(m);
    got.push_back("rewarded");
  });
  video.LoadAd({}, "unit");
  Run_Ms(20);
  video.Show();
  // Closing 300 ms into a video of 800 ms earns no reward, so the close is the one event expected.
  Run_Ms(300);
  EXPECT_TRUE(Click(HouseAds::kCloseButton));
  EXPECT_FALSE(Video_Up());
  EXPECT_EQ(got, (std::vector<std::string>{"closed"}));
  got.clear();
  sdk::ads::Settings().rewarded_first = false;
  video.LoadAd({}, "unit");
  Run_Ms(20);
  video.Show();
  Run_Ms(820);
  EXPECT_EQ(got, (std::vector<std::string>{"closed", "rewarded"}));
}

TEST_F(AdsSdk, ANoFillAndALoadErrorLeaveNothingLoaded) {
  for (Fill fill : {Fill::NoFill, Fill::Error}) {
    events_.clear();
    sdk::ads::Settings().video_a = {100, fill};
    a_ = sdk::ads_a::MakeStandIn();
    a_->RewardedVideo().LoadAd({}, "unit");
    Run_Ms(200);
    EXPECT_FALSE(a_->RewardedVideo().IsLoaded());
    a_->RewardedVideo().Show();
    EXPECT_FALSE(Video_Up());
    std::lock_guard lock(mu_);
    // Stays false if no load_failed event comes, and turns false if its text is wrong, so one
    // check covers both.
    bool failed = false;
    for (auto& e : events_)
      if (e["ev"] == "ads_a" && e["op"] == "load_failed")
        failed = e["error"] == (fill == Fill::NoFill ? "no fill" : "network error");
    EXPECT_TRUE(failed);
  }
}

// The events come from A's thread while the loop runs and nothing waits for them: the
// handlers only post into a locked inbox, which the loop drains each frame.
TEST_F(AdsSdk, AEventsArriveFromItsThreadWhileTheLoopRuns) {
  sdk::ads::Settings().video_a.load_ms = 0;
  sdk::ads::Settings().video_ms = 500;
  sdk::ads::Settings().wait_for_events = false;
  a_ = sdk::ads_a::MakeStandIn();
  auto& video = a_->RewardedVideo();
  std::mutex inbox_mu;
  std::vector<int> inbox;
  std::vector<int> drained;
  video.OnAdRewarded([&] {
    std::lock_guard l(inbox_mu);
    inbox.push_back(1);
  });
  video.OnAdClosed([&] {
    std::lock_guard l(inbox_mu);
    inbox.push_back(2);
  });
  for (int round = 0; round < 20; round++) {
    video.LoadAd({}, "unit");
    engine_->Frame(1 / 60.0);
    ASSERT_TRUE(video.IsLoaded());
    video.Show();
    // Frames go on until both answers are in; a busy machine may take A's thread a while,
    // so the bound is real time, not a count of frames.
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // drained keeps growing over the rounds, two events each, so round 0 waits for 2 entries and
    // round 19 for 40.
    for (int i = 0; drained.size() < 2u * (round + 1) && std::chrono::steady_clock::now() < give_up;
         i++) {
      // The frame runs before the lock is taken, which lets A's thread post into the inbox
      // meanwhile.
      engine_->Frame(1 / 60.0);
      std::lock_guard l(inbox_mu);
      drained.insert(drained.end(), inbox.begin(), inbox.end());
      inbox.clear();
      if (i > 30) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  // Asserted first, because the loop below reads entries in pairs up to i + 1.
  ASSERT_EQ(drained.size(), 40u);
  for (size_t i = 0; i < drained.size(); i += 2) {
    // 1 is the reward and 2 the close, so every round must have kept that order across the
    // threads.
    EXPECT_EQ(drained[i], 1);
    EXPECT_EQ(drained[i + 1], 2);
  }
}

TEST_F(AdsSdk, BannerShowsOnceLoadedUntilDestroyed) {
  sdk::ads::Settings().banner = {200, Fill::Served};
  a_ = sdk::ads_a::MakeStandIn();
  auto banner =
      a_->CreateBanner("b", sdk::ads_a::AdSize::SmartBanner, sdk::ads_a::AdPosition::Bottom);
  banner->LoadAd({});
  // 150 ms is short of the 200 ms load time, and the 100 ms that follow go beyond it.
  Run_Ms(150);
  EXPECT_EQ(HouseAds::Of(*engine_).Banners(), 0);
  Run_Ms(100);
  EXPECT_EQ(HouseAds::Of(*engine_).Banners(), 1);
  EXPECT_TRUE(Obj("ADS_Banner")->ActiveSelf());
  // A second one before the first is destroyed: the strip stays until both are gone.
  auto second =
      a_->CreateBanner("b", sdk::ads_a::AdSize::SmartBanner, sdk::ads_a::AdPosition::Bottom);
  second->LoadAd({});
  Run_Ms(250);
  EXPECT_EQ(HouseAds::Of(*engine_).Banners(), 2);
  banner->Destroy();
  // A repeated destroy must not count again, or it would take away the strip that the second
  // banner still needs.
  banner->Destroy();
  EXPECT_TRUE(Obj("ADS_Banner")->ActiveSelf());
  second.reset();  // dropped without a destroy: taken down with it
  EXPECT_EQ(HouseAds::Of(*engine_).Banners(), 0);
  EXPECT_FALSE(Obj("ADS_Banner")->ActiveSelf());
  // Destroyed while loading: never shown. No fill: never shown.
  auto third =
      a_->CreateBanner("b", sdk::ads_a::AdSize::SmartBanner, sdk::ads_a::AdPosition::Bottom);
  third->LoadAd({});
  third->Destroy();
  sdk::ads::Settings().banner.fill = Fill::NoFill;
  auto fourth =
      a_->CreateBanner("b", sdk::ads_a::AdSize::SmartBanner, sdk::ads_a::AdPosition::Bottom);
  fourth->LoadAd({});
  // Longer than the load time, so a banner that was still going to appear would be up by now.
  Run_Ms(300);
  EXPECT_EQ(HouseAds::Of(*engine_).Banners(), 0);
}

TEST_F(AdsSdk, BReadyAfterItsLoadAndResultsOnTheLoop) {
  sdk::ads::Settings().video_b.load_ms = 400;
  sdk::ads::Settings().video_ms = 600;
  // B begins to load when it is made; unlike A, it has no load call here.
  b_ = sdk::ads_b::MakeStandIn();
  std::vector<std::string> results;
  // No lock is needed, since B hands its results over on the loop's own thread.
  auto note = [&](sdk::ads_b::ShowResult r) { results.push_back(sdk::ads_b::ToString(r)); };
  b_->Show("rewardedVideo", note);  // not ready yet
  EXPECT_TRUE(results.empty());     // never inside the call
  // The answer to a show that was not ready arrives with the next frame.
  engine_->Frame(1 / 60.0);
  EXPECT_EQ(results, (std::vector<std::string>{"failed"}));
  Run_Ms(400);
  EXPECT_TRUE(b_->IsReady("rewardedVideo"));
  // Readiness belongs to a placement name, so a loaded video says nothing about another name.
  EXPECT_FALSE(b_->IsReady("other"));
  b_->Show("rewardedVideo", note);
  EXPECT_FALSE(b_->IsReady("rewardedVideo"));
  Run_Ms(620);
  EXPECT_EQ(results.back(), "finished");
  // The new load starts when the video ends, and 420 ms covers its 400 ms.
  Run_Ms(420);  // it fills again by itself
  ASSERT_TRUE(b_->IsReady("rewardedVideo"));
  b_->Show("rewardedVideo", note);
  Run_Ms(100);
  EXPECT_TRUE(Click(HouseAds::kCloseButton));
  // No frame runs after the click, so closing early delivers the result before the click returns.
  EXPECT_EQ(results.back(), "skipped");
  EXPECT_EQ(results.size(), 3u);
}

TEST_F(AdsSdk, BWithoutFillIsNeverReady) {
  sdk::ads::Settings().video_b = {50, Fill::NoFill};
  b_ = sdk::ads_b::MakeStandIn();
  // Four times the load time, so the load has ended and "not ready" is its outcome, not a delay.
  Run_Ms(200);
  EXPECT_FALSE(b_->IsReady("rewardedVideo"));
}

TEST_F(AdsSdk, TheVideoTakesEveryClickWhileUpAndCountsDown) {
  sdk::ads::Settings().video_b.load_ms = 0;
  sdk::ads::Settings().video_ms = 3000;
  b_ = sdk::ads_b::MakeStandIn();
  // A button of the game under the video.
  eng::Object* game_button = engine_->GetScene().NewObject("BU_10101");
  game_button->Add<eng::UIRoot>();
  auto* gb = game_button->Add<eng::Button>();
  (void)gb;
  int game_clicks = 0;
  // Counts the clicks that reach the game, which is how the test tells them from those the video
  // takes.
  eng::UISystem::Of(*engine_).SetClickHandler(
      [&](eng::Button&, const std::string&) { game_clicks++; });
  EXPECT_TRUE(Click("BU_10101"));
  EXPECT_EQ(game_clicks, 1);
  Run_Ms(20);
  b_->Show("rewardedVideo", [](sdk::ads_b::ShowResult) {});
  EXPECT_EQ(HouseAds::Of(*engine_).Seconds_Left(), 3);
  Run_Ms(1100);
  // Seconds are rounded up: after 1100 of 3000 ms there are 1.9 s left, shown as 2.
  EXPECT_EQ(HouseAds::Of(*engine_).Seconds_Left(), 2);
  EXPECT_EQ(Obj("Countdown")->Get<eng::Label>()->Text, "Ends in 2 s");
  EXPECT_TRUE(Click("BU_10101"));
  EXPECT_EQ(game_clicks, 1);  // the video took it
  // The close button still works while the game's button is blocked, and the next click reaches
  // the game again without a frame in between.
  EXPECT_TRUE(Click(HouseAds::kCloseButton));
  EXPECT_TRUE(Click("BU_10101"));
  EXPECT_EQ(game_clicks, 2);
}

}  // namespace
