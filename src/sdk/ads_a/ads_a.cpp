#include "sdk/ads_a/ads_a.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#endif

#include "engine/core/trace.h"
#include "engine/loop/engine.h"
#include "sdk/ads_house/house_ads.h"
#include "sdk/ads_house/house_settings.h"

namespace sdk::ads_a {
namespace {

// Never loads anything: what the game sees without a network.
class SilentSdk : public Sdk, RewardBasedVideoAd {
 public:
  RewardBasedVideoAd& RewardedVideo() override { return *this; }
  std::shared_ptr<BannerView> CreateBanner(const std::string&, AdSize, AdPosition) override {
    struct Nothing : BannerView {
      void LoadAd(const AdRequest&) override {}
      void Destroy() override {}
    };
    return std::make_shared<Nothing>();
  }
  int OnAdClosed(std::function<void()>) override { return 0; }
  int OnAdRewarded(std::function<void()>) override { return 0; }
  void Unsubscribe(int) override {}
  void LoadAd(const AdRequest&, const std::string&) override {}
  bool IsLoaded() const override { return false; }
  void Show() override {}
};

#ifdef __EMSCRIPTEN__
// The web build has no threads (they would need a cross-origin isolated page): jobs run
// one at a time from the browser's event loop, between frames, as a thread's would land.
class EventThread {
 public:
  ~EventThread() { jobs_->clear(); }
  // Queues `fn`; with `wait`, runs it before returning.
  void Post(std::function<void()> fn, bool wait) {
    if (wait) {
      fn();
      return;
    }
    jobs_->push_back(std::move(fn));
    // The browser's call may come after this object is gone, so it carries a weak pointer on the
    // heap: if the queue no longer exists, the call frees the pointer and runs nothing.
    auto* keep = new std::weak_ptr<std::deque<std::function<void()>>>(jobs_);
    emscripten_async_call(
        [](void* arg) {
          std::unique_ptr<std::weak_ptr<std::deque<std::function<void()>>>> held(
              static_cast<std::weak_ptr<std::deque<std::function<void()>>>*>(arg));
          auto jobs = held->lock();
          if (!jobs || jobs->empty()) return;
          auto job = std::move(jobs->front());
          jobs->pop_front();
          job();
        },
        keep, 0);
  }

