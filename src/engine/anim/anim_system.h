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
    Animator* animator = nullptr;
    Animation* clip = nullptr;
    Component* component = nullptr;  // null: removed
  };
  void Added(Component* c);
  void Removed(Component* c);

  Engine& engine_;
  // The scene's animators and clips in the order they joined it, as they come and go.
  std::vector<Entry> list_;
  bool holes_ = false;
  int observer_ = 0;
};

}  // namespace eng
