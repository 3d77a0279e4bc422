/*
 * Translates one window event at a time into the input module's own event and feeds it to the
 * engine's Input. It keeps no state between calls, and event types without a case are dropped.
 */
#include "app/window_input.h"

#include <algorithm>
#include <cctype>

#include "engine/input/input.h"
#include "engine/loop/engine.h"
#include "engine/render/renderer.h"

namespace {

// SDL's key names ("Space", "Up", "Return") to the input module's ("space", "up", ...).
std::string KeyName(std::string sdl) {
  // The unsigned char parameter matters: tolower is undefined for negative char values, which
  // bytes of non-ASCII key names can have.
  std::transform(sdl.begin(), sdl.end(), sdl.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return sdl;
}

}  // namespace

void Feed_Window_Event(eng::Engine& engine, const eng::WindowEvent& e) {
  using W = eng::WindowEvent::Type;
  using I = eng::InputEvent;
  eng::Input& input = eng::Input::Of(engine);
  int finger = static_cast<int>(e.finger);
  switch (e.type) {
    case W::FocusLost:
    case W::FocusGained:
      input.Feed(I::Focus(e.type == W::FocusGained));
      break;
    case W::MouseDown:
      // Only button 1 acts as the pointer. The same test guards the release, so another button
      // cannot end a press that button 1 began.
      if (e.button == 1) input.Feed(I::Pointer(I::Type::PointerDown, e.position));
      break;
    case W::MouseUp:
      if (e.button == 1) input.Feed(I::Pointer(I::Type::PointerUp, e.position));
      break;
    case W::MouseMove:
      input.Feed(I::Pointer(I::Type::PointerMove, e.position));
      break;
    case W::TouchDown:
      input.Feed(I::Touch(I::Type::TouchBegan, finger, e.position));
      break;
    case W::TouchMove:
      input.Feed(I::Touch(I::Type::TouchMoved, finger, e.position));
      break;
    case W::TouchUp:
      input.Feed(I::Touch(I::Type::TouchEnded, finger, e.position));
      break;
    case W::KeyDown:
      // Auto-repeat is dropped, so a held key arrives as one press until its KeyUp.
      if (!e.repeat) input.Feed(I::Key(KeyName(e.key), true));
      break;
    case W::KeyUp:
      input.Feed(I::Key(KeyName(e.key), false));
      break;
    default:
      break;
  }
}
