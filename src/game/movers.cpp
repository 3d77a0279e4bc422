/*
 * Moves, fades, spins and switches barriers from fields that Describe binds to level data. The
 * alpha and slider movers count fixed steps per physics tick, and with Trigger set they wait until
 * Set_Trigger is called, normally by a ztTrigger the pig has entered. Movers that can halt share
 * StopMessage for stop and continue, and handle "On_Reset" themselves first. A reset also closes
 * the trigger gate again, so a trigger and the movers it wakes have to be reset together.
 */
#include "game/movers.h"

#include "game/game_util.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/core/object.h"
#include "engine/loop/engine.h"
#include "engine/physics/collider.h"
#include "engine/platform/random.h"
#include "engine/render/renderable.h"

namespace {

// Returns true only for the two messages it consumes; on others the flag keeps its value and the
// caller reports the message as unhandled.
bool StopMessage(std::string_view m, bool& stop) {
  if (m == "On_Stop") {
    stop = true;
    return true;
  }
  if (m == "On_Continue") {
    stop = false;
    return true;
  }
  return false;
}

// The collider a trigger or enabler switches: polygon, else box, else circle.
eng::Collider* FindCollider(eng::Object* o) {
  if (auto* c = o->Get<eng::PolygonCollider2D>()) return c;
  if (auto* c = o->Get<eng::BoxCollider2D>()) return c;
  return o->Get<eng::CircleCollider2D>();
}

}  // namespace

// ---- ztAlpha ----

void ztAlpha::Describe(eng::FieldVisitor& f) {
  f.Field("Child", Child);
  f.Field("Trigger", Trigger);
  f.Field("From", From);
  f.Field("To", To);
  f.Field("HurtRange", HurtRange);
  f.Field("Delay", Delay);
  f.Field("Duration", Duration);
}

void ztAlpha::_Prepare() {
  _fMin = std::min(From, To);
  _fMax = std::max(From, To);
  _fValue = _fMin;
  _bNegative = From > To;
  // Sweeps are counted in physics ticks, so the step is the physics step even when this
  // runs from a frame tick (before the first tick), whatever the frame rate.
  const double dt = eng::Engine::kFixedStep;
  // A zero duration would divide by zero: the fade then jumps the whole way each tick.
  _fSpeed = Duration > 0 ? (_fMax - _fMin) / static_cast<float>(Duration / dt) : (_fMax - _fMin);
}

// The colour is written whole, so a fade replaces any tint with white. Null is allowed: a parent
// without a renderable can still fade its children.
void ztAlpha::_Apply(eng::Renderable* r) const {
  if (r) r->SetColor({1, 1, 1, _fValue});
}

void ztAlpha::Start() {
  _Prepare();
  _Sprite = GetObject()->Get<eng::Renderable>();
  if (_Sprite) _Sprite->SetColor({1, 1, 1, From});
  if (Child) {
    for (eng::Object* c : GetObject()->Children()) {
      // Children without a renderable are listed here too, so Set_Trigger can still wake their
      // movers.
      _TrList.push_back(c);
      if (auto* r = c->Get<eng::Renderable>()) {
        _SpriteList.push_back(r);
        r->SetColor({1, 1, 1, From});
      }
    }
  }
}

void ztAlpha::FixedUpdate() {
  if (_bStop || (Trigger && !_bIsTrigger)) return;
  double now = eng::GameTime();
  // After reaching either end the fade holds there until this game time, Delay seconds later.
  if (now < _fDelay) return;
  if (_bNegative) {
    _fValue -= _fSpeed;
    if (_fValue <= _fMin) {
      _fValue = _fMin;
      _bNegative = false;
      _fDelay = static_cast<float>(now + Delay);
    }
  } else {
    _fValue += _fSpeed;
    if (_fValue >= _fMax) {
      _fValue = _fMax;
      _bNegative = true;
      _fDelay = static_cast<float>(now + Delay);
    }
  }
  _Apply(_Sprite);
  if (Child)
    for (auto* r : _SpriteList) _Apply(r);
}

