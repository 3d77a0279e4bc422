// The pig: runs in from the left, jumps on taps, tilts with its vertical speed, collects
// coins, hearts and bullets, loses hearts on barriers, dies on the ground and on walls,
// and walks out at a section's exit. Positions are local (relative to its parent), angles
// degrees counter-clockwise; timers run on the game clock.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace eng {
class Animator;
class Collider;
class Rigidbody2D;
}  // namespace eng
class ztCharData;

class ztPlayer : public eng::ComponentOf<ztPlayer, eng::Behaviour> {
 public:
  static constexpr const char* kKind = "ztPlayer";

  bool Boss = false;          // the current section is a boss section
  float VelocityPerJump = 6;  // units per second
  float RotateUpSpeed = 1;    // multiplier of the nose-up tilt step
  float RotateDownSpeed = 1;  // multiplier of the nose-down tilt step

  void Describe(eng::FieldVisitor& f) override;
  void Start() override;
  void Update() override;
  void FixedUpdate() override;
  void OnCollisionEnter(const eng::Collision& c) override;
  void OnTriggerEnter(eng::Collider& other) override;
  bool OnMessage(std::string_view message) override;

  bool Is_Dead() const { return _bDead; }
  ztCharData* Get_PData() const { return _CharData; }
  // Back to the start of a section.
  void Reset();
  // Plays "pig_hurt" while alive.
  void Hurt();
  // Takes one heart; the last one kills (in the air: the menu waits for the landing).
  void Sub_Heart();
  // Revived in place with full hearts and a 2-second grace.
  void Continue();

  // State, for the trace and tests.
  bool Is_Ready() const { return _bReady; }
  bool Is_Started() const { return _bStart; }
  bool Is_Exit() const { return _bExit; }
  bool Is_Win() const { return _bWin; }
  bool Is_DeadMenu() const { return _bDeadMenu; }
  float Exit_Loc() const { return _fExitLoc; }
  float Skip_Col() const { return _fSkipCol; }
  float Skip_Time() const { return _fSkipTime; }
  float Tilt() const { return _Rotation.z; }

 private:
  void _Run_In(float dt);
  bool _Jump_Asked() const;
  void _Set_Rotation();
  void _Fix_Rotation();
  void _Set_Dead();
  void _Set_DeadMenu();
  // Touching the ground or a wall while live and out of the grace time: no hearts help.
  void _Kill_On_Solid(const std::string& stName, bool bLying);
  void _Stop_Body();
  // Landed past the exit: the scrolling stops and the pig walks out.
  void _Land_At_Exit();
  // A solid collider other than the ceiling that the pig touches now; null: none.
  const eng::Collider* _Touching_Solid() const;
  bool _Check_Hurt(eng::Collider& other) const;

  bool _bWin = false;
  bool _bExit = false;
  bool _bExitLanded = false;  // landed past the exit (the walk out has begun)
  bool _bReady = false;
  bool _bStart = false;
  bool _bDead = false;
  bool _bDeadMenu = false;
  float _fSkipCol = 0;
  float _fSkipTime = 0;
  float _fExitLoc = 0;
  int _iScoreTime = 0;
  const eng::Collider* _Coin = nullptr;
  const eng::Collider* _Heart = nullptr;
  const eng::Collider* _Bullet = nullptr;
  eng::Rigidbody2D* _Rigidbody = nullptr;
  eng::Animator* _Animator = nullptr;
  struct {
    float x = 0, y = 0, z = 0;
  } _Rotation;
  ztCharData* _CharData = nullptr;

  static int32_t _iHurtAnim;
};
