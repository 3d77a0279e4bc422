// Ad SDK B as the game sees it: placements that are ready or not, and a show with a
// result. The stand-in in this folder shows house adverts (sdk/ads_house) and loads its
// placement by itself, as the real SDK does once set up.
//
// Threads: calls and result callbacks are on the game loop; a result never arrives
// inside the Show call.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace sdk::ads_b {

enum class ShowResult { Finished, Skipped, Failed };

class Sdk {
 public:
  virtual ~Sdk() = default;
  virtual bool IsReady(const std::string& placement) = 0;
  virtual void Show(const std::string& placement, std::function<void(ShowResult)> result) = 0;
};

Sdk& Instance();
void SetInstance(std::unique_ptr<Sdk> sdk);
// The stand-in; it starts loading "rewardedVideo" on the engine that runs now.
std::unique_ptr<Sdk> MakeStandIn();

const char* ToString(ShowResult r);

}  // namespace sdk::ads_b
