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
  // Opens the window and adds the engine systems it brings. False with a line in `error`.
  virtual bool Open(eng::Engine& engine, std::string& error) = 0;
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