bool ztAlpha::OnMessage(std::string_view m) {
  if (m == "On_Reset") {
    _Prepare();
    _bStop = false;
    _bIsTrigger = false;
    return true;
  }
  return StopMessage(m, _bStop);
}

void ztAlpha::Set_Trigger() {
  _bIsTrigger = true;
  if (!Child) return;
  // The list is filled in Start, so children can be woken only after that has run. A child ztAlpha
  // passes the call further down only if its own Child is set.
  for (eng::Object* t : _TrList) {
    if (auto* a = t->Get<ztAlpha>()) a->Set_Trigger();
    if (auto* v = t->Get<ztVertical>()) v->Set_Trigger();
    if (auto* h = t->Get<ztHorizontal>()) h->Set_Trigger();
  }
}

// ---- ztHorizontal / ztVertical ----

void ztSlider::Describe(eng::FieldVisitor& f) {
  f.Field("Trigger", Trigger);
  f.Field("Range1", Range1);
  f.Field("Range2", Range2);
  f.Field("Speed", Speed);
}

// Remembers the home position that On_Reset returns to, so it must be read before the first slide
// step.
void ztSlider::Created() {
  eng::Vec2 p = GetObject()->LocalPosition();
  _lx = p.x;
  _ly = p.y;
}

void ztSlider::Start() {
  zt::Smooth(*this);
  // The small margin absorbs rounding in the repeated float additions, which could otherwise stop
  // just short of the limit and turn one tick late.
  _fMin = std::min(Range1, Range2) + 0.0001f;
  _fMax = std::max(Range1, Range2) - 0.0001f;
  _bNegative = Range1 < 0;
}

void ztSlider::On_Reset() {
  _bNegative = Range1 < 0;
  _fCurRange = 0;
  _bStop = false;
  _bIsTrigger = false;
  GetObject()->SetLocalPosition({_lx, _ly});
}

// _fCurRange counts the offset and decides the turns, while the position is stepped separately. On
// a turning tick the position already moves the new way, so the two part by two steps until the
// opposite turn cancels it. With range 0 to 2 and Speed 0.05, tick 40 brings the counter to 2 but
// the position from 1.95 back to 1.90; at tick 80 both are at 0 again.
void ztSlider::FixedUpdate() {
  if (_bStop || (Trigger && !_bIsTrigger)) return;
  eng::Vec2 p = GetObject()->LocalPosition();
  float& axis = Vertical() ? p.y : p.x;
  if (_bNegative) {
    _fCurRange -= Speed;
    if (_fCurRange <= _fMin) {
      _bNegative = false;
      axis += Speed;
    } else {
      axis -= Speed;
    }
  } else {
    _fCurRange += Speed;
    if (_fCurRange >= _fMax) {
      _bNegative = true;
      axis -= Speed;
    } else {
      axis += Speed;
    }
  }
  GetObject()->SetLocalPosition(p);
}

bool ztSlider::OnMessage(std::string_view m) {
  if (m == "On_Reset") {
    On_Reset();
    return true;
  }
  return StopMessage(m, _bStop);
}

// ---- ztCircular ----

void ztCircular::Describe(eng::FieldVisitor& f) {
  f.Field("Radious", Radious);
  f.Field("Frequency", Frequency);
}

