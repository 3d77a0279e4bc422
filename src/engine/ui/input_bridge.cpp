/*
 * Adds one listener to the engine's Input that turns its events into UISystem calls. Mouse events
 * and those of one followed finger become the same Down, Move and Up, so widgets need no touch
 * code. The listener keeps plain pointers to both systems, which must exist for as long as it can
 * be called.
 */
#include "engine/ui/input_bridge.h"

#include "engine/input/input.h"
#include "engine/ui/ui_root.h"

namespace eng {

void ConnectInputToUi(Engine& engine) {
  Input& input = Input::Of(engine);
  UISystem* ui = &UISystem::Of(engine);
  // Only the first finger drives the UI, as the primary pointer does.
  auto first_touch = std::make_shared<int>(-1);
  Input* in = &input;
  // The shared_ptr keeps the finger id between events, after this function has returned.
  input.AddListener([ui, in, first_touch](const InputEvent& e) {
    using T = InputEvent::Type;
    using P = UiPointerEvent::Type;
    switch (e.type) {
      case T::PointerDown:
        ui->Pointer({P::Down, e.pos});
        break;
      case T::PointerMove:
        ui->Pointer({P::Move, e.pos});
        break;
      case T::PointerUp:
        ui->Pointer({P::Up, e.pos});
        break;
      case T::TouchBegan:
        // -1 means no finger is followed. If finger 3 is down, finger 5 is ignored, even after 3
        // lifts, until it touches anew.
        if (*first_touch < 0) {
          *first_touch = e.touch_id;
          ui->Pointer({P::Down, e.pos});
        }
        break;
      case T::TouchMoved:
        if (e.touch_id == *first_touch) ui->Pointer({P::Move, e.pos});
        break;
      case T::TouchEnded:
      case T::TouchCanceled:
        if (e.touch_id == *first_touch) {
          *first_touch = -1;
          ui->Pointer({P::Up, e.pos});
        }
        break;
      case T::ClickObject:
        ui->ClickObject(e.name);
        break;
      case T::Text:
        ui->TextInput(e.name);
        break;
      case T::KeyDown:
        if (e.name == "backspace")
          ui->BackspaceKey();
        else if (!(e.name == "return" && (in->GetKey("left alt") || in->GetKey("right alt"))))
          ui->Key(e.name, in->GetKey("left shift") ||
                              in->GetKey("right shift"));  // Alt+Enter: the window's
        break;
      default:
        break;
    }
  });
}

}  // namespace eng
