// The UI root: the object under which widgets live, drawn by the UI camera in design
// pixels. The UI system advances tweens and scroll views, picks the widget under the
// pointer and delivers button clicks.
// Main thread only; a click handler's or filter's Button is valid only during the call.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/loop/engine.h"
#include "engine/render/renderable.h"

namespace eng {

class Button;
class Widget;
class ScrollView;
class InputField;

// Draws every widget below it, in hierarchy order, with the camera above it (the UI
// camera). Give its object a scale of 1/80 under a camera of size 5 so that one UI unit is
// one design pixel.
class UIRoot : public ComponentOf<UIRoot, Renderable> {
 public:
  static constexpr const char* kKind = "UIRoot";
  Vec2 DesignSize{480, 800};
  void Describe(FieldVisitor& f) override {
    Renderable::Describe(f);
    f.Field("DesignSize", DesignSize);
  }
  void Draw(Renderer& renderer, const View& view) override;
};

// Position of an object in UI space (relative to its UI root; the scene position when it
// has none).
Vec2 UiPosition(const Object* o);
const UIRoot* FindUiRoot(const Object* o);
// Scale of an object relative to its UI root.
Vec2 UiScale(const Object* o);

// Screen pixels (top-left origin, 480x800) to UI space (centre origin, y up).
inline Vec2 ScreenToUi(Vec2 screen, Vec2 design = {480, 800}) {
  return {screen.x - design.x / 2, design.y / 2 - screen.y};
}

// Pointer events as the UI sees them, in design pixels from the top-left.
struct UiPointerEvent {
  enum class Type { Down, Move, Up, Wheel } type = Type::Down;
  Vec2 pos;
  float wheel = 0;
};

class UISystem : public System {
 public:
  using ClickHandler = std::function<void(Button&, const std::string& name)>;

  explicit UISystem(Engine& engine);
  ~UISystem() override;
  // The system of this engine, made and added on first use.
  static UISystem& Of(Engine& engine);

  // The entry behaviour's click handler.
  void SetClickHandler(ClickHandler h) { on_click_ = std::move(h); }
  // Overlays drawn above the game's screens (platform dialogs, adverts) see every click
  // first; a filter that answers true keeps it from the handler. Returns an id.
  using ClickFilter = std::function<bool(Button&, const std::string& name)>;
  int AddClickFilter(ClickFilter f);
  void RemoveClickFilter(int id);

  // Feeds one pointer event (the input module or tests call it); returns true when a
  // widget took it. A press that no widget takes counts as a tap for the game.
  bool Pointer(const UiPointerEvent& e);
  // Typed text and backspace for a focused input field.
  void TextInput(std::string_view text);
  void BackspaceKey();

  // True in the frame in which a press fell on no widget.
  bool GameTap() const { return game_tap_; }
  // The topmost widget at a UI-space point that takes input (null: none).
  Widget* Pick(Vec2 ui_point) const;
  // Live widgets in draw order.
  std::vector<Widget*> DrawOrder() const;
  // Clicks the first live button of that name, whatever lies over it (input scripts);
  // false when there is none or it is disabled.
  bool ClickObject(const std::string& name);

  // Keyboard and gamepad. Tab (shift: backwards) and the arrow keys (and the d-pad) move a
  // visible focus among the buttons on screen; Enter, Space and gamepad A press it, or,
  // while no focus shows, the default button of the card on top. Key names as the input
  // module's. True when the key did something: it is then no game input this frame.
  bool Key(std::string_view key, bool shift);
  // True in the frame in which a key was taken by Key.
  bool KeyTaken() const { return key_taken_; }
  // The button with the visible focus (null: none shows; a pointer press hides it).
  Button* FocusedButton() const;
  void SetFocus(Button* b);
  // Buttons the focus can reach: live, enabled, Focusable, on screen and not covered at
  // their centre by another widget (a card over them), in reading order.
  std::vector<Button*> FocusTargets() const;
  // Asked for the cards' default buttons when Enter or Space finds no focus (the screens
  // know their cards), topmost first; the first one that focus can reach is pressed.
  void SetDefaultButtonFinder(std::function<std::vector<Button*>()> f) {
    default_finder_ = std::move(f);
  }
  // Asked before every key: false leaves keys to the game (during live play).
  void SetKeyGate(std::function<bool()> gate) { key_gate_ = std::move(gate); }
  // Presses a live, enabled button as a click would; false when it cannot be pressed.
  bool Press(Button& b);

  // A modal overlay: while set, only widgets under `root` take presses and scripted
  // clicks, their clicks go to `handler` instead of the click handler, and a press beside
  // them is no game tap. Clear with the same root (null: whatever is set).
  void SetModal(Object* root, ClickHandler handler);
  void ClearModal(Object* root = nullptr);
  Object* Modal() const { return modal_; }

  void Run(double dt, double real_dt) override;  // Phase::Animate: tweens, scroll views
  void BeginFrame() {
    game_tap_ = false;
    key_taken_ = false;
  }

 private:
  Engine& engine_;
  ClickHandler on_click_;
  std::vector<std::pair<int, ClickFilter>> filters_;
  int next_filter_ = 1;
  Object* modal_ = nullptr;
  ClickHandler on_modal_click_;
  void Deliver(Button& b, const std::string& name);
  Button* pressed_ = nullptr;
  ScrollView* dragging_ = nullptr;
  InputField* focused_ = nullptr;
  Vec2 last_pos_;
  float drag_velocity_ = 0;
  bool game_tap_ = false;
  bool key_taken_ = false;
  // Keys moved the focus since the last pointer press: the focus shows and follows cards.
  bool keyboard_ = false;
  std::function<std::vector<Button*>()> default_finder_;
  std::function<bool()> key_gate_;
  Button* DefaultTarget(const std::vector<Button*>& targets) const;
  double last_move_time_ = 0;
  struct FrameReset;
  std::unique_ptr<System> frame_reset_;
  // The scene's tweens, grids and scroll views, found again only when components were
  // added or removed (a scene walk with a type test per component is too slow a frame);
  // it also holds the focused button, forgotten when it goes away.
  struct RunCache;
  std::shared_ptr<RunCache> run_cache_;
};

}  // namespace eng
