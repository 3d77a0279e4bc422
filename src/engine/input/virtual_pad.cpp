#include "engine/input/virtual_pad.h"

#include <SDL.h>

#include "engine/core/log.h"

namespace eng::virtual_pad {
namespace {

int g_index = -1;  // the device index SDL gave the pad; -1: not plugged in

SDL_Joystick* Opened() {
  if (g_index < 0) return nullptr;
  SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(g_index);
  if (SDL_Joystick* j = SDL_JoystickFromInstanceID(id)) return j;
  // The game opens it as a controller once SDL reports it; the script may press first.
  return SDL_JoystickOpen(g_index);
}

}  // namespace

bool KnownButton(const std::string& button) {
  return SDL_GameControllerGetButtonFromString(button.c_str()) != SDL_CONTROLLER_BUTTON_INVALID;
}

bool Attach() {
  if (g_index >= 0) {
    LogError("virtual pad: plugged in already");
    return false;
  }
  // A window starts its game controllers once its first frame is shown; a pad plugged in
  // sooner starts them itself.
  if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER) && SDL_WasInit(SDL_INIT_VIDEO))
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
  if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER)) {
    LogError("virtual pad: no game controllers here (a window run has them)");
    return false;
  }
  SDL_VirtualJoystickDesc d;
  SDL_zero(d);
  d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  d.naxes = SDL_CONTROLLER_AXIS_MAX;
  d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  d.name = "Virtual pad";
  g_index = SDL_JoystickAttachVirtualEx(&d);
  if (g_index < 0) {
    LogError(std::string("virtual pad: ") + SDL_GetError());
    return false;
  }
  return true;
}

bool SetButton(const std::string& button, bool down) {
  SDL_GameControllerButton b = SDL_GameControllerGetButtonFromString(button.c_str());
  if (b == SDL_CONTROLLER_BUTTON_INVALID) {
    LogError("virtual pad: no button '" + button + "'");
    return false;
  }
  SDL_Joystick* j = Opened();
  if (!j) {
    LogError("virtual pad: not plugged in");
    return false;
  }
  // Its buttons are numbered as the controller's (SDL maps the virtual pad one to one).
  if (SDL_JoystickSetVirtualButton(j, static_cast<int>(b), down ? 1 : 0) != 0) {
    LogError(std::string("virtual pad: ") + SDL_GetError());
    return false;
  }
  return true;
}

bool Detach() {
  if (g_index < 0) {
    LogError("virtual pad: not plugged in");
    return false;
  }
  bool ok = SDL_JoystickDetachVirtual(g_index) == 0;
  if (!ok) LogError(std::string("virtual pad: ") + SDL_GetError());
  g_index = -1;
  return ok;
}

}  // namespace eng::virtual_pad
