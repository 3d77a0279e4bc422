/*
 * Runs a sprite state machine described by a JSON controller. Parsing resolves state names to
 * indices once, so the per-frame path compares integers. The controller is loaded on first use,
 * which also selects the default state; state_ is -1 as long as there is no controller, and that
 * is what the accessors test before indexing. Each Advance adds time, takes at most one
 * transition, and ends in ShowFrame, which touches the renderer only when the frame number
 * changes.
 */
#include "engine/anim/animator.h"

#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "engine/anim/state_hash.h"
#include "engine/core/fields.h"
#include "engine/core/file.h"
#include "engine/core/json_read.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "engine/core/trace.h"
#include "engine/render/resources.h"
#include "engine/render/sprite_renderer.h"

namespace eng {
namespace {

// CurrentState returns a reference, so the "no state" answer needs an object that outlives the
// call.
const std::string kNoState;

// Controllers are shared by file name and are const, so one animator cannot affect another through
// them. Only successes are cached; a missing or malformed file is tried and logged again on the
// next request.
std::shared_ptr<const AnimatorController> LoadFile(const std::string& name) {
  static std::unordered_map<std::string, std::shared_ptr<const AnimatorController>> cache;
  if (auto it = cache.find(name); it != cache.end()) return it->second;
  auto& res = ResourceLoader::Global();
  auto file = res.Locate("anims", name, {".json"});
  auto text = file ? ReadFile(*file) : std::nullopt;
  if (!text) {
    LogError("Animator controller not found: " + name);
    return nullptr;
  }
  nlohmann::json doc;
  std::string why;
  if (!ParseJson(*text, doc, &why)) {
    LogError("Animator '" + name + "': " + why);
    return nullptr;
  }
  auto c = AnimatorController::Parse(doc, name);
  if (c) cache[name] = c;
  return c;
}

}  // namespace

// With duplicate names the first state wins, so a later one cannot be reached by name.
int AnimatorController::Find(std::string_view state) const {
  for (size_t i = 0; i < states.size(); i++)
    if (states[i].name == state) return static_cast<int>(i);
  return -1;
}

std::shared_ptr<const AnimatorController> AnimatorController::Parse(const nlohmann::json& d,
                                                                    std::string_view what) {
  std::string w(what);
  if (!d.is_object() || !d.contains("states") || !d["states"].is_array() || d["states"].empty()) {
    LogError("Animator '" + w + "': needs a non-empty \"states\" list");
    return nullptr;
  }
  auto c = std::make_shared<AnimatorController>();
  // A field of the wrong kind is reported with its place and left at its default.
  auto bad = [&](const std::string& at, const char* key, const char* expected) {
    LogError("Animator '" + w + "': " + at + "'" + key + "': expected " + expected);
  };
  if (!JsonStringField(d, "atlas", c->atlas)) bad("", "atlas", "a text");
  for (auto& s : d["states"]) {
    if (!s.is_object() || !s.contains("name") || !s["name"].is_string()) {
      LogError("Animator '" + w + "': state without a name: " + s.dump());
      continue;
    }
    AnimatorState st;
    st.name = s["name"].get<std::string>();
    std::string at = "state '" + st.name + "': ";
    st.hash = StateHash(std::string(kBaseLayer) + "." + st.name);
    if (s.contains("frames") && s["frames"].is_array())
      for (auto& f : s["frames"])
        if (f.is_string()) st.frames.push_back(f.get<std::string>());
    // Frame numbers come from time * fps: both stay far from the int range.
    if (!JsonFloatField(s, "fps", st.fps, 1000)) bad(at, "fps", "a number up to 1000");
    // Written as a negation so that NaN would fail it too. The division below needs a positive
    // rate.
    if (!(st.fps > 0)) st.fps = 10;
    if (!JsonBoolField(s, "loop", st.loop)) bad(at, "loop", "true or false");
    // Default length: 2 frames at 8 fps give 0.25 s, and no frames give 0.
    st.length = static_cast<float>(st.frames.size()) / st.fps;
    // Read into a local so that a rejected value leaves the computed default in place.
    float length = st.length;
    if (!JsonFloatField(s, "length", length, 1e6) || length < 0)
      bad(at, "length", "seconds from 0 to 1e6");
    else
      st.length = length;
    c->states.push_back(std::move(st));
  }
  // The list was not empty but no entry was usable. A controller always has at least one state, so
  // default_state 0 is a valid index.
  if (c->states.empty()) return nullptr;
  if (d.contains("bools") && d["bools"].is_array())
    for (auto& b : d["bools"])
      if (b.is_string()) c->bools.push_back(b.get<std::string>());
  std::string default_state;
  if (!JsonStringField(d, "default", default_state)) bad("", "default", "a state name");
  if (!default_state.empty()) {
    // An unknown default is reported, and the first state stays the default.
    int i = c->Find(default_state);
    if (i < 0)
      LogError("Animator '" + w + "': default state '" + default_state + "' is not a state");
    else
      c->default_state = i;
  }
  if (d.contains("transitions") && d["transitions"].is_array())
    for (auto& t : d["transitions"]) {
      AnimatorTransition tr;
      std::string from = "*", to;
      if (!t.is_object() || !JsonStringField(t, "from", from) || !JsonStringField(t, "to", to)) {
        LogError("Animator '" + w + "': transition needs state names: " + t.dump());
        continue;
      }
      // Names are resolved only now, after all states are in, so transitions can refer to any of
      // them. A missing "to" stays empty and normally ends up as an unknown state.
      tr.to = c->Find(to);
      tr.from = from == "*" ? -1 : c->Find(from);
      // A from of -1 means both "any state" and "not found", so the text decides which. Without
      // this test a misspelled name would turn into a transition from every state.
      if (tr.to < 0 || (from != "*" && tr.from < 0)) {
        LogError("Animator '" + w + "': transition names an unknown state: " + t.dump());
        continue;
      }
      std::string at = "transition '" + from + "' to '" + to + "': ";
      if (!JsonStringField(t, "when", tr.when)) bad(at, "when", "a bool name");
      bool at_end = false;
      if (!JsonBoolField(t, "at_end", at_end)) bad(at, "at_end", "true or false");
      // Without a bool the end of the state is the only condition left; otherwise the transition
      // would fire on the first Advance.
      tr.at_end = at_end || tr.when.empty();
      if (t.contains("clear") && t["clear"].is_array())
        for (auto& b : t["clear"])
          if (b.is_string()) tr.clear.push_back(b.get<std::string>());
      c->transitions.push_back(std::move(tr));
    }
  return c;
}

void Animator::Describe(FieldVisitor& v) {
  v.Field("Controller", controller_name_);
  v.Field("Data", data_);
}

// Sets the flag first, so a failed load is not repeated on each access. A controller given by
// SetController is kept; otherwise inline data takes precedence over a file name.
void Animator::LoadNow() const {
  loaded_ = true;
  if (!controller_) {
    if (data_.is_object())
      controller_ = AnimatorController::Parse(data_, GetObject() ? GetObject()->Path() : "inline");
    else if (!controller_name_.empty())
      controller_ = LoadFile(controller_name_);
  }
  if (controller_) state_ = controller_->default_state;
}

const AnimatorController* Animator::Controller() const {
  Load();
  return controller_.get();
}

// Drops the old state index before loading, since it may not exist in the new controller; Load
// then picks the new default state. Passing null falls back to the component's own fields. Bools
// keep their values, and the sprite follows at the next Advance.
void Animator::SetController(std::shared_ptr<const AnimatorController> c) {
  controller_ = std::move(c);
  loaded_ = false;
  state_ = -1;
  Load();
  time_ = 0;
  shown_frame_ = -1;
}

const std::string& Animator::CurrentState() const {
  Load();
  return state_ >= 0 ? controller_->states[state_].name : kNoState;
}

int32_t Animator::CurrentStateHash() const {
  Load();
  return state_ >= 0 ? controller_->states[state_].hash : 0;
}

bool Animator::IsName(std::string_view name) const {
  Load();
  if (state_ < 0) return false;
  const std::string& s = controller_->states[state_].name;
  if (name == s) return true;
  // Compares the full path piece by piece without building a string: "Base Layer.pig_hurt" must be
  // 10 + 1 + 8 = 19 characters long, which also keeps the indexing below in range.
  return name.size() == kBaseLayer.size() + 1 + s.size() &&
         name.substr(0, kBaseLayer.size()) == kBaseLayer && name[kBaseLayer.size()] == '.' &&
         name.substr(kBaseLayer.size() + 1) == s;
}

// Grows past 1 once the state has run its length, for looping states too, because time_ is not
// wrapped. A state of zero length counts as finished and gives 1.
float Animator::NormalizedTime() const {
  Load();
  if (state_ < 0) return 0;
  float len = controller_->states[state_].length;
  return len > 0 ? time_ / len : 1.0f;
}

void Animator::SetBool(std::string_view name, bool value) {
  for (auto& [k, v] : bools_)
    if (k == name) {
      v = value;
      return;
    }
  bools_.emplace_back(std::string(name), value);
}

bool Animator::GetBool(std::string_view name) const {
  for (auto& [k, v] : bools_)
    if (k == name) return v;
  return false;
}

// Precondition: a controller is loaded and the index is valid. Entering the current state again
// restarts it, but only a real change is traced. Forgetting the shown frame makes ShowFrame set
// the sprite even if the new state has the same frame number.
void Animator::Enter(int state, float time) {
  bool changed = state != state_;
  state_ = state;
  time_ = time;
  shown_frame_ = -1;
  if (changed && Trace::Enabled())
    Trace::Event("anim_state", {{"obj", GetObject() ? GetObject()->Path() : ""},
                                {"state", controller_->states[state].name}});
  ShowFrame();
}

void Animator::Play(std::string_view name, float normalized_time) {
  Load();
  int i = controller_ ? controller_->Find(name) : -1;
  if (i < 0) {
    LogWarning("Animator " + (GetObject() ? GetObject()->Path() : std::string("?")) +
               ": no state '" + std::string(name) + "'");
    return;
  }
  // Lets callers ask for the same state every frame without restarting it.
  if (i == state_ && normalized_time < 0) return;
  // A start of 0.5 in a state 0.8 s long begins at 0.4 s; the default of -1 is raised to 0.
  Enter(i, std::max(0.0f, normalized_time) * controller_->states[i].length);
}

SpriteRenderer* Animator::Renderer() {
  // The object's renderer stays the same until a component comes or goes somewhere.
  Scene* scene = GetScene();
  // Without a scene there is no version to tell when a cached pointer is stale, so it is looked up
  // each time.
  if (!scene) return GetObject()->Get<SpriteRenderer>();
  if (renderer_scene_ != scene || renderer_version_ != scene->ComponentsVersion()) {
    renderer_ = GetObject()->Get<SpriteRenderer>();
    renderer_scene_ = scene;
    renderer_version_ = scene->ComponentsVersion();
  }
  return renderer_;
}

void Animator::ShowFrame() {
  const AnimatorState& s = controller_->states[state_];
  if (s.frames.empty() || !GetObject()) return;
  int n = static_cast<int>(s.frames.size());
  // In doubles and wrapped before the cast: a long-running loop would overflow an int.
  double t = std::floor(static_cast<double>(time_) * s.fps);
  // Also catches NaN, which must not reach the integer casts.
  if (!(t >= 0)) t = 0;
  int f;
  // At 8 fps with 2 frames, 0.3 s gives t = floor(2.4) = 2: a looping state wraps to frame 0, a
  // non-looping one holds frame 1.
  if (!s.loop)
    f = t >= n - 1 ? n - 1 : static_cast<int>(t);
  else if (t < 0x1p62)  // a whole number: the remainder in integers is fmod's, and cheaper
    f = static_cast<int>(static_cast<int64_t>(t) % n);
  else
    f = static_cast<int>(std::fmod(t, n));
  if (f == shown_frame_) return;
  auto* r = Renderer();
  // Leaves shown_frame_ as it was, so the frame is tried again once a renderer exists.
  if (!r) return;
  shown_frame_ = f;
  if (!controller_->atlas.empty() && r->AtlasName() != controller_->atlas)
    r->SetAtlas(controller_->atlas);
  r->SetSpriteName(s.frames[f]);
}

void Animator::Advance(float dt) {
  Load();
  if (state_ < 0) return;
  time_ += dt;
  const AnimatorState& s = controller_->states[state_];
  // The small margin lets a sum of float steps that lands just short of the length count as the
  // end.
  bool ended = time_ + 1e-6f >= s.length;
  for (auto& t : controller_->transitions) {
    if (t.from >= 0 && t.from != state_) continue;
    // Keeps an any-state transition from re-entering its own target, which would restart it each
    // frame while its bool stays true.
    if (t.from < 0 && t.to == state_) continue;
    if (!t.when.empty() && !GetBool(t.when)) continue;
    if (t.at_end && !ended) continue;
    // Cleared only when the transition is taken, so a bool waiting for at_end stays set until
    // then.
    for (auto& b : t.clear) SetBool(b, false);
    // The new state starts at 0; time run past the old state's end is dropped.
    Enter(t.to, 0);
    return;
  }
  ShowFrame();
}

}  // namespace eng
