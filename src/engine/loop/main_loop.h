// Drives a program's frames: natively a plain loop, in the browser one step per animation
// frame (the browser owns the loop there; a step must return to it to let the page draw
// and deliver input). The same step runs in both, so the engine's accumulator and fixed
// physics step see the same calls.
//
// `paced`: each step waits for the display (a window). Unpaced steps (headless runs,
// replays) run as fast as they can: in the browser, as many as fit in about 12 ms of
// each animation frame.
//
// Returns what `finish` returns, after `step` answered false. In the browser the call
// does not return (main has given the page its loop): `finish` runs from the last
// animation frame, and the program then exits with its code (Module.onExit sees it).
// Main thread only; both functions (and what they refer to) must live until finish ran.
#pragma once

#include <functional>

namespace eng {

int RunMainLoop(std::function<bool()> step, std::function<int()> finish, bool paced);

}  // namespace eng
