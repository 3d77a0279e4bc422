// Glue between the loop and the renderer: draws the scene in Phase::Draw, takes
// scheduled screenshots before presenting, and registers the render component kinds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/loop/engine.h"
#include "engine/render/renderer.h"

namespace eng {

class ComponentRegistry;

// Adds "Camera", "SpriteRenderer" and "TextRenderer" to the registry.
void RegisterRenderComponents(ComponentRegistry& registry);

// Reads a screenshot request "FILE@SECONDS" ("shot.png@2.5"); the last '@' splits, so
// file names may contain one. False when the seconds are missing, negative or not a number.
bool ParseScreenshotRequest(std::string_view text, std::string& file, double& seconds);

class DrawSystem : public System {
 public:
  // Runs in Phase::Draw of `engine` and makes `renderer` its Renderer service.
  DrawSystem(Engine& engine, Renderer& renderer);
  ~DrawSystem() override;
  DrawSystem(const DrawSystem&) = delete;
  DrawSystem& operator=(const DrawSystem&) = delete;

  // Saves a PNG of the first frame drawn at or after `at_seconds` of real time (the sum
  // of frame times, so a headless run at a fixed rate is reproducible).
  void RequestScreenshot(std::string path, double at_seconds);
  int PendingScreenshots() const { return static_cast<int>(shots_.size()); }
  // Draws only the frames that a screenshot saves (headless runs: no one sees the rest).
  void SetDrawOnlyScreenshots(bool on) { only_shots_ = on; }
  // Frames drawn so far.
  uint64_t FramesDrawn() const { return drawn_; }

  void Run(double dt, double real_dt) override;

 private:
  struct Shot {
    std::string path;
    double at;
  };
  Engine& engine_;
  Renderer& renderer_;
  std::vector<Shot> shots_;
  bool only_shots_ = false;
  uint64_t drawn_ = 0;
};

}  // namespace eng
