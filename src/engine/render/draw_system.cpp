/*
 * Ties scene drawing to the engine's loop. Construction joins Phase::Draw and publishes the
 * renderer as a service, and destruction undoes both. A run draws the scene, saves the screenshots
 * that are due and then presents; requests wait in one list until real time reaches them.
 */
#include "engine/render/draw_system.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/core/log.h"
#include "engine/core/trace.h"
#include "engine/render/sprite_renderer.h"
#include "engine/render/text_renderer.h"
#include "engine/scene/registry.h"

namespace eng {

void RegisterRenderComponents(ComponentRegistry& registry) {
  registry.Add<Camera>();
  registry.Add<SpriteRenderer>();
  registry.Add<TextRenderer>();
}

bool ParseScreenshotRequest(std::string_view text, std::string& file, double& seconds) {
  size_t at = text.rfind('@');
  if (at == std::string_view::npos || at == 0 || at + 1 == text.size()) return false;
  std::string num(text.substr(at + 1));
  char* end = nullptr;
  double v = std::strtod(num.c_str(), &end);
  // The negated comparison also refuses NaN. Both outputs are still untouched here.
  if (*end != '\0' || !(v >= 0) || !std::isfinite(v)) return false;
  file = std::string(text.substr(0, at));
  seconds = v;
  return true;
}

DrawSystem::DrawSystem(Engine& engine, Renderer& renderer) : engine_(engine), renderer_(renderer) {
  engine_.AddSystem(Phase::Draw, this);
  engine_.SetService<Renderer>(&renderer_);
}

DrawSystem::~DrawSystem() {
  engine_.RemoveSystem(this);
  // A renderer that someone else has since made the service stays in place.
  if (engine_.Service<Renderer>() == &renderer_) engine_.SetService<Renderer>(nullptr);
}

void DrawSystem::RequestScreenshot(std::string path, double at_seconds) {
  shots_.push_back({std::move(path), at_seconds});
}

void DrawSystem::Run(double, double) {
  double now = engine_.RealTimeMs() / 1000.0;
  // The 1e-9 absorbs rounding in the conversion to seconds. A skipped run neither counts nor
  // presents.
  if (only_shots_ && std::none_of(shots_.begin(), shots_.end(),
                                  [now](const Shot& s) { return s.at <= now + 1e-9; }))
    return;
  renderer_.DrawScene(engine_.GetScene());
  drawn_++;
  for (size_t i = 0; i < shots_.size();) {
    if (shots_[i].at > now + 1e-9) {
      i++;
      continue;
    }
    // The window's back buffer has the window's size; a capture has the design size.
    Image img =
        renderer_.IsWindow() ? renderer_.Capture(engine_.GetScene()) : renderer_.ReadPixels();
    if (SavePNG(img, shots_[i].path)) {
      LogInfo("Screenshot " + shots_[i].path);
      Trace::Event("screenshot", {{"file", shots_[i].path}});
    }
    // A shot is dropped even if saving failed, and i stays put because the next one moves into its
    // place.
    shots_.erase(shots_.begin() + static_cast<long>(i));
  }
  renderer_.Present();
}

}  // namespace eng
