// Obstacle movers: small behaviours the level data puts on barriers. Apart from the
// circling groups they move by fixed steps per physics tick. All halt on "On_Stop",
// resume on "On_Continue" and reset on "On_Reset" as each class says.
#pragma once

#include <string>
#include <vector>

#include "engine/core/component.h"

namespace eng {
class Collider;
class Object;
class Renderable;
}  // namespace eng

// Fades a barrier (and optionally its children) between From and To; it hurts only while
// at least HurtRange opaque.
class ztAlpha : public eng::ComponentOf<ztAlpha, eng::Behaviour> {
 public:
  static constexpr const char* kKind = "ztAlpha";
  bool Child = false;
  bool Trigger = false;
  float From = 1, To = 1, HurtRange = 0, Delay = 0, Duration = 0;

  void Describe(eng::FieldVisitor& f) override;
  void Start() override;
  void FixedUpdate() override;
  bool OnMessage(std::string_view m) override;

  bool Check_Hurt() const { return HurtRange <= _fValue; }
  void Set_Trigger();
  float Value() const { return _fValue; }

 private:
  void _Prepare();
  void _Apply(eng::Renderable* r) const;
  float _fMin = 0, _fMax = 0, _fSpeed = 0, _fDelay = 0, _fValue = 0;
  bool _bStop = false, _bNegative = false, _bIsTrigger = false;
  eng::Renderable* _Sprite = nullptr;
  std::vector<eng::Object*> _TrList;
  std::vector<eng::Renderable*> _SpriteList;
};

// Slides along its local x (ztHorizontal) or y (ztVertical) between two offsets.
class ztSlider : public eng::Behaviour {
 public:
  bool Trigger = false;
  float Range1 = 0, Range2 = 2, Speed = 0.05f;

  void Describe(eng::FieldVisitor& f) override;
  void Created() override;
  void Start() override;
  void FixedUpdate() override;
  bool OnMessage(std::string_view m) override;

  void On_Reset();
  void Set_Trigger() { _bIsTrigger = true; }
  bool Is_Trigger() const { return _bIsTrigger; }

 protected:
  virtual bool Vertical() const = 0;

 private:
  float _fMin = 0, _fMax = 0, _fCurRange = 0, _lx = 0, _ly = 0;
  bool _bStop = false, _bNegative = false, _bIsTrigger = false;
};

class ztHorizontal : public eng::ComponentOf<ztHorizontal, ztSlider> {
 public:
  static constexpr const char* kKind = "ztHorizontal";

 protected:
  bool Vertical() const override { return false; }
};

class ztVertical : public eng::ComponentOf<ztVertical, ztSlider> {
 public:
  static constexpr const char* kKind = "ztVertical";

 protected:
  bool Vertical() const override { return true; }
};

// Places its children evenly on a circle that turns once every Frequency seconds.
class ztCircular : public eng::ComponentOf<ztCircular, eng::Behaviour> {
 public:
  static constexpr const char* kKind = "ztCircular";
  float Radious = 1, Frequency = 1;

  void Describe(eng::FieldVisitor& f) override;
  void FixedUpdate() override;
  bool OnMessage(std::string_view m) override;
  float Angle() const { return _fCurAng; }

 private:
  bool _bStop = false;
  float _fCurAng = 0;
  std::vector<eng::Object*> _ObjectList;
};

// Spins by Speed degrees per physics tick.
class ztRotation : public eng::ComponentOf<ztRotation, eng::Behaviour> {
 public:
  static constexpr const char* kKind = "ztRotation";
  float Speed = 2;

  void Describe(eng::FieldVisitor& f) override;
  void FixedUpdate() override;
  bool OnMessage(std::string_view m) override;

 private:
  bool _bStop = false;
};

// Switches its collider off while far outside the screen.
class ztCollision : public eng::ComponentOf<ztCollision, eng::Behaviour> {
 public:
  static constexpr const char* kKind = "ztCollision";
  void Created() override;
  void Update() override;

 protected:
  eng::Collider* _Col2D = nullptr;
  void _Region();
};

// Wakes the trigger-gated movers of Target when the pig first enters it.
class ztTrigger : public eng::ComponentOf<ztTrigger, ztCollision> {
 public:
  static constexpr const char* kKind = "ztTrigger";
  // The object to wake, by name: the nearest match in the trigger's own map.
  std::string Target;

  void Describe(eng::FieldVisitor& f) override;
  void Created() override;
  void OnTriggerEnter(eng::Collider& other) override;
  bool OnMessage(std::string_view m) override;

  bool Fired() const { return _bTrigger; }
  void Clear_Trigger() { _bTrigger = false; }
  eng::Object* Target_Object() const;

 private:
  bool _bTrigger = false;
};

// Shows one of its children, picked at random once.
class ztRandom : public eng::ComponentOf<ztRandom, eng::Behaviour> {
 public:
  static constexpr const char* kKind = "ztRandom";
  void Start() override;
};
