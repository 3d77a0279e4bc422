// Ad SDK A as the game sees it: one shared rewarded-video object and bottom banners.
// The stand-in in this folder shows house adverts (sdk/ads_house); a real network's SDK
// would sit behind the same calls.
//
// Threads: calls are made on the game loop. The video's events arrive on a thread of the
// SDK's own, as mobile SDKs deliver them: a handler must only hand them over (a locked
// inbox the loop drains) and must not touch the game.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace sdk::ads_a {

// An ad request; the game builds them empty.
struct AdRequest {
  struct Builder {
    AdRequest Build() const { return {}; }
  };
};

enum class AdSize { SmartBanner };  // the full screen width
enum class AdPosition { Bottom };

class RewardBasedVideoAd {
 public:
  virtual ~RewardBasedVideoAd() = default;
  // Subscriptions; each returns an id for Unsubscribe. Handlers run on the SDK's thread.
  virtual int OnAdClosed(std::function<void()> handler) = 0;
  virtual int OnAdRewarded(std::function<void()> handler) = 0;
  // Waits for a handler that is running to return, so its owner may go away after.
  virtual void Unsubscribe(int id) = 0;
  // Loads one video for the unit id; a load while one is loading or loaded is ignored.
  virtual void LoadAd(const AdRequest& request, const std::string& unit_id) = 0;
  virtual bool IsLoaded() const = 0;
  // Shows the loaded video; nothing when none is loaded or one is up.
  virtual void Show() = 0;
};

class BannerView {
 public:
  virtual ~BannerView() = default;
  virtual void LoadAd(const AdRequest& request) = 0;
  // Takes the banner off the screen for good.
  virtual void Destroy() = 0;
};

class Sdk {
 public:
  virtual ~Sdk() = default;
  // The shared rewarded-video object (lives as long as the SDK).
  virtual RewardBasedVideoAd& RewardedVideo() = 0;
  virtual std::shared_ptr<BannerView> CreateBanner(const std::string& unit_id, AdSize size,
                                                   AdPosition position) = 0;
};

// The SDK the game uses: set by the application at start-up (tests set their own).
// Without one, a silent SDK that never loads anything.
Sdk& Instance();
void SetInstance(std::unique_ptr<Sdk> sdk);
// The stand-in that shows house adverts, with its own event thread.
std::unique_ptr<Sdk> MakeStandIn();

}  // namespace sdk::ads_a
