// Hands the input module's pointer, first-touch, scripted-click, text and key events to
// the UI, so widgets take presses (and keys their focus) before the game sees them.
// Main thread only; it calls nothing back.
#pragma once

namespace eng {

class Engine;

// Connects Input::Of(engine) to UISystem::Of(engine); once per engine.
void ConnectInputToUi(Engine& engine);

}  // namespace eng
