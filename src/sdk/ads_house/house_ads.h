// What the two ad-network stand-ins show, drawn with the engine's UI package above every
// screen: a full-screen "video" (a few seconds of an animated house advert for the
// game's skins, with a countdown and a close button) and a house banner strip along the
// bottom. It also keeps their timers on the loop's real clock, so load times and video
// lengths are the same in every headless run.
//
// One per engine, made on first use; everything here runs on the game loop.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/loop/engine.h"

namespace eng {
class Object;
class Label;
class ProgressBar;
class SpriteWidget;
}  // namespace eng

namespace sdk::ads {

class HouseAds : public eng::System {
 public:
  // The name of the video's close button (input scripts click it).
  static constexpr const char* kCloseButton = "ADS_Close";

  explicit HouseAds(eng::Engine& engine);
  ~HouseAds() override;
  // The one of this engine, made and adopted on first use.
  static HouseAds& Of(eng::Engine& engine);
  // The one of this engine if it was made and the engine still runs; else null.
  static HouseAds* Find(const eng::Engine* engine);

  // Runs `fn` on the loop once `ms` of real time have passed (0: the next frame).
  void After(int ms, std::function<void()> fn);

  // Shows the video of `network` ("A", "B"). `done` gets true when it ran to its end and
  // false when it was closed early. False (and nothing shown) while a video is up.
  bool Play_Video(const std::string& network, std::function<void(bool watched)> done);
  bool Video_Up() const { return video_.up; }
  // Seconds left of the video up now (0 when none).
  int Seconds_Left() const;

  // The banner strip is shown while at least one loaded banner is alive.
  void Add_Banner();
  void Remove_Banner();
  int Banners() const { return banners_; }

  void Run(double dt, double real_dt) override;

 private:
  struct Timer {
    double at_ms;
    uint64_t seq;
    std::function<void()> fn;
  };
  struct Video {
    bool up = false;
    double start_ms = 0;
    std::string network;
    std::function<void(bool)> done;
  };
  void _Build();
  void _End_Video(bool watched);
  void _Animate(double now_ms);
  void _Show_Banner();

  eng::Engine& engine_;
  std::vector<Timer> timers_;
  uint64_t next_seq_ = 0;
  Video video_;
  int banners_ = 0;
  int click_filter_ = 0;
  // The overlay's objects (made once, owned by the scene).
  eng::Object* camera_ = nullptr;
  eng::Object* video_panel_ = nullptr;
  eng::Object* banner_ = nullptr;
  eng::Object* pig_ = nullptr;
  eng::SpriteWidget* pig_sprite_ = nullptr;
  eng::Label* countdown_ = nullptr;
  eng::Label* caption_ = nullptr;
  eng::Label* network_ = nullptr;
  eng::ProgressBar* progress_ = nullptr;
  eng::Object* close_ = nullptr;
};

}  // namespace sdk::ads
