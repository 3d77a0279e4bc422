#include "app/window_input.h"

#include "engine/loop/engine.h"
#include "engine/render/renderer.h"
#include "engine/ui/ui_root.h"

void Feed_Window_Event(eng::Engine& engine, const eng::WindowEvent& e) {
  using T = eng::WindowEvent::Type;
  using P = eng::UiPointerEvent::Type;
  auto& ui = eng::UISystem::Of(engine);
  switch (e.type) {
    case T::FocusLost:
      engine.SetFocus(false);
      break;
    case T::FocusGained:
      engine.SetFocus(true);
      break;
    case T::MouseDown:
    case T::TouchDown:
      if (e.type == T::MouseDown && e.button != 1) break;
      ui.Pointer({P::Down, e.position});
      break;
    case T::MouseMove:
    case T::TouchMove:
      ui.Pointer({P::Move, e.position});
      break;
    case T::MouseUp:
    case T::TouchUp:
      if (e.type == T::MouseUp && e.button != 1) break;
      ui.Pointer({P::Up, e.position});
      break;
    case T::KeyDown:
      if (e.key == "Backspace") ui.BackspaceKey();
      break;
    default:
      break;
  }
}
