// What the executable runs the loop on. Headless: nothing, fixed 1/60 s frames. The
// window build brings a Platform (window, renderer, input, audio) and registers its
// factory from its own source file in this folder:
//
//   static const bool registered = [] {
//     WindowPlatformFactory() = [] { return std::unique_ptr<Platform>(new SdlPlatform); };
//     return true;
//   }();
#pragma once

#include <memory>
#include <string>

namespace eng {
class Engine;
class Renderer;
}  // namespace eng

class Platform {
 public:
  virtual ~Platform() = default;
  // Starts the display. Call it before any thread of ours starts: it may fork a helper
  // that runs code in the copy (see eng::Renderer::StartVideo). False with a line in
  // `error`.
  virtual bool Connect(std::string& error) = 0;
  // Makes the window and its renderer. It touches no engine state, so another thread may
  // load the scene meanwhile. False with a line in `error`.
  virtual bool Open_Window(std::string& error) = 0;
  // Adds the engine systems it brings (once the window is open).
  virtual void Attach(eng::Engine& engine) = 0;
  // Handles pending window events; false once the player closed the window.
  virtual bool Pump(eng::Engine& engine) = 0;
  // Real seconds the frame that just ended took (waiting for the display as needed).
  virtual double Frame_Seconds() = 0;
  virtual void Close() {}
  // The renderer that draws into the window (null before Open).
  virtual eng::Renderer* Renderer() { return nullptr; }
};

using PlatformFactory = std::unique_ptr<Platform> (*)();

// Null until a window build registers one.
PlatformFactory& WindowPlatformFactory();
