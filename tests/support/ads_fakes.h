// Ad SDKs for game-side tests: readiness set by the test, events fired when the test
// says (ad SDK A's from any thread, as the real one delivers them).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sdk/ads_a/ads_a.h"
#include "sdk/ads_b/ads_b.h"

namespace tt {

class FakeAdsA : public sdk::ads_a::Sdk, public sdk::ads_a::RewardBasedVideoAd {
 public:
  struct Banner : sdk::ads_a::BannerView {
    FakeAdsA* owner;
    int id;
    Banner(FakeAdsA* o, int i) : owner(o), id(i) {}
    void LoadAd(const sdk::ads_a::AdRequest&) override {
      owner->log.push_back("load " + std::to_string(id));
    }
    void Destroy() override { owner->log.push_back("destroy " + std::to_string(id)); }
  };
  bool loaded = false;
  int loads = 0, shows = 0;
  std::vector<std::string> log;  // banner calls in order

  RewardBasedVideoAd& RewardedVideo() override { return *this; }
  std::shared_ptr<sdk::ads_a::BannerView> CreateBanner(const std::string&, sdk::ads_a::AdSize,
                                                       sdk::ads_a::AdPosition) override {
    int id = ++banners_;
    log.push_back("create " + std::to_string(id));
    return std::make_shared<Banner>(this, id);
  }
  int OnAdClosed(std::function<void()> h) override { return Sub(0, std::move(h)); }
  int OnAdRewarded(std::function<void()> h) override { return Sub(1, std::move(h)); }
  void Unsubscribe(int id) override {
    std::lock_guard lock(mu_);
    subs_.erase(id);
  }
  void LoadAd(const sdk::ads_a::AdRequest&, const std::string&) override { loads++; }
  bool IsLoaded() const override { return loaded; }
  void Show() override {
    shows++;
    loaded = false;
  }
  // Calls the handlers, on the calling thread.
  void Fire_Closed() { Fire(0); }
  void Fire_Rewarded() { Fire(1); }

 private:
  int Sub(int kind, std::function<void()> h) {
    std::lock_guard lock(mu_);
    subs_[next_] = {kind, std::move(h)};
    return next_++;
  }
  void Fire(int kind) {
    std::lock_guard lock(mu_);
    for (auto& [id, s] : subs_)
      if (s.first == kind) s.second();
  }
  std::mutex mu_;
  std::map<int, std::pair<int, std::function<void()>>> subs_;
  int next_ = 1, banners_ = 0;
};

class FakeAdsB : public sdk::ads_b::Sdk {
 public:
  bool ready = false;
  int shows = 0;
  std::function<void(sdk::ads_b::ShowResult)> pending;  // the last show's result callback
  bool IsReady(const std::string& placement) override {
    return ready && placement == "rewardedVideo";
  }
  void Show(const std::string&, std::function<void(sdk::ads_b::ShowResult)> result) override {
    shows++;
    pending = std::move(result);
  }
  void Answer(sdk::ads_b::ShowResult r) {
    auto cb = std::move(pending);
    pending = nullptr;
    if (cb) cb(r);
  }
};

// Installs fakes for the life of the object; the silent SDKs come back afterwards.
struct AdsFakes {
  FakeAdsA* a;
  FakeAdsB* b;
  AdsFakes() {
    auto fa = std::make_unique<FakeAdsA>();
    auto fb = std::make_unique<FakeAdsB>();
    a = fa.get();
    b = fb.get();
    sdk::ads_a::SetInstance(std::move(fa));
    sdk::ads_b::SetInstance(std::move(fb));
  }
  ~AdsFakes() {
    sdk::ads_a::SetInstance(nullptr);
    sdk::ads_b::SetInstance(nullptr);
  }
  AdsFakes(const AdsFakes&) = delete;
  AdsFakes& operator=(const AdsFakes&) = delete;
};

}  // namespace tt
