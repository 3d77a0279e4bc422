// Hands the input module's pointer, first-touch, scripted-click and text events to the
// UI, so widgets take presses before the game sees them as taps.
// Main thread only; it calls nothing back.
#pragma once

namespace eng {

class Engine;

// Connects Input::Of(engine) to UISystem::Of(engine); once per engine.
void ConnectInputToUi(Engine& engine);

}  // namespace eng
