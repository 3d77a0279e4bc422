// Advances every live animator and animation clip player in Phase::Animate, by the
// frame's scaled time (so they stand still while the game is paused).
#pragma once

#include "engine/loop/engine.h"

namespace eng {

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
  Engine& engine_;
};

}  // namespace eng
