// Whether the player asked for a jump in this frame: the "Jump" button released, a tap
// that fell on no widget, or the first touch ending.
#pragma once

namespace eng {
class Engine;
}

bool ztJump_Asked(eng::Engine* engine);
