// Whether the player asked for a jump in this frame: the "Jump" button pressed (a held key
// jumps when it goes down, as a touch does; not when the key pressed a button), or a
// press of the pointer or of the first touch that fell on no widget (the UI hands touches
// on as pointer presses, so a touch jumps once, when it begins). Never while paused.
#pragma once

namespace eng {
class Engine;
}

bool ztJump_Asked(eng::Engine* engine);
