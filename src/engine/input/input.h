// Input as one frame sees it: named buttons, keys, the primary pointer, touches and
// focus. Window back ends and the headless script player feed InputEvents; the Input
// system (Phase::Input) turns the events queued since the last frame into this frame's
// state, so every reader sees the same edges for the whole frame.
//
// Positions are design pixels (480 x 800), origin at the top-left, y downwards; back ends
// convert window coordinates (letterboxing included) before feeding.
// Main thread only; a listener's event is valid only during the call.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/core/math.h"
#include "engine/loop/engine.h"

namespace eng {

// Key names that back ends feed: "space", "up", "down", "left", "right", "escape",
// "return", "backspace", "tab", letters "a".."z", digits "0".."9", and gamepad buttons
// "gamepad_a", "gamepad_b", "gamepad_start".
namespace keys {
inline constexpr const char* kSpace = "space";
inline constexpr const char* kUp = "up";
inline constexpr const char* kEscape = "escape";
inline constexpr const char* kGamepadA = "gamepad_a";
}  // namespace keys

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct InputEvent {
  enum class Type {
    KeyDown,
    KeyUp,
    PointerDown,
    PointerUp,
    PointerMove,
    TouchBegan,
    TouchMoved,
    TouchEnded,
    TouchCanceled,
    FocusLost,
    FocusGained,
    ClickObject,  // a scripted click on the UI object of that name (the UI resolves it)
    Text,         // typed text, UTF-8
    // Something from outside the loop that the run depends on (an SDK's answer), by
    // name: it goes through the input so recordings keep the frame it was applied in.
    Outside,
  };
  Type type = Type::KeyDown;
  std::string name;  // key name, object name (ClickObject), text (Text) or what (Outside)
  Vec2 pos;          // pointer and touch events: design pixels
  int touch_id = 0;

  static InputEvent Key(std::string key, bool down);
  static InputEvent Pointer(Type type, Vec2 pos);
  static InputEvent Touch(Type type, int id, Vec2 pos);
  static InputEvent Focus(bool gained);
  static InputEvent Click(std::string object_name);
  static InputEvent Outside(std::string what);
};

// Name of an event type as scripts and traces write it ("key_down", "touch_began").
const char* EventTypeName(InputEvent::Type type);

struct Touch {
  int id = 0;
  Vec2 pos;    // design pixels
  Vec2 delta;  // movement this frame
  TouchPhase phase = TouchPhase::Began;
};

class Input;

// Something that feeds events when the input phase starts (the script player; a window
// back end may be one too, or feed before each frame).
class InputSource {
 public:
  virtual ~InputSource() = default;
  virtual void Poll(Input& input) = 0;
};

class Input : public System {
 public:
  explicit Input(Engine& engine);
  ~Input() override;
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // The input of this engine, made, added to the loop and kept by the engine on first use.
  static Input& Of(Engine& engine);

  // Queues an event for the next input phase.
  void Feed(InputEvent event);
  // Phase::Input: polls the sources, then applies the queued events in order.
  void Run(double dt, double real_dt) override;

  // Named buttons. "Jump" is space, the up arrow and gamepad A. Mapping a name again
  // replaces its keys.
  void MapButton(std::string name, std::vector<std::string> keys);
  // Held now (any of its keys).
  bool GetButton(std::string_view name) const;
  // Went from released to held during this frame (at least once).
  bool GetButtonDown(std::string_view name) const;
  // Went from held to released during this frame (at least once).
  bool GetButtonUp(std::string_view name) const;
  bool GetKey(std::string_view key) const;
  bool GetKeyDown(std::string_view key) const;
  bool GetKeyUp(std::string_view key) const;

  // The primary pointer (mouse): last position, held, and this frame's edges.
  Vec2 PointerPosition() const { return pointer_pos_; }
  bool PointerPressed() const { return pointer_held_; }
  bool PointerDown() const { return pointer_down_; }
  bool PointerUp() const { return pointer_up_; }

  // Active touches in the order they began; ended and canceled ones stay for the frame
  // in which they ended.
  const std::vector<Touch>& Touches() const { return touches_; }
  int TouchCount() const { return static_cast<int>(touches_.size()); }
  const Touch* GetTouch(int index) const;

  // Losing focus releases held keys, buttons and the pointer without up edges, and
  // cancels touches; the engine's focus (and OnFocus of behaviours) follows.
  bool Focused() const { return focused_; }

  // The events applied this frame, in order (scripted object clicks, typed text, ...).
  const std::vector<InputEvent>& FrameEvents() const { return frame_events_; }
  // Called for every event as it is applied (a UI bridge forwards pointer events).
  int AddListener(std::function<void(const InputEvent&)> listener);
  void RemoveListener(int id);

  // While captured (a modal overlay is up), keys, the pointer and touches change nothing
  // that GetKey, GetButton, the pointer or Touches report; listeners (the UI) still get
  // every event. Keys held when the capture starts are let go, without up edges.
  void SetCaptured(bool captured);
  bool Captured() const { return captured_; }

  // While a replay feeds the input, outside events come from it alone: FeedOutside drops
  // what the live SDKs report, so the run sees each answer in its recorded frame.
  void SetReplaying(bool replaying) { replaying_ = replaying; }
  bool Replaying() const { return replaying_; }
  // Queues an outside event for the next input phase, unless a replay feeds them.
  void FeedOutside(std::string what);
  void AddSource(InputSource* source);
  void RemoveSource(InputSource* source);
  // Keeps the source as long as the input system lives.
  InputSource* AdoptSource(std::unique_ptr<InputSource> source);

 private:
  struct Button {
    std::string name;
    std::vector<std::string> keys;
    bool down = false, up = false;
  };
  void BeginFrame();
  void Apply(const InputEvent& e);
  void SetKey(const std::string& key, bool down);
  bool Held(const Button& b) const;
  const Button* FindButton(std::string_view name) const;
  Touch* FindTouch(int id);

  Engine& engine_;
  std::vector<InputEvent> queue_;
  std::vector<InputEvent> frame_events_;
  std::vector<Button> buttons_;
  std::unordered_set<std::string> held_, down_, up_;
  Vec2 pointer_pos_;
  bool pointer_held_ = false, pointer_down_ = false, pointer_up_ = false;
  std::vector<Touch> touches_;
  bool focused_ = true;
  bool captured_ = false;
  bool replaying_ = false;
  std::vector<std::pair<int, std::function<void(const InputEvent&)>>> listeners_;
  int next_listener_ = 1;
  std::vector<InputSource*> sources_;
  std::vector<std::unique_ptr<InputSource>> owned_sources_;
};

}  // namespace eng
