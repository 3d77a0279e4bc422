/*
 * Turns JSON clip data into immutable, shared clips and plays them on an object. Parsing drops bad
 * tracks and keys with an error line and keeps the rest, so that sampling can rely on sorted,
 * non-empty key lists. A component loads its clips on first use; from then on Advance moves the
 * clock and Sample writes the values for that time straight onto the object and its children.
 * Nothing is restored afterwards, so the last written values remain.
 */
#include "engine/anim/animation.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/core/fields.h"
#include "engine/core/json_read.h"
#include "engine/core/file.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/render/renderable.h"
#include "engine/render/resources.h"
#include "engine/render/sprite_renderer.h"

namespace eng {
namespace {

// Built on first use, so a hook can be added even from another file's static initializer.
std::vector<AlphaHook>& AlphaHooks() {
  static std::vector<AlphaHook> hooks;
  return hooks;
}

bool ParseProperty(const std::string& s, AnimationClip::Property& p) {
  using P = AnimationClip::Property;
  static const std::pair<const char*, P> names[] = {
      {"position", P::Position}, {"scale", P::Scale},   {"rotation", P::Rotation},
      {"alpha", P::Alpha},       {"sprite", P::Sprite}, {"active", P::Active}};
  for (auto& [n, v] : names)
    if (s == n) {
      p = v;
      return true;
    }
  return false;
}

// Number of values that follow the time in a key row. Sprite also yields 1, but its value is a
// string and Parse checks it separately.
int Arity(AnimationClip::Property p) {
  using P = AnimationClip::Property;
  return p == P::Position || p == P::Scale ? 2 : 1;
}

// Walks one child per path segment and gives null as soon as one is missing. For "a/b" it looks up
// "a" (start 0, slash 1), then "b" (start 2, slash set to the size 3), and ends with start at 4.
// An empty path never enters the loop and yields the root itself.
Object* FollowPath(Object& root, const std::string& path) {
  Object* o = &root;
  size_t start = 0;
  while (o && start < path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    o = o->Child(std::string_view(path).substr(start, slash - start));
    start = slash + 1;
  }
  return o;
}

// One parsed clip per file name is shared by every component that names it. Failures are not
// cached, so each new request tries the file again and logs again.
std::shared_ptr<const AnimationClip> LoadClipFile(const std::string& name) {
  static std::unordered_map<std::string, std::shared_ptr<const AnimationClip>> cache;
  if (auto it = cache.find(name); it != cache.end()) return it->second;
  auto file = ResourceLoader::Global().Locate("anims", name, {".json"});
  auto text = file ? ReadFile(*file) : std::nullopt;
  if (!text) {
    LogError("Animation clip not found: " + name);
    return nullptr;
  }
  nlohmann::json doc;
  std::string why;
  if (!ParseJson(*text, doc, &why)) {
    LogError("Animation clip '" + name + "': " + why);
    return nullptr;
  }
  auto clip = AnimationClip::Parse(doc, name);
  if (clip) cache[name] = clip;
  return clip;
}

}  // namespace

void AddAlphaHook(AlphaHook hook) {
  AlphaHooks().push_back(std::move(hook));
}

std::shared_ptr<const AnimationClip> AnimationClip::Parse(const nlohmann::json& d,
                                                          std::string_view what) {
  std::string w(what);
  if (!d.is_object() || !d.contains("name") || !d["name"].is_string()) {
    LogError("Animation clip '" + w + "': needs a \"name\"");
    return nullptr;
  }
  auto c = std::make_shared<AnimationClip>();
  c->name = d["name"].get<std::string>();
  std::string wrap = "once";
  if (!JsonStringField(d, "wrap", wrap))
    LogError("Animation clip '" + c->name + "': 'wrap': expected \"once\" or \"loop\"");
  // Any text other than "loop" plays once.
  c->loop = wrap == "loop";
  float last = 0;
  if (d.contains("tracks") && d["tracks"].is_array())
    for (auto& t : d["tracks"]) {
      Track tr;
      std::string prop;
      if (!t.is_object() || !JsonStringField(t, "property", prop) ||
          !ParseProperty(prop, tr.property) || !t.contains("keys") || !t["keys"].is_array() ||
          !JsonStringField(t, "path", tr.path)) {
        LogError("Animation clip '" + c->name + "': bad track " + t.dump());
        continue;
      }
      int n = Arity(tr.property);
      for (auto& k : t["keys"]) {
        Key key;
        // Times and values within float range: sampling divides and subtracts them.
        bool ok = k.is_array() && !k.empty() && JsonFloat(k[0], key.time, 1e6);
        if (ok && tr.property == Property::Sprite) {
          ok = k.size() == 2 && k[1].is_string();
          if (ok) key.sprite = k[1].get<std::string>();
        } else if (ok) {
          ok = static_cast<int>(k.size()) == n + 1 && JsonFloat(k[1], key.a, 1e6) &&
               (n == 1 || JsonFloat(k[2], key.b, 1e6));
        }
        if (!ok) {
          LogError("Animation clip '" + c->name + "': bad key " + k.dump());
          continue;
        }
        // Only accepted keys count, so a rejected row cannot stretch the default length.
        last = std::max(last, key.time);
        tr.keys.push_back(std::move(key));
      }
      // Stable, so keys with equal times stay in file order; Sample then settles on the later one,
      // which allows an instant jump.
      std::stable_sort(tr.keys.begin(), tr.keys.end(),
                       [](const Key& a, const Key& b) { return a.time < b.time; });
      // Sample reads keys[0] unchecked, so a track without keys must not get in.
      if (!tr.keys.empty()) c->tracks.push_back(std::move(tr));
    }
  c->length = last;
  // A given length replaces the last key's time. It may be longer, which holds the last values for
  // a while, or shorter, which cuts the clip off.
  if (!JsonFloatField(d, "length", c->length, 1e6) || c->length < 0) {
    LogError("Animation clip '" + c->name + "': 'length': expected seconds from 0 to 1e6");
    c->length = last;
  }
  return c;
}

void AnimationClip::Sample(Object& root, float time) const {
  for (auto& tr : tracks) {
    Object* o = FollowPath(root, tr.path);
    if (!o) continue;
    // The last key at or before `time`, and the one after it.
    size_t i = 0;
    while (i + 1 < tr.keys.size() && tr.keys[i + 1].time <= time) i++;
    const Key& k0 = tr.keys[i];
    const Key& k1 = i + 1 < tr.keys.size() ? tr.keys[i + 1] : k0;
    float f = 0;
    // Before the first key and after the last one f stays 0, so the nearest key's value is held.
    // The check on the two times also keeps the division from being by zero. With scale keys 1 at
    // 0 s and 1.4 at 0.25 s, time 0.125 gives f = 0.5 and a scale of 1.2.
    if (&k1 != &k0 && time > k0.time && k1.time > k0.time)
      f = std::min(1.0f, (time - k0.time) / (k1.time - k0.time));
    float a = k0.a + (k1.a - k0.a) * f, b = k0.b + (k1.b - k0.b) * f;
    switch (tr.property) {
      case Property::Position:
        o->SetLocalPosition({a, b});
        break;
      case Property::Scale:
        o->SetLocalScale({a, b});
        break;
      case Property::Rotation:
        o->SetLocalRotation(a);
        break;
      case Property::Alpha:
        for (auto* r : o->GetAll<Renderable>()) r->SetAlpha(a);
        // Every hook gets the value, whatever the ones before it returned.
        for (auto& hook : AlphaHooks()) hook(*o, a);
        break;
      case Property::Sprite:
        // Taken from k0 alone: names cannot be blended, so the sprite changes when the next key's
        // time is reached.
        if (auto* r = o->Get<SpriteRenderer>()) r->SetSpriteName(k0.sprite);
        break;
      case Property::Active:
        o->SetActive(k0.a >= 0.5f);
        break;
    }
  }
}

void Animation::Describe(FieldVisitor& v) {
  v.Field("Clips", clip_data_);
  v.Field("PlayOnStart", play_on_start_);
}

// Const with mutable members, so that lookups such as GetClip can trigger it. The flag is set
// before parsing, so bad data is reported once and not on each lookup.
void Animation::Load() const {
  if (loaded_) return;
  loaded_ = true;
  if (!clip_data_.is_array()) return;
  std::string where = GetObject() ? GetObject()->Path() : std::string("?");
  for (auto& e : clip_data_) {
    std::shared_ptr<const AnimationClip> c =
        e.is_string() ? LoadClipFile(e.get<std::string>()) : AnimationClip::Parse(e, where);
    if (c) clips_.push_back(std::move(c));
  }
}

// Loads first so that clips from the data precede added ones; GetClip returns the first match, so
// a data clip wins over an added one of the same name. The clip must not be null, as GetClip reads
// its name.
void Animation::AddClip(std::shared_ptr<const AnimationClip> clip) {
  Load();
  clips_.push_back(std::move(clip));
}

const AnimationClip* Animation::GetClip(std::string_view name) const {
  Load();
  for (auto& c : clips_)
    if (c->name == name) return c.get();
  return nullptr;
}

// Marks the automatic start as done even when the clip is unknown, so a call made before the first
// Advance replaces PlayOnStart. An unknown name leaves the current clip running.
bool Animation::Play(std::string_view clip) {
  auto_done_ = true;
  const AnimationClip* c = GetClip(clip);
  if (!c) {
    LogWarning("Animation " + (GetObject() ? GetObject()->Path() : std::string("?")) +
               ": no clip '" + std::string(clip) + "'");
    return false;
  }
  // A plain pointer is enough: clips_ owns the clip and entries are never taken out of it.
  playing_ = c;
  time_ = 0;
  // Shows the first pose now instead of at the next Advance.
  if (GetObject()) c->Sample(*GetObject(), 0);
  return true;
}

void Animation::Stop() {
  playing_ = nullptr;
}

bool Animation::IsPlaying(std::string_view clip) const {
  return playing_ && playing_->name == clip;
}

void Animation::Advance(float dt) {
  if (!auto_done_) {
    auto_done_ = true;
    if (!play_on_start_.empty()) Play(play_on_start_);
  }
  if (!playing_ || !GetObject()) return;
  time_ += dt;
  const AnimationClip* c = playing_;
  if (time_ >= c->length) {
    if (c->loop && c->length > 0) {
      // Keeps the overshoot so the loop does not drift: with length 0.5, a time of 0.6 becomes
      // 0.1. A looping clip of length 0 goes to the other branch, as fmod by zero gives NaN.
      time_ = std::fmod(time_, c->length);
    } else {
      time_ = c->length;
      // Cleared before the final Sample, which goes through the local pointer, so the end pose is
      // still written while IsPlaying is already false.
      playing_ = nullptr;
    }
  }
  c->Sample(*GetObject(), time_);
}

}  // namespace eng
