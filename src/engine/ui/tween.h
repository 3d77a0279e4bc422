// Tweens: position, scale and alpha over time, with a delay, an easing curve and a style
// (once, loop, ping-pong), played forward or backward. Tween players start the tweens of a
// target object (optionally with its children). UI tweens run on real time, so screens
// animate while the game is paused (time scale 0).
// Main thread only; it calls nothing back.
#pragma once

#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace eng {

class ComponentRegistry;

enum class Ease { Linear, EaseIn, EaseOut, EaseInOut, BackOut, Bounce };
enum class TweenStyle { Once, Loop, PingPong };

float ApplyEase(Ease ease, float t);
bool ParseEase(const std::string& name, Ease& out);

class Tween : public Component {
 public:
  float Duration = 0.3f;  // seconds
  float Delay = 0;
  std::string Curve = "linear";  // linear, in, out, inout, back, bounce
  std::string Style = "once";    // once, loop, pingpong
  bool IgnoreTimeScale = true;
  int Group = 0;  // players start only tweens of their group

  void Describe(FieldVisitor& f) override;

  // Starts from the current factor towards 1 (forward) or 0 (backward).
  void Play(bool forward);
  // Jumps to the start of the direction last played (the beginning for forward).
  void ResetToBeginning();
  // Puts the value at factor 0 (From) or 1 (To) at once.
  void Sample(float factor);
  // The eased factor 0..1 of the current position.
  float Factor() const { return factor_; }
  bool Playing() const { return playing_; }
  bool Forward() const { return forward_; }
  // Advance by dt seconds (called by the UI system).
  void Advance(double dt);

 protected:
  virtual void Apply(float eased) = 0;

 private:
  float factor_ = 0;  // linear progress 0..1
  float delay_left_ = 0;
  bool forward_ = true;
  bool playing_ = false;
};

class TweenPosition : public ComponentOf<TweenPosition, Tween> {
 public:
  static constexpr const char* kKind = "TweenPosition";
  Vec2 From, To;
  void Describe(FieldVisitor& f) override;
  Vec2 Value() const;

 protected:
  void Apply(float eased) override;
};

class TweenScale : public ComponentOf<TweenScale, Tween> {
 public:
  static constexpr const char* kKind = "TweenScale";
  Vec2 From{1, 1}, To{1, 1};
  void Describe(FieldVisitor& f) override;
  Vec2 Value() const;

 protected:
  void Apply(float eased) override;
};

// Alpha of a widget or panel on the same object (multiplied down the hierarchy).
class TweenAlpha : public ComponentOf<TweenAlpha, Tween> {
 public:
  static constexpr const char* kKind = "TweenAlpha";
  float From = 0, To = 1;
  void Describe(FieldVisitor& f) override;
  float Value() const;

 protected:
  void Apply(float eased) override;
};

// Starts the tweens of a target object.
class TweenPlayer : public ComponentOf<TweenPlayer, Behaviour> {
 public:
  static constexpr const char* kKind = "TweenPlayer";
  std::string Target;  // path from this object ("" = this object)
  bool IncludeChildren = false;
  bool EnableTarget = true;  // activate an inactive target before playing
  bool ResetOnPlay = false;  // restart from the beginning every time
  // Plays forward each time its object becomes active in the hierarchy (a screen being
  // shown), so decorations start and one-shot effects are undone on every showing.
  bool PlayOnEnable = false;
  int Group = 0;

  void Describe(FieldVisitor& f) override;
  void ActiveChanged(bool active_in_hierarchy) override;
  // Direct targeting (the one-shot players made in code use it).
  void SetTarget(Object* target) { target_ = target; }
  Object* ResolveTarget() const;
  void Play(bool forward);

 private:
  Object* target_ = nullptr;
};

// Registers the tween kinds and makes the system that advances them.
void RegisterTweenComponents(ComponentRegistry& registry);

}  // namespace eng
