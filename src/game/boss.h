// The boss of a boss section and the two kinds of shot in its fight.
//
// ztBoss floats up and down on the right of the screen between randomly drawn turning
// heights (local y, home height 0) and, while idle, fires a bullet at the pig's height
// at jittered intervals. Each player bullet that reaches it takes a hit point and
// scores; at zero it dies (unless the pig is dead), sinks to local y -3, stops the
// scrolling and tells the pig it won.
//
// Scene: "Boss" with an Animator (states "boss_idle", "boss_dead"; bools "boss_attack",
// "boss_hurt"), a collider, and a child "Boss_Canvas" holding the FillImage
// "boss_hp_bar". Beside it, children of the same parent, the inactive templates
// "Boss_Bullet" and (optional) "Boss_Bullet2", each with ztBossBullet and a trigger.
// Player bullets are "bullet" pickups with ztBullet inside a tile map's "bullet_group".
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/core/component.h"

namespace eng {
class Animator;
class Collider;
class FillImage;
class Object;
}  // namespace eng
class ztPlayer;
class ztBossBullet;

class ztBoss : public eng::ComponentOf<ztBoss, eng::Behaviour> {
 public:
  static constexpr const char* kKind = "ztBoss";

  int Hp = 15;           // current hit points
  float Speed = 2;       // units per second, up, down and sinking
  float MaxRange = 3;    // highest turning point above home height 0
  float AttackTime = 3;  // mean seconds between attacks

  void Describe(eng::FieldVisitor& f) override;
  void Created() override;
  void Start() override;
  void FixedUpdate() override;
  bool OnMessage(std::string_view message) override;

  // Plays the hurt reaction while alive.
  void Hurt();
  // Takes one hit point and scores it; the last one kills (while the pig lives).
  void Sub_HP();

  bool Is_Dead() const { return _bDead; }
  bool Is_Start() const { return _bStart; }
  int Get_MaxHP() const { return _iMaxHP; }
  float Get_Min() const { return _fMin; }
  float Get_Max() const { return _fMax; }

 private:
  ztPlayer* _Find_Player() const;
  void _Set_Dead();
  void _Add_Score();
  ztBossBullet* _Duplicate(ztBossBullet* Template, float x, float y);
  ztBossBullet* _Get_Bullet();
  void _Attack();
  void _Set_Fill(float f);

  bool _bDead = false;
  bool _bStart = false;
  float _fMin = 0;
  float _fMax = 0;
  int _iMaxHP = 15;
  bool _bNegative = false;
  eng::FillImage* _Image = nullptr;
  eng::Object* _HPBar = nullptr;
  eng::Animator* _Animator = nullptr;
  float _fBuTime = 0;
  ztBossBullet* _Bullet1 = nullptr;
  ztBossBullet* _Bullet2 = nullptr;
  ztPlayer* _Player = nullptr;

  static int32_t _iIdleAnim;
};

// A boss shot: flies straight at the point it was aimed at and on past it, takes one
// heart from the pig on its first touch and stops there, and goes 4.5 s after firing.
class ztBossBullet : public eng::ComponentOf<ztBossBullet, eng::Behaviour> {
 public:
  static constexpr const char* kKind = "ztBossBullet";

  float Speed = 1;  // units per second

  void Describe(eng::FieldVisitor& f) override;
  void FixedUpdate() override;
  void OnTriggerEnter(eng::Collider& other) override;

  // Launches the bullet towards the scene point (fx, fy): its -x axis points there.
  void Push(float fx, float fy);

  bool Is_Flying() const { return _bStart; }
  bool Has_Hit() const { return _bSub; }

 private:
  float _fDelTime = 0;  // game time of destruction; 0: never
  bool _bSub = false;
  bool _bStart = false;
};

// A player-bullet pickup: once the pig collects it, it flies on its own towards the boss
// side of the screen, one fixed step per physics tick, and hurts the boss once.
class ztBullet : public eng::ComponentOf<ztBullet, eng::Behaviour> {
 public:
  static constexpr const char* kKind = "ztBullet";

  void Created() override;
  void FixedUpdate() override;
  void OnTriggerEnter(eng::Collider& other) override;

  // Back home, not flying, not used.
  void Reset();
  // Launches it so that it passes the scene point (6, 0) after 30 physics ticks.
  void Push();
  bool Is_Flying() const { return _bStart; }
  bool Has_Hit() const { return _bSub; }

 private:
  float _fx = 0;
  float _fy = 0;
  float _lx = 0;
  float _ly = 0;
  bool _bSub = false;
  bool _bStart = false;
};
