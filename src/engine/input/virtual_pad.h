// A game controller made in software (SDL's virtual joysticks, which SDL maps as a game
// controller): input scripts plug it in, press its buttons and pull it out, so a window
// run meets the device events a real pad makes (added, buttons, removed). It needs SDL's
// game-controller subsystem, which the window platform starts; a headless run has none.
// Main thread only.
#pragma once

#include <string>

namespace eng::virtual_pad {

// Plugs the pad in; false, with an error line, when it cannot be made or is plugged already.
bool Attach();
// Presses or releases a button by SDL's name ("a", "b", "start", "dpup", ...); false, with
// an error line, when no pad is plugged in or the name is unknown.
bool SetButton(const std::string& button, bool down);
// Pulls the pad out; false when none is plugged in.
bool Detach();
// SDL knows the button name (scripts are checked as they load).
bool KnownButton(const std::string& button);

}  // namespace eng::virtual_pad
