// Advances every live animator and animation clip player in Phase::Animate, by the
// frame's scaled time (so they stand still while the game is paused).
#pragma once

#include <vector>

#include "engine/loop/engine.h"

namespace eng {

class Animation;
class Animator;
class ComponentRegistry;

// Adds "Animator" and "Animation" to the registry.
void RegisterAnimComponents(ComponentRegistry& registry);

class AnimSystem : public System {
 public:
  explicit AnimSystem(Engine& engine);
  ~AnimSystem() override;
  AnimSystem(const AnimSystem&) = delete;
  AnimSystem& operator=(const AnimSystem&) = delete;

  void Run(double dt, double real_dt) override;

 private:
  struct Entry {
    Animator* animator;
    Animation* clip;
  };
  // The scene's animators and clips in load order, made again when its components change.
  void Refresh();

  Engine& engine_;
  std::vector<Entry> list_, walk_;
  uint64_t version_ = ~uint64_t{0};
};

}  // namespace eng
