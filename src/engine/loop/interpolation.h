// Drawing between physics states. Physics runs in fixed ticks of 0.02 s while frames come
// at the display's rate, so a drawing of the last tick's state repeats or skips motion
// (at 60 Hz one frame in six shows nothing new). Objects that physics ticks move (bodies,
// scrolled maps) are tracked here: they are drawn where they were a fraction of a tick
// ago, between the last two ticks' positions, so that motion is even at any rate.
// Drawing only: the objects themselves keep their positions, physics and replays see
// nothing of this.
#pragma once

#include <unordered_map>

#include "engine/core/math.h"

namespace eng {

class Component;
class Engine;
class Object;

class Interpolation {
 public:
  // The engine's, made on first use; tracking starts after the next physics tick.
  static Interpolation& Of(Engine& engine);
  explicit Interpolation(Engine& engine);

  // Tracks the object of `owner` for as long as `owner` lives.
  void Track(Component& owner);
  // What to add to the scene position of `o` when drawing: the offset of the nearest
  // tracked object at or above it. Zero for untracked objects, for objects moved since
  // the last tick (set in place: no motion to smooth) and for jumps of more than a few
  // units in one tick (a teleport, not motion).
  Vec2 DrawOffset(const Object* o) const;

  // After each physics tick: the previous and current positions (the engine calls it).
  void AfterTick();

 private:
  struct Entry {
    const Object* object;
    Vec2 prev, last;
    bool ready = false;
  };
  Engine& engine_;
  std::unordered_map<const Component*, Entry> by_owner_;
  std::unordered_map<const Object*, const Entry*> by_object_;
};

}  // namespace eng
