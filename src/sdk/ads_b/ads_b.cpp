#include "sdk/ads_b/ads_b.h"

#include "engine/core/trace.h"
#include "engine/loop/engine.h"
#include "sdk/ads_house/house_ads.h"
#include "sdk/ads_house/house_settings.h"

namespace sdk::ads_b {
namespace {

constexpr const char* kPlacement = "rewardedVideo";

// Never ready: what the game sees without a network. A show fails in the next frame.
class SilentSdk : public Sdk {
 public:
  bool IsReady(const std::string&) override { return false; }
  void Show(const std::string&, std::function<void(ShowResult)> result) override {
    if (eng::Engine* e = eng::Engine::Current())
      ads::HouseAds::Of(*e).After(0, [result] { result(ShowResult::Failed); });
  }
};

struct Core {
  bool ready = false, loading = false, showing = false;
};

class StandIn : public Sdk {
 public:
  // Must be made while an engine is current: Load returns at once without one, and this call is
  // what starts the first load.
  StandIn() : core_(std::make_shared<Core>()) { Load(); }

  bool IsReady(const std::string& placement) override {
    return placement == kPlacement && core_->ready;
  }

  void Show(const std::string& placement, std::function<void(ShowResult)> result) override {
    eng::Engine* e = eng::Engine::Current();
    if (!e) return;
    auto& house = ads::HouseAds::Of(*e);
    if (placement != kPlacement || !core_->ready || core_->showing) {
      eng::Trace::Event("ads_b", {{"op", "show"}, {"placement", placement}, {"shown", false}});
      house.After(0, [result] { result(ShowResult::Failed); });
      return;
    }
    std::weak_ptr<Core> weak = core_;
    // The callback may outlive the SDK. A live core means the StandIn that owns it is alive too,
    // so Load is called only then; the result goes to the game either way.
    bool up = house.Play_Video("B", [this, weak, result](bool watched) {
      auto core = weak.lock();
      ShowResult r = watched ? ShowResult::Finished : ShowResult::Skipped;
      if (core) {
        core->showing = false;
        eng::Trace::Event("ads_b", {{"op", "result"}, {"result", ToString(r)}});
        Load();  // the network fills the placement again by itself
      }
      // The new load can only finish from a timer, so ready is still false here even with a load
      // time of 0, and a Show made from inside `result` fails.
      result(r);
    });
    eng::Trace::Event("ads_b", {{"op", "show"}, {"placement", placement}, {"shown", up}});
    // Another video, such as SDK A's, is up. ready is kept, so the placement can still be shown
    // later.
    if (!up) {
      house.After(0, [result] { result(ShowResult::Failed); });
      return;
    }
    core_->ready = false;
    core_->showing = true;
  }

 private:
  void Load() {
    eng::Engine* e = eng::Engine::Current();
    if (!e || core_->loading) return;
    core_->loading = true;
    const ads::Source& s = ads::Settings().video_b;
    eng::Trace::Event("ads_b", {{"op", "load"}, {"placement", kPlacement}});
    std::weak_ptr<Core> weak = core_;
    ads::HouseAds::Of(*e).After(s.load_ms, [weak, fill = s.fill] {
      auto core = weak.lock();
      if (!core) return;
      core->loading = false;
      core->ready = fill == ads::Fill::Served;
      if (core->ready)
        eng::Trace::Event("ads_b", {{"op", "ready"}, {"placement", kPlacement}});
      else
        eng::Trace::Event("ads_b",
                          {{"op", "load_failed"},
                           {"error", fill == ads::Fill::NoFill ? "no fill" : "network error"}});
    });
  }
  std::shared_ptr<Core> core_;
};

std::unique_ptr<Sdk>& Slot() {
  static std::unique_ptr<Sdk> sdk = std::make_unique<SilentSdk>();
  return sdk;
}

}  // namespace

const char* ToString(ShowResult r) {
  switch (r) {
    case ShowResult::Finished:
      return "finished";
    case ShowResult::Skipped:
      return "skipped";
    case ShowResult::Failed:
      return "failed";
  }
  // Reached only by a value outside the enum.
  return "failed";
}

Sdk& Instance() {
  return *Slot();
}
void SetInstance(std::unique_ptr<Sdk> sdk) {
  Slot() = sdk ? std::move(sdk) : std::make_unique<SilentSdk>();
}
std::unique_ptr<Sdk> MakeStandIn() {
  return std::make_unique<StandIn>();
}

}  // namespace sdk::ads_b
