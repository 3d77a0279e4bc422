// The desktop window: SDL's renderer, window events turned into UI pointer events, focus
// changes and quitting.
#include <SDL.h>

#include <algorithm>
#include <chrono>

#include "app/platform.h"
#include "app/window_input.h"
#include "engine/core/log.h"
#include "engine/loop/engine.h"
#include "engine/render/renderer.h"
#include "engine/ui/ui_root.h"

namespace {

// Owns the window and the video system behind the Platform interface. Open_Window must succeed
// before Attach and Pump, which use renderer_, and Attach must come before the first
// Frame_Seconds, which measures from last_.
class SdlPlatform : public Platform {
 public:
  ~SdlPlatform() override { Close(); }

  bool Connect(std::string& error) override {
    if (!eng::Renderer::StartVideo(error)) {
      // The detailed reason goes to the log, because `error` is then replaced by advice for the
      // player.
      eng::LogError("Window: " + error);
      error = "cannot open the game window (no display?): use --headless";
      return false;
    }
    connected_ = true;
    return true;
  }

  bool Open_Window(std::string& error) override {
    renderer_ = eng::Renderer::CreateWindow();
    if (!renderer_) {
      error = "cannot open the game window (no display?): use --headless";
      return false;
    }
    return true;
  }

  void Attach(eng::Engine& engine) override {
    // The engine gets a bare pointer while ownership stays here, so the engine must not use the
    // renderer after Close.
    engine.SetService<eng::Renderer>(renderer_.get());
    // Starts the clock, so the first frame is not measured from the clock's epoch.
    last_ = Clock::now();
  }

  eng::Renderer* Renderer() override { return renderer_.get(); }

  bool Pump(eng::Engine& engine) override {
    for (const eng::WindowEvent& e : renderer_->PollEvents()) {
      // Quit ends the pump at once; events after it in the same batch are not fed.
      if (e.type == eng::WindowEvent::Type::Quit) return false;
      Feed_Window_Event(engine, e);
    }
    return true;
  }

  double Frame_Seconds() override {
    auto now = Clock::now();
    double dt = std::chrono::duration<double>(now - last_).count();
    // Moves on by the full time even when the result is cut: a 2.5 s stall yields 0.1 and the rest
    // is never made up.
    last_ = now;
    // A stall (a dragged window, a debugger) must not fast-forward the game.
    return std::clamp(dt, 0.0, 0.1);
  }

  void Close() override {
    // The renderer goes before the video system it runs on. The flag keeps a second Close, such as
    // the destructor's, from stopping the video again.
    renderer_.reset();
    if (connected_) eng::Renderer::StopVideo();
    connected_ = false;
  }

 private:
  using Clock = std::chrono::steady_clock;
  std::unique_ptr<eng::Renderer> renderer_;
  Clock::time_point last_;
  bool connected_ = false;
};

// Runs during static initialization, so the factory is set without any explicit call.
const bool registered = [] {
  WindowPlatformFactory() = [] { return std::unique_ptr<Platform>(new SdlPlatform); };
  return true;
}();

}  // namespace
