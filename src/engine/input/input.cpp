/*
 * Collects input events in a queue and, once a frame, turns them into state that other code can
 * read. Run first clears the last frame's edges, then lets the sources feed the queue, then
 * applies the queued events in order. Applying an event updates the held keys, pointer, touches or
 * focus, and then records the event, traces it and passes it to the listeners. Held keys and the
 * pointer's held flag last across frames, while the down and up edges live until the next Run.
 */
#include "engine/input/input.h"

#include <algorithm>

#include "engine/core/trace.h"

namespace eng {

InputEvent InputEvent::Key(std::string key, bool down) {
  InputEvent e;
  e.type = down ? Type::KeyDown : Type::KeyUp;
  e.name = std::move(key);
  return e;
}

InputEvent InputEvent::Pointer(Type type, Vec2 pos) {
  InputEvent e;
  e.type = type;
  e.pos = pos;
  return e;
}

InputEvent InputEvent::Touch(Type type, int id, Vec2 pos) {
  InputEvent e;
  e.type = type;
  e.touch_id = id;
  e.pos = pos;
  return e;
}

InputEvent InputEvent::Focus(bool gained) {
  InputEvent e;
  e.type = gained ? Type::FocusGained : Type::FocusLost;
  return e;
}

InputEvent InputEvent::Click(std::string object_name) {
  InputEvent e;
  e.type = Type::ClickObject;
  e.name = std::move(object_name);
  return e;
}

InputEvent InputEvent::Outside(std::string what) {
  InputEvent e;
  e.type = Type::Outside;
  e.name = std::move(what);
  return e;
}

// The replay code writes these names and matches them when reading, so changing one makes existing
// recordings with that event unreadable. The switch has no default; a value outside the enum gives
// "?".
const char* EventTypeName(InputEvent::Type t) {
  using T = InputEvent::Type;
  switch (t) {
    case T::KeyDown:
      return "key_down";
    case T::KeyUp:
      return "key_up";
    case T::PointerDown:
      return "pointer_down";
    case T::PointerUp:
      return "pointer_up";
    case T::PointerMove:
      return "pointer_move";
    case T::TouchBegan:
      return "touch_began";
    case T::TouchMoved:
      return "touch_moved";
    case T::TouchEnded:
      return "touch_ended";
    case T::TouchCanceled:
      return "touch_canceled";
    case T::FocusLost:
      return "focus_lost";
    case T::FocusGained:
      return "focus_gained";
    case T::ClickObject:
      return "click_object";
    case T::Text:
      return "text";
    case T::Outside:
      return "outside";
  }
  return "?";
}

Input::Input(Engine& engine) : engine_(engine) {
  MapButton("Jump", {keys::kSpace, keys::kUp, keys::kGamepadA});
  engine_.AddSystem(Phase::Input, this);
  engine_.SetService<Input>(this);
}

// The service slot is cleared only while it still points here, so an Input registered later keeps
// its place.
Input::~Input() {
  engine_.RemoveSystem(this);
  if (engine_.Service<Input>() == this) engine_.SetService<Input>(nullptr);
}

// The constructor registers the new object as the service, which is how the next call finds it
// instead of making a second one.
Input& Input::Of(Engine& engine) {
  if (auto* in = engine.Service<Input>()) return *in;
  return *engine.Adopt(std::make_unique<Input>(engine));
}

void Input::Feed(InputEvent event) {
  queue_.push_back(std::move(event));
}

void Input::FeedOutside(std::string what) {
  if (!replaying_) Feed(InputEvent::Outside(std::move(what)));
}

void Input::Run(double, double) {
  BeginFrame();
  // Indexing rather than iterators lets Poll add a source: the size is read again each round, so
  // the new one is polled in this same frame.
  for (size_t i = 0; i < sources_.size(); i++) sources_[i]->Poll(*this);
  std::vector<InputEvent> batch;
  // Swapping the queue out first means that an event fed by a listener during Apply waits for the
  // next frame and cannot disturb the loop below.
  batch.swap(queue_);
  for (const InputEvent& e : batch) Apply(e);
}

// Finished touches are removed here, not when they end, so readers get a frame in which to see
// them. Touches that go on start as Stationary with no movement until an event says otherwise.
void Input::BeginFrame() {
  frame_events_.clear();
  down_.clear();
  up_.clear();
  for (Button& b : buttons_) b.down = b.up = false;
  pointer_down_ = pointer_up_ = false;
  touches_.erase(std::remove_if(touches_.begin(), touches_.end(),
                                [](const Touch& t) {
                                  return t.phase == TouchPhase::Ended ||
                                         t.phase == TouchPhase::Canceled;
                                }),
                 touches_.end());
  for (Touch& t : touches_) {
    t.phase = TouchPhase::Stationary;
    t.delta = {};
  }
}

bool Input::Held(const Button& b) const {
  return std::any_of(b.keys.begin(), b.keys.end(),
                     [this](const std::string& k) { return held_.count(k) > 0; });
}

// Button edges come from comparing each button before and after the key changes, because several
// keys can hold one button. With "Jump" held by space, pressing up gives a key edge but no button
// edge, and releasing space gives no button up while up is still held. A press and release within
// one frame sets both edges.
void Input::SetKey(const std::string& key, bool down) {
  if (down == (held_.count(key) > 0)) return;  // repeats and stray releases
  std::vector<bool> before;
  before.reserve(buttons_.size());
  for (const Button& b : buttons_) before.push_back(Held(b));
  if (down) {
    held_.insert(key);
    down_.insert(key);
  } else {
    held_.erase(key);
    up_.insert(key);
  }
  for (size_t i = 0; i < buttons_.size(); i++) {
    bool now = Held(buttons_[i]);
    if (now && !before[i]) buttons_[i].down = true;
    if (!now && before[i]) buttons_[i].up = true;
  }
}

// Finished touches are skipped, so an id that ends and begins again within one frame gets a second
// entry. The pointer is valid only until touches_ is next changed.
Touch* Input::FindTouch(int id) {
  for (Touch& t : touches_)
    if (t.id == id && t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled) return &t;
  return nullptr;
}

void Input::SetCaptured(bool captured) {
  captured_ = captured;
  if (captured) {
    // Clearing the set directly bypasses SetKey, so no edges arise. A later release of such a key
    // finds it not held and is ignored.
    held_.clear();
    pointer_held_ = false;
  }
}

void Input::Apply(const InputEvent& e) {
  using T = InputEvent::Type;
  bool state_event = e.type != T::FocusLost && e.type != T::FocusGained &&
                     e.type != T::ClickObject && e.type != T::Text && e.type != T::Outside;
  // A captured key, pointer or touch event is sent to the empty Text case: it changes no state but
  // still reaches the recording, tracing and listener code below. Focus events are exempt and take
  // effect during a capture too.
  switch (captured_ && state_event ? T::Text : e.type) {
    case T::KeyDown:
    case T::KeyUp:
      SetKey(e.name, e.type == T::KeyDown);
      break;
    case T::PointerDown:
      pointer_pos_ = e.pos;
      // Only a real change makes an edge, so a repeated PointerDown just moves the position.
      if (!pointer_held_) pointer_down_ = true;
      pointer_held_ = true;
      break;
    case T::PointerUp:
      pointer_pos_ = e.pos;
      if (pointer_held_) pointer_up_ = true;
      pointer_held_ = false;
      break;
    case T::PointerMove:
      pointer_pos_ = e.pos;
      break;
    case T::TouchBegan:
      // A second begin for a live id restarts that entry instead of adding a duplicate.
      if (Touch* t = FindTouch(e.touch_id)) {
        t->pos = e.pos;
        t->phase = TouchPhase::Began;
      } else {
        touches_.push_back({e.touch_id, e.pos, {}, TouchPhase::Began});
      }
      break;
    case T::TouchMoved:
      if (Touch* t = FindTouch(e.touch_id)) {
        // Movement adds up over the frame: from x 10 to 15 and then to 18 gives a delta of 8, not
        // 3.
        t->delta += e.pos - t->pos;
        t->pos = e.pos;
        // A touch that begins and moves in one frame stays Began, so readers do not miss its
        // start; the delta still shows the movement.
        if (t->phase != TouchPhase::Began) t->phase = TouchPhase::Moved;
      }
      break;
    case T::TouchEnded:
    case T::TouchCanceled:
      if (Touch* t = FindTouch(e.touch_id)) {
        t->delta += e.pos - t->pos;
        t->pos = e.pos;
        t->phase = e.type == T::TouchEnded ? TouchPhase::Ended : TouchPhase::Canceled;
      }
      break;
    case T::FocusLost:
      focused_ = false;
      // Releases may never arrive while another window has the keyboard.
      held_.clear();
      pointer_held_ = false;
      for (Touch& t : touches_)
        if (t.phase != TouchPhase::Ended) t.phase = TouchPhase::Canceled;
      engine_.SetFocus(false);
      break;
    case T::FocusGained:
      focused_ = true;
      engine_.SetFocus(true);
      break;
    case T::ClickObject:
    case T::Text:
    case T::Outside:
      break;
  }
  frame_events_.push_back(e);
  if (Trace::Enabled()) {
    nlohmann::json f{{"type", EventTypeName(e.type)}};
    if (!e.name.empty()) f["name"] = e.name;
    // The range test relies on the pointer and touch types standing together in the enum, from
    // PointerDown to TouchCanceled.
    if (e.type >= T::PointerDown && e.type <= T::TouchCanceled) f["pos"] = {e.pos.x, e.pos.y};
    Trace::Event("input", std::move(f));
  }
  // Listeners may add or remove listeners.
  auto listeners = listeners_;
  // State is already updated when listeners run. Since the loop walks a copy, a listener removed
  // by an earlier one still gets this event, and one added now first hears the next.
  for (auto& [id, fn] : listeners) fn(e);
}

// Remapping sets no edges: if a new key is already held, GetButton turns true without a button
// down.
void Input::MapButton(std::string name, std::vector<std::string> keys) {
  for (Button& b : buttons_)
    if (b.name == name) {
      b.keys = std::move(keys);
      return;
    }
  buttons_.push_back({std::move(name), std::move(keys)});
}

const Input::Button* Input::FindButton(std::string_view name) const {
  for (const Button& b : buttons_)
    if (b.name == name) return &b;
  return nullptr;
}

// A name that was never mapped reads as not held, and the two edge queries below likewise return
// false.
bool Input::GetButton(std::string_view name) const {
  const Button* b = FindButton(name);
  return b && Held(*b);
}

bool Input::GetButtonDown(std::string_view name) const {
  const Button* b = FindButton(name);
  return b && b->down;
}

bool Input::GetButtonUp(std::string_view name) const {
  const Button* b = FindButton(name);
  return b && b->up;
}

bool Input::GetKey(std::string_view key) const {
  return held_.count(std::string(key)) > 0;
}

bool Input::GetKeyDown(std::string_view key) const {
  return down_.count(std::string(key)) > 0;
}

bool Input::GetKeyUp(std::string_view key) const {
  return up_.count(std::string(key)) > 0;
}

// The index is a position in the list, not a touch id. Do not keep the pointer, since the list
// changes as events are applied.
const Touch* Input::GetTouch(int index) const {
  if (index < 0 || index >= TouchCount()) return nullptr;
  return &touches_[static_cast<size_t>(index)];
}

// Ids count up from 1 and are not reused, so removing an old id twice cannot hit a newer listener.
int Input::AddListener(std::function<void(const InputEvent&)> listener) {
  listeners_.emplace_back(next_listener_, std::move(listener));
  return next_listener_++;
}

void Input::RemoveListener(int id) {
  listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(),
                                  [id](const auto& l) { return l.first == id; }),
                   listeners_.end());
}

// The list does not own the source: whoever added it must remove it before destroying it, or Run
// would poll a dead object.
void Input::AddSource(InputSource* source) {
  sources_.push_back(source);
}

void Input::RemoveSource(InputSource* source) {
  sources_.erase(std::remove(sources_.begin(), sources_.end(), source), sources_.end());
}

// Ownership and polling are kept in separate lists, so RemoveSource on an adopted source stops its
// polling but does not free it.
InputSource* Input::AdoptSource(std::unique_ptr<InputSource> source) {
  InputSource* raw = source.get();
  owned_sources_.push_back(std::move(source));
  AddSource(raw);
  return raw;
}

}  // namespace eng