void ztCircular::FixedUpdate() {
  if (_bStop) return;
  // Children are collected once, on the first tick that finds some; ones added later are not
  // placed.
  if (_ObjectList.empty())
    for (eng::Object* c : GetObject()->Children()) _ObjectList.push_back(c);
  const float two_pi = 2 * std::numbers::pi_v<float>;
  size_t n = _ObjectList.size();
  for (size_t i = 0; i < n; i++) {
    // Equal spacing: with four children, child 1 sits a quarter turn ahead of child 0.
    float a = _fCurAng + static_cast<float>(i) * two_pi / static_cast<float>(n);
    _ObjectList[i]->SetLocalPosition({Radious * std::cos(a), Radious * std::sin(a)});
  }
  // Keeps the divisor below away from zero while preserving its sign, which sets the direction of
  // turning; exactly 0 becomes positive.
  if (Frequency >= 0 && Frequency < 0.00001f)
    Frequency = 0.00001f;
  else if (Frequency > -0.00001f && Frequency <= 0)
    Frequency = -0.00001f;
  // A Frequency of 4 advances a quarter turn per second. The wrap keeps the angle small, so float
  // precision does not fade over a long run.
  _fCurAng =
      std::fmod(_fCurAng + two_pi * static_cast<float>(eng::DeltaTime()) / Frequency, two_pi);
}

bool ztCircular::OnMessage(std::string_view m) {
  if (m == "On_Reset") {
    _bStop = false;
    return true;
  }
  return StopMessage(m, _bStop);
}

// ---- ztRotation ----

void ztRotation::Describe(eng::FieldVisitor& f) {
  f.Field("Speed", Speed);
}

void ztRotation::FixedUpdate() {
  if (_bStop) return;
  GetObject()->SetLocalRotation(GetObject()->LocalRotation() + Speed);
}

bool ztRotation::OnMessage(std::string_view m) {
  if (m == "On_Reset") {
    // Only the halt is lifted; the angle reached so far stays.
    _bStop = false;
    return true;
  }
  return StopMessage(m, _bStop);
}

// ---- ztCollision / ztTrigger ----

void ztCollision::Created() {
  _Col2D = FindCollider(GetObject());
}

void ztCollision::_Region() {
  if (!_Col2D) return;
  eng::Vec2 p = GetObject()->Position();
  bool outside = p.x < -9 || p.x > 9 || p.y < -6 || p.y > 16;
  // Equal values mean the collider is in the wrong state, so it is set only on a change. At x = 10
  // an enabled collider is switched off; at exactly 9 it counts as inside. This runs every Update
  // and overrides an enabled state set elsewhere.
  if (outside == _Col2D->Enabled()) _Col2D->SetEnabled(!outside);
}

void ztCollision::Update() {
  _Region();
}

void ztTrigger::Describe(eng::FieldVisitor& f) {
  f.Field("Target", Target);
}

void ztTrigger::Created() {
  ztCollision::Created();
}

eng::Object* ztTrigger::Target_Object() const {
  if (Target.empty()) return nullptr;
  // Climbs one ancestor at a time and searches below it, so a match in the nearest enclosing group
  // wins over the same name further away.
  for (eng::Object* o = GetObject()->Parent(); o; o = o->Parent())
    if (eng::Object* hit = o->FindDeep(Target); hit && hit != GetObject()) return hit;
  return nullptr;
}

void ztTrigger::OnTriggerEnter(eng::Collider& other) {
  if (_bTrigger) return;
  if (!other.GetObject() || other.GetObject()->Name() != "Player") return;
  // Latched before the lookup, so the trigger is spent even when no target is found, until a reset
  // or Clear_Trigger.
  _bTrigger = true;
  if (eng::Object* t = Target_Object()) {
    if (auto* a = t->Get<ztAlpha>()) a->Set_Trigger();
    if (auto* v = t->Get<ztVertical>()) v->Set_Trigger();
    if (auto* h = t->Get<ztHorizontal>()) h->Set_Trigger();
  }
}

bool ztTrigger::OnMessage(std::string_view m) {
  if (m == "On_Reset") {
    _bTrigger = false;
    return true;
  }
  return false;
}

// ---- ztRandom ----

void ztRandom::Start() {
  const auto& kids = GetObject()->Children();
  if (kids.empty()) return;
  int k = eng::Random::Global().Range(0, static_cast<int>(kids.size()));
  // Every child is set explicitly, so the active states stored in the scene do not matter.
  for (int i = 0; i < static_cast<int>(kids.size()); i++) kids[i]->SetActive(i == k);
}