 private:
  std::shared_ptr<std::deque<std::function<void()>>> jobs_ =
      std::make_shared<std::deque<std::function<void()>>>();
};
#else
// Runs handed-over jobs one at a time on a thread of its own.
class EventThread {
 public:
  EventThread() : thread_([this] { Loop(); }) {}
  ~EventThread() {
    {
      std::lock_guard lock(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  // Queues `fn`; with `wait`, returns once it has run.
  void Post(std::function<void()> fn, bool wait) {
    std::unique_lock lock(mu_);
    // Jobs run in order, so done_ reaching a ticket means that job has run: a wait on the second
    // job ever posted has ticket 2 and ends when done_ is 2. A job must not post with `wait` to
    // its own thread, as it would be waiting for itself.
    uint64_t ticket = ++posted_;
    jobs_.push_back(std::move(fn));
    // The loop and waiting callers share one condition variable, so notify_one could wake a caller
    // and leave the loop asleep.
    cv_.notify_all();
    if (wait) cv_.wait(lock, [&] { return done_ >= ticket || stop_; });
  }

 private:
  void Loop() {
    std::unique_lock lock(mu_);
    for (;;) {
      cv_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
      // Stopping wins over queued jobs: those still in the list are dropped, not run.
      if (stop_) return;
      auto fn = std::move(jobs_.front());
      jobs_.pop_front();
      // Unlocked while the job runs, so the game loop can post meanwhile and the job itself can
      // post without `wait`.
      lock.unlock();
      fn();
      lock.lock();
      done_++;
      cv_.notify_all();
    }
  }
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  uint64_t posted_ = 0, done_ = 0;
  bool stop_ = false;
  std::thread thread_;  // last: starts after the rest is made, joined first
};
#endif

enum class Event { Closed, Rewarded };

// The state goes None, Loading, Loaded, Showing and back to None. A load that is not served goes
// from Loading straight to None, which lets LoadAd be called again.
struct Core {
  std::mutex subs_mu;  // held while handlers run, so Unsubscribe waits for them
  std::map<int, std::pair<Event, std::function<void()>>> subs;
  int next_id = 1;
  enum class State { None, Loading, Loaded, Showing };
  std::atomic<State> state{State::None};
  std::string unit;
  EventThread thread;  // last: joined before the handlers go

  // Hands `what` to the SDK's thread, which calls the handlers.
  void Emit(Event what) {
    eng::Trace::Event("ads_a",
                      {{"op", "event"}, {"event", what == Event::Closed ? "closed" : "rewarded"}});
    thread.Post(
        [this, what] {
          // Handlers run under this lock, so a handler must not subscribe or unsubscribe: it would
          // block on a mutex its own thread holds.
          std::lock_guard lock(subs_mu);
          for (auto& [id, sub] : subs)
            if (sub.first == what) sub.second();
        },
        ads::Settings().wait_for_events);
  }
};

// Stands for at most one count in HouseAds: a served load adds it and Take_Down gives it back. It
// must be owned by a shared_ptr, since LoadAd calls shared_from_this.
class Banner : public BannerView, public std::enable_shared_from_this<Banner> {
 public:
  explicit Banner(std::string unit) : unit_(std::move(unit)), engine_(eng::Engine::Current()) {}
  ~Banner() override { Take_Down(); }
  void LoadAd(const AdRequest&) override {
    if (destroyed_ || loading_ || shown_ || !engine_) return;
    loading_ = true;
    eng::Trace::Event("ads_a", {{"op", "banner_load"}, {"unit", unit_}});
    const ads::Source& s = ads::Settings().banner;
    std::weak_ptr<Banner> self = shared_from_this();
    // The fill is copied now, so a settings change during the wait does not alter this load. After
    // a failed load loading_ is false again and LoadAd may be called once more.
    ads::HouseAds::Of(*engine_).After(s.load_ms, [self, fill = s.fill] {
      auto b = self.lock();
      if (!b || b->destroyed_) return;
      b->loading_ = false;
      if (fill != ads::Fill::Served) {
        eng::Trace::Event("ads_a",
                          {{"op", "banner_failed"},
                           {"error", fill == ads::Fill::NoFill ? "no fill" : "network error"}});
        return;
      }
      b->shown_ = true;
      if (auto* h = ads::HouseAds::Find(b->engine_)) h->Add_Banner();
    });
  }
  void Destroy() override {
    if (destroyed_) return;
    eng::Trace::Event("ads_a", {{"op", "banner_destroy"}, {"shown", shown_}});
    Take_Down();
    destroyed_ = true;
  }

 private:
  // Used by both Destroy and the destructor; clearing shown_ makes a second call do nothing, so
  // the shared count drops once per banner. Find returns null when the engine's HouseAds has
  // already gone.
  void Take_Down() {
    if (!shown_) return;
    shown_ = false;
    if (auto* h = ads::HouseAds::Find(engine_)) h->Remove_Banner();
  }
  std::string unit_;
  eng::Engine* engine_;
  bool loading_ = false, shown_ = false, destroyed_ = false;
};

class StandIn : public Sdk, RewardBasedVideoAd {
 public:
  StandIn() : core_(std::make_shared<Core>()) {}
  RewardBasedVideoAd& RewardedVideo() override { return *this; }
  std::shared_ptr<BannerView> CreateBanner(const std::string& unit, AdSize, AdPosition) override {
    return std::make_shared<Banner>(unit);
  }

  int OnAdClosed(std::function<void()> h) override {
    return Subscribe(Event::Closed, std::move(h));
  }
  int OnAdRewarded(std::function<void()> h) override {
    return Subscribe(Event::Rewarded, std::move(h));
  }
  void Unsubscribe(int id) override {
    std::lock_guard lock(core_->subs_mu);
    core_->subs.erase(id);
  }

  void LoadAd(const AdRequest&, const std::string& unit) override {
    eng::Engine* e = eng::Engine::Current();
    using S = Core::State;
    // Only None accepts a load: a call while one is loading, loaded or showing is traced as
    // ignored and leaves the unit as it was.
    if (!e || core_->state != S::None) {
      eng::Trace::Event("ads_a", {{"op", "load"}, {"unit", unit}, {"ignored", true}});
      return;
    }
    core_->state = S::Loading;
    core_->unit = unit;
    eng::Trace::Event("ads_a", {{"op", "load"}, {"unit", unit}});
    const ads::Source& s = ads::Settings().video_a;
    std::weak_ptr<Core> weak = core_;
    ads::HouseAds::Of(*e).After(s.load_ms, [weak, fill = s.fill] {
      auto core = weak.lock();
      if (!core || core->state != S::Loading) return;
      if (fill == ads::Fill::Served) {
        core->state = S::Loaded;
        eng::Trace::Event("ads_a", {{"op", "loaded"}});
      } else {
        core->state = S::None;
        eng::Trace::Event("ads_a",
                          {{"op", "load_failed"},
                           {"error", fill == ads::Fill::NoFill ? "no fill" : "network error"}});
      }
    });
  }

  bool IsLoaded() const override { return core_->state == Core::State::Loaded; }

  void Show() override {
    eng::Engine* e = eng::Engine::Current();
    if (!e || core_->state != Core::State::Loaded) {
      eng::Trace::Event("ads_a", {{"op", "show"}, {"shown", false}});
      return;
    }
    std::weak_ptr<Core> weak = core_;
    // Play_Video refuses while any house video is up, SDK B's included. The state then stays
    // Loaded, so Show can be tried again without a new load.
    bool up = ads::HouseAds::Of(*e).Play_Video("A", [weak](bool watched) {
      auto core = weak.lock();
      if (!core) return;
      // One video per load: the next one needs a new LoadAd.
      core->state = Core::State::None;
      // A video closed early gives Closed alone. A full one gives both events in the order the
      // setting picks, so handlers must cope with either order.
      if (!watched) {
        core->Emit(Event::Closed);
      } else if (ads::Settings().rewarded_first) {
        core->Emit(Event::Rewarded);
        core->Emit(Event::Closed);
      } else {
        core->Emit(Event::Closed);
        core->Emit(Event::Rewarded);
      }
    });
    eng::Trace::Event("ads_a", {{"op", "show"}, {"shown", up}});
    // Setting this after the call cannot overwrite the callback's None: Play_Video never runs the
    // callback itself, a later click or frame does.
    if (up) core_->state = Core::State::Showing;
  }

 private:
  int Subscribe(Event what, std::function<void()> h) {
    std::lock_guard lock(core_->subs_mu);
    int id = core_->next_id++;
    core_->subs[id] = {what, std::move(h)};
    return id;
  }
  std::shared_ptr<Core> core_;
};

std::unique_ptr<Sdk>& Slot() {
  static std::unique_ptr<Sdk> sdk = std::make_unique<SilentSdk>();
  return sdk;
}

}  // namespace

Sdk& Instance() {
  return *Slot();
}
// Null puts the silent SDK back. The old SDK is destroyed here, so references taken earlier from
// Instance or RewardedVideo must not be used afterwards.
void SetInstance(std::unique_ptr<Sdk> sdk) {
  Slot() = sdk ? std::move(sdk) : std::make_unique<SilentSdk>();
}
std::unique_ptr<Sdk> MakeStandIn() {
  return std::make_unique<StandIn>();
}

}  // namespace sdk::ads_a
