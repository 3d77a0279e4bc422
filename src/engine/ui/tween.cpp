/*
 * Moves a linear factor between 0 and 1 over time and applies its eased value to an object's
 * position, scale or alpha. Play only sets direction and delay; Advance then uses up the delay,
 * moves the factor, handles the ends by Style and calls Sample, which eases the factor and passes
 * it to the kind's Apply. TweenPlayer finds a target object and plays those of its tweens that
 * share the player's Group.
 */
#include "engine/ui/tween.h"

#include <algorithm>
#include <cmath>

#include "engine/core/object.h"
#include "engine/scene/registry.h"
#include "engine/ui/widget.h"

namespace eng {

float ApplyEase(Ease ease, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  switch (ease) {
    case Ease::Linear:
      return t;
    case Ease::EaseIn:
      return t * t;
    case Ease::EaseOut:
      return 1 - (1 - t) * (1 - t);
    case Ease::EaseInOut:
      return t < 0.5f ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
    case Ease::BackOut: {
      const float c1 = 1.70158f, c3 = c1 + 1;
      // u runs from -1 to 0. The result passes 1 before settling there, about 1.09 at t = 0.5, so
      // a tween using it goes briefly beyond To.
      float u = t - 1;
      return 1 + c3 * u * u * u + c1 * u * u;
    }
    case Ease::Bounce: {
      // 2.75 squared is 7.5625, so the first arc reaches exactly 1 at t = 1/2.75. The next arcs
      // dip to 0.75, 0.9375 and 0.984375 and meet at 1, so changing one constant breaks the joins.
      const float n = 7.5625f, d = 2.75f;
      if (t < 1 / d) return n * t * t;
      if (t < 2 / d) {
        t -= 1.5f / d;
        return n * t * t + 0.75f;
      }
      if (t < 2.5f / d) {
        t -= 2.25f / d;
        return n * t * t + 0.9375f;
      }
      t -= 2.625f / d;
      return n * t * t + 0.984375f;
    }
  }
  return t;
}

// An unknown name leaves `out` unchanged; Sample relies on this to fall back to Linear.
bool ParseEase(const std::string& name, Ease& out) {
  static const std::pair<const char*, Ease> names[] = {
      {"linear", Ease::Linear},   {"in", Ease::EaseIn},    {"out", Ease::EaseOut},
      {"inout", Ease::EaseInOut}, {"back", Ease::BackOut}, {"bounce", Ease::Bounce}};
  for (auto& [n, e] : names)
    if (name == n) {
      out = e;
      return true;
    }
  return false;
}

void Tween::Describe(FieldVisitor& f) {
  f.Field("Duration", Duration);
  f.Field("Delay", Delay);
  f.Field("Curve", Curve);
  f.Field("Style", Style);
  f.Field("IgnoreTimeScale", IgnoreTimeScale);
  f.Field("Group", Group);
}

// The factor is kept, so reversing a tween midway goes on from where it is instead of jumping.
void Tween::Play(bool forward) {
  forward_ = forward;
  playing_ = true;
  delay_left_ = Delay;
}

void Tween::ResetToBeginning() {
  factor_ = forward_ ? 0.0f : 1.0f;
  delay_left_ = Delay;
  Sample(factor_);
}

void Tween::Sample(float factor) {
  factor_ = std::clamp(factor, 0.0f, 1.0f);
  Ease e = Ease::Linear;
  ParseEase(Curve, e);
  Apply(ApplyEase(e, factor_));
}

void Tween::Advance(double dt) {
  if (!playing_) return;
  if (delay_left_ > 0) {
    delay_left_ -= static_cast<float>(dt);
    if (delay_left_ > 0) return;
    // Time beyond the delay goes into the movement: with 0.1 s of delay left and a dt of 0.25, the
    // tween advances by 0.15 s.
    dt = -delay_left_;
    delay_left_ = 0;
  }
  // A Duration of 0 covers the whole way in one step.
  float step = Duration > 0 ? static_cast<float>(dt) / Duration : 1.0f;
  float f = factor_ + (forward_ ? step : -step);
  if (Style == "loop") {
    // 1.25 becomes 0.25, and backward -0.25 becomes 0.75.
    f -= std::floor(f);  // wraps both ways into 0..1
  } else if (Style == "pingpong") {
    if (f > 1) {
      // Reflects the overshoot: 1.2 becomes 0.8, now moving backward.
      f = 2 - f;
      forward_ = false;
    } else if (f < 0) {
      f = -f;
      forward_ = true;
    }
  } else if (f >= 1 || f <= 0) {
    // Styles other than loop and pingpong stop here. The Sample below still runs, so the exact end
    // value is applied.
    f = std::clamp(f, 0.0f, 1.0f);
    playing_ = false;
  }
  Sample(f);
}

void TweenPosition::Describe(FieldVisitor& f) {
  Tween::Describe(f);
  f.Field("From", From);
  f.Field("To", To);
}
Vec2 TweenPosition::Value() const {
  return GetObject()->LocalPosition();
}
void TweenPosition::Apply(float e) {
  GetObject()->SetLocalPosition(From + (To - From) * e);
}

void TweenScale::Describe(FieldVisitor& f) {
  Tween::Describe(f);
  f.Field("From", From);
  f.Field("To", To);
}
Vec2 TweenScale::Value() const {
  return GetObject()->LocalScale();
}
void TweenScale::Apply(float e) {
  GetObject()->SetLocalScale(From + (To - From) * e);
}

void TweenAlpha::Describe(FieldVisitor& f) {
  Tween::Describe(f);
  f.Field("From", From);
  f.Field("To", To);
}
float TweenAlpha::Value() const {
  if (auto* w = GetObject()->Get<Widget>()) return w->Alpha;
  return From + (To - From) * Factor();
}
void TweenAlpha::Apply(float e) {
  // Without a Widget on the object this does nothing.
  if (auto* w = GetObject()->Get<Widget>()) w->Alpha = From + (To - From) * e;
}

void TweenPlayer::Describe(FieldVisitor& f) {
  f.Field("Target", Target);
  f.Field("IncludeChildren", IncludeChildren);
  f.Field("EnableTarget", EnableTarget);
  f.Field("ResetOnPlay", ResetOnPlay);
  f.Field("PlayOnEnable", PlayOnEnable);
  f.Field("Group", Group);
}

void TweenPlayer::ActiveChanged(bool active_in_hierarchy) {
  if (active_in_hierarchy && PlayOnEnable && Enabled()) Play(true);
}

// A target set in code wins over the path. "../Panel/Icon" goes to the parent, its child Panel,
// then that one's child Icon; a step that finds nothing gives null, and Play then does nothing.
Object* TweenPlayer::ResolveTarget() const {
  if (target_) return target_;
  Object* o = GetObject();
  if (Target.empty()) return o;
  size_t start = 0;
  while (o && start <= Target.size()) {
    size_t slash = Target.find('/', start);
    std::string part =
        Target.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    o = part == ".." ? o->Parent() : o->Child(part);
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return o;
}

void TweenPlayer::Play(bool forward) {
  Object* target = ResolveTarget();
  if (!target) return;
  if (EnableTarget && !target->ActiveSelf()) target->SetActive(true);
  std::vector<Tween*> tweens;
  if (IncludeChildren)
    target->GetAllInChildren<Tween>(tweens);
  else
    tweens = target->GetAll<Tween>();
  for (Tween* t : tweens) {
    if (t->Group != Group) continue;
    if (ResetOnPlay) {
      // Play has to come before the reset, which picks its end from the direction: 0 for forward,
      // 1 for backward.
      t->Play(forward);
      t->ResetToBeginning();
    }
    t->Play(forward);
  }
}

void RegisterTweenComponents(ComponentRegistry& r) {
  r.Add<TweenPosition>();
  r.Add<TweenScale>();
  r.Add<TweenAlpha>();
  r.Add<TweenPlayer>();
}

}  // namespace eng
