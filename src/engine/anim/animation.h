// Simple animation clips: key frames of position, scale, rotation, alpha, sprite or
// active over time, on the object or on a child by path, linearly interpolated (sprite
// and active step). Played by the "Animation" component, several clips per object.
//
// Clip data (inline in the field "Clips", or a file anims/NAME.json named by a string):
//   {"name": "coin_add_effect", "wrap": "once", "length": 0.5,
//    "tracks": [{"path": "", "property": "scale", "keys": [[0, 1, 1], [0.25, 1.4, 1.4]]},
//               {"path": "glow", "property": "alpha", "keys": [[0, 1], [0.5, 0]]},
//               {"property": "sprite", "keys": [[0, "coin"], [0.2, "coin_2"]]}]}
// Key rows are [time, values...]: position and scale (local) take x, y; rotation degrees;
// alpha 0..1 (every renderer of the target); active 0 or 1. "wrap": "once" stops at the
// last key and holds it, "loop" starts over. "length" defaults to the last key's time.
// Main thread only; an alpha hook's Object is valid only during the call.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"

namespace eng {

class Object;

struct AnimationClip {
  enum class Property { Position, Scale, Rotation, Alpha, Sprite, Active };
  struct Key {
    float time = 0;
    float a = 0, b = 0;
    std::string sprite;
  };
  struct Track {
    std::string path;  // child path below the animated object ("a/b"), empty: itself
    Property property = Property::Position;
    std::vector<Key> keys;  // by time
  };
  std::string name;
  float length = 0;
  bool loop = false;
  std::vector<Track> tracks;

  // Null and an error line naming `what` when malformed.
  static std::shared_ptr<const AnimationClip> Parse(const nlohmann::json& data,
                                                    std::string_view what);
  // Sets every track's value at `time` on `root` and its children.
  void Sample(Object& root, float time) const;
};

// Where an alpha track goes besides the engine's renderers (the UI package adds its
// widgets here). A hook answers true when it took the value.
using AlphaHook = std::function<bool(Object&, float)>;
void AddAlphaHook(AlphaHook hook);

class Animation : public ComponentOf<Animation> {
 public:
  static constexpr const char* kKind = "Animation";

  // Fields: "Clips" (list of clip objects or clip file names), "PlayOnStart" (a clip
  // name played when the object is first live).
  void Describe(FieldVisitor& v) override;

  // Starts the clip from its beginning; false (and a warning) when there is no such clip.
  bool Play(std::string_view clip);
  // Stops; the animated values stay where they are.
  void Stop();
  // Playing at all, or playing that clip.
  bool IsPlaying() const { return playing_ != nullptr; }
  bool IsPlaying(std::string_view clip) const;
  const AnimationClip* GetClip(std::string_view name) const;
  void AddClip(std::shared_ptr<const AnimationClip> clip);

  void Advance(float dt);

 private:
  void Load() const;
  nlohmann::json clip_data_;
  std::string play_on_start_;
  bool auto_done_ = false;
  mutable bool loaded_ = false;
  mutable std::vector<std::shared_ptr<const AnimationClip>> clips_;
  const AnimationClip* playing_ = nullptr;
  float time_ = 0;
};

}  // namespace eng
