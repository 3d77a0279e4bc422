// Animator state machines: named states with frame sequences (sprite names at their own
// rate, looping or not), bool parameters, and transitions taken when a bool is set or a
// state has run to its end (clearing bools on the way). One layer, "Base Layer".
//
// Data (scene field "Data", or a file anims/NAME.json named by the field "Controller"):
//   {"version": 1, "atlas": "pig", "default": "pig_idle", "bools": ["boss_attack"],
//    "states": [{"name": "pig_idle", "frames": ["pig_1_1", "pig_1_2"], "fps": 8,
//                "loop": true, "length": 0.5}, ...],
//    "transitions": [{"from": "boss_idle", "to": "boss_attack", "when": "boss_attack"},
//                    {"from": "boss_attack", "to": "boss_idle", "at_end": true,
//                     "clear": ["boss_attack"]}, {"from": "*", ...}]}
// "length" defaults to frames / fps; a state without frames and length ends at once.
// A transition needs its bool ("when") to be true and, with "at_end" (or without "when"),
// the state to have run its length (a looping state: one full cycle). "*" is any state
// but the target. The first matching transition in list order is taken, one a frame.
// Frames set the sprite of the object's SpriteRenderer from "atlas" (default: the
// renderer's own atlas).
// Main thread only; it calls nothing back.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"

namespace eng {

class Scene;
class SpriteRenderer;

struct AnimatorState {
  std::string name;
  int32_t hash = 0;  // StateHash("Base Layer." + name)
  std::vector<std::string> frames;
  float fps = 10;
  float length = 0;
  bool loop = true;
};

struct AnimatorTransition {
  int from = -1;  // state index; -1: any state
  int to = 0;
  std::string when;  // bool parameter, empty: none
  bool at_end = false;
  std::vector<std::string> clear;
};

struct AnimatorController {
  std::string atlas;
  int default_state = 0;
  std::vector<AnimatorState> states;
  std::vector<AnimatorTransition> transitions;
  std::vector<std::string> bools;
  // Null and error lines naming `what` when malformed.
  static std::shared_ptr<const AnimatorController> Parse(const nlohmann::json& data,
                                                         std::string_view what);
  int Find(std::string_view state) const;  // index or -1
};

class Animator : public ComponentOf<Animator> {
 public:
  static constexpr const char* kKind = "Animator";

  // Fields: "Controller" (anims/NAME.json) or "Data" (the same JSON inline).
  void Describe(FieldVisitor& v) override;

  // Switches to the state at once (unknown names: a warning, nothing changes). Playing
  // the current state keeps it running unless `normalized_time` >= 0 is given, which
  // restarts it at that fraction of its length.
  void Play(std::string_view state, float normalized_time = -1);
  // The current state on layer 0: its name, its full-path hash, and the name test (short
  // name "pig_hurt" or full path "Base Layer.pig_hurt").
  const std::string& CurrentState() const;
  int32_t CurrentStateHash() const;
  bool IsName(std::string_view name) const;
  // Seconds in the current state, and that over the state's length.
  float StateTime() const { return time_; }
  float NormalizedTime() const;

  // Bool parameters; unknown names are created on write and read false.
  void SetBool(std::string_view name, bool value);
  bool GetBool(std::string_view name) const;

  // Moves time on by `dt` scaled seconds (the animation system calls this each frame).
  void Advance(float dt);
  // The controller in use (loaded on first use); null when it has none.
  const AnimatorController* Controller() const;
  void SetController(std::shared_ptr<const AnimatorController> c);

 private:
  void Load() const {
    if (!loaded_) LoadNow();
  }
  void LoadNow() const;
  void Enter(int state, float time);
  void ShowFrame();
  SpriteRenderer* Renderer();

  std::string controller_name_;
  nlohmann::json data_;
  mutable std::shared_ptr<const AnimatorController> controller_;
  mutable bool loaded_ = false;
  mutable int state_ = -1;
  float time_ = 0;
  int shown_frame_ = -1;
  std::vector<std::pair<std::string, bool>> bools_;
  SpriteRenderer* renderer_ = nullptr;  // as of renderer_version_ in renderer_scene_
  const Scene* renderer_scene_ = nullptr;
  uint64_t renderer_version_ = 0;
};

}  // namespace eng
