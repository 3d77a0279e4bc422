// Window events to the engine: pointer and touches to the UI (and, through it, taps to
// the game), keys to the input module, focus to the engine.
#pragma once

namespace eng {
class Engine;
struct WindowEvent;
}  // namespace eng

void Feed_Window_Event(eng::Engine& engine, const eng::WindowEvent& e);
