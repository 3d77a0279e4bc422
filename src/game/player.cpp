#include "game/player.h"

#include <algorithm>
#include <cmath>

#include "assets/sound_manager.h"
#include "data/char_data.h"
#include "data/setting.h"
#include "engine/anim/animator.h"
#include "engine/anim/state_hash.h"
#include "engine/core/object.h"
#include "engine/core/trace.h"
#include "engine/loop/engine.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/ui/ui_root.h"
#include "frame/common.h"
#include "frame/events.h"
#include "frame/object_manager.h"
#include "game/bullet.h"
#include "game/char_manager.h"
#include "game/game_util.h"
#include "game/map_manager.h"
#include "game/movers.h"
#include "game/player_input.h"
#include "game/tile_move.h"
#include "screens/gui_manager.h"

int32_t ztPlayer::_iHurtAnim = eng::StateHash("Base Layer.pig_hurt");

namespace {

// The moment after a start in which touching a solid does not kill: the pig may start on
// or near the ground it stands on.
constexpr float kStartGrace = 1.1f;

float Now() {
  return static_cast<float>(eng::GameTime());
}

int Whole_Second() {
  return static_cast<int>(std::floor(eng::GameTime()));
}

ztMapManager* Map() {
  ztObjectManager* om = zt::Om();
  return om ? om->Get_MapManager() : nullptr;
}

ztCharManager* Char() {
  ztObjectManager* om = zt::Om();
  return om ? om->Get_CharManager() : nullptr;
}

void Display(int iForm, bool bForward, bool bTween) {
  if (ztObjectManager* om = zt::Om()) om->Get_GUIManager()->Display(iForm, bForward, bTween);
}

}  // namespace

void ztPlayer::Describe(eng::FieldVisitor& f) {
  f.Field("Boss", Boss);
  f.Field("VelocityPerJump", VelocityPerJump);
  f.Field("RotateUpSpeed", RotateUpSpeed);
  f.Field("RotateDownSpeed", RotateDownSpeed);
}

void ztPlayer::Start() {
  zt::Smooth(*this);
  if (ztCharManager* c = Char()) _CharData = c->Get_PData();
  _Rigidbody = GetObject()->Get<eng::Rigidbody2D>();
  Reset();
}

void ztPlayer::Reset() {
  _Coin = _Heart = _Bullet = nullptr;
  _bWin = _bExit = _bDead = _bDeadMenu = _bExitLanded = false;
  _fExitLoc = 0;
  _fSkipCol = 0;
  _fSkipTime = Now() + kStartGrace;
  if (zt::Mode() != 0) {
    _bReady = false;
    _bStart = false;
    // Off screen at the left edge (the view is 6 units wide), from where it runs in.
    GetObject()->SetLocalPosition({-4.5f, 0.6f});
  } else {
    _bReady = true;
    _bStart = true;
    // Played at once: in its column, a little above the middle so the first fall is short.
    if (!Boss) GetObject()->SetLocalPosition({0, 0.5f});
  }
  _Rotation = {};
  GetObject()->SetLocalRotation(0);
  _Stop_Body();
  _Animator = GetObject()->Get<eng::Animator>();
  if (_Animator) _Animator->Play("pig_idle");
  eng::Trace::Event("pig_reset", {{"x", GetObject()->LocalPosition().x},
                                  {"y", GetObject()->LocalPosition().y},
                                  {"ready", _bReady},
                                  {"start", _bStart}});
}

const eng::Collider* ztPlayer::_Touching_Solid() const {
  if (!_Rigidbody) return nullptr;
  for (eng::Collider* c : _Rigidbody->TouchingSolids())
    if (c->GetObject() && c->GetObject()->Name() != "sky") return c;
  return nullptr;
}

void ztPlayer::_Stop_Body() {
  if (!_Rigidbody) return;
  _Rigidbody->SetAngularVelocity(0);
  _Rigidbody->SetVelocity({0, 0});
}

bool ztPlayer::OnMessage(std::string_view message) {
  if (message == Common::ZT_MSG_PIG_READY) {
    _bReady = true;
  } else if (message == Common::ZT_MSG_PIG_START) {
    _bStart = true;
    _iScoreTime = Whole_Second();
    // The run-in ends on the ground: play starts there with the same moment to take off
    // as a fresh section has, after which lying on it kills.
    if (_Touching_Solid()) _fSkipTime = std::max(_fSkipTime, Now() + kStartGrace);
  } else if (message == Common::ZT_MSG_PIG_WIN) {
    _bWin = true;
  } else {
    return false;
  }
  return true;
}

bool ztPlayer::_Jump_Asked() const {
  return ztJump_Asked(GetScene() ? GetScene()->GetEngine() : nullptr);
}

void ztPlayer::Update() {
  if (!_bStart || _bExit || _bWin || _bDead) return;
  if (!Boss) {
    int second = Whole_Second();
    if (second != _iScoreTime) {
      ztMapManager* map = Map();
      int m = map ? map->Get_StageM() : 0;
      if (_CharData) _CharData->Add_Score((m + 1) * (second - _iScoreTime));
      _iScoreTime = second;
    }
  }
  if (!_Jump_Asked()) return;
  if (_Animator && _Animator->CurrentStateHash() != _iHurtAnim) {
    _Animator->Play("pig_run");
    zt::Play_Sound(ZT_SU_JUMP);
  }
  if (_Rigidbody) _Rigidbody->SetVelocity({0, VelocityPerJump});
  eng::Trace::Event("jump", {{"y", GetObject()->LocalPosition().y}});
}

void ztPlayer::FixedUpdate() {
  float dt = static_cast<float>(eng::DeltaTime());
  // A pig that dies lying on the ground (hit in the grace time after a landing) makes no
  // new contact: it has landed already, so the game-over screen follows now.
  if (_bDead && !_bDeadMenu && _Touching_Solid()) _Set_DeadMenu();
  // Likewise a live pig still lying on the ground when its grace time ends: it dies as
  // one that touches it then.
  if (_bStart && !_bDead && !_bExit && !_bWin && Now() >= _fSkipTime)
    if (const eng::Collider* c = _Touching_Solid()) _Kill_On_Solid(c->GetObject()->Name(), true);
  // And one that passes the exit lying on the ground has landed there already.
  if (_bExit && !_bExitLanded && _Touching_Solid()) _Land_At_Exit();
  if (!_bStart) {
    if (_bReady) _Run_In(dt);
    return;
  }
  if (_bWin) {
    float z = GetObject()->LocalRotation();
    if (!(z == 0 || (z >= 357 && z <= 363))) _Fix_Rotation();
    return;
  }
  if (!_bExit) {
    _Set_Rotation();
    return;
  }
  if (_fExitLoc > 0) {
    // Walks out at the run-in speed, 2 units a second.
    zt::Translate_Self(GetObject(), {2 * dt, 0});
    if (GetObject()->LocalPosition().x > _fExitLoc) {
      _fExitLoc = 0;
      eng::Trace::Event("pig_walked_out", {{"x", GetObject()->LocalPosition().x}});
      if (ztMapManager* map = Map()) map->On_StageEnd();
    }
  }
  _Fix_Rotation();
}

void ztPlayer::_Run_In(float dt) {
  // Where the run-in stops: just left of the middle, or far left to leave the boss room.
  float arrive = Boss ? -3.2f : -0.6f;
  if (GetObject()->LocalPosition().x < arrive) {
    if (_Animator) _Animator->Play("pig_run");
    zt::Translate_Self(GetObject(), {2 * dt, 0});
    return;
  }
  ztMapManager* map = Map();
  int m = map ? map->Get_StageM() : 0;
  int s = map ? map->Get_StageS() : 0;
  if (m == 0 && s == 0)
    Display(Common::ZT_FORM_READY, true, true);
  else if (s == -1)
    Display(Common::ZT_FORM_DANGER, true, true);
  else
    ztBroadcast(Common::ZT_MSG_PIG_START);
}

void ztPlayer::_Set_Rotation() {
  float vy = _Rigidbody ? _Rigidbody->Velocity().y : 0;
  // Degrees a tick: the nose goes up twice as fast as it drops, so a tap shows at once
  // and a fall turns over slowly; it points at most 45 up and 75 down.
  float step = vy > 0 ? 6 * RotateUpSpeed : -3 * RotateDownSpeed;
  _Rotation.z = std::clamp(_Rotation.z + step, -75.0f, 45.0f);
  GetObject()->SetLocalRotation(_Rotation.z);
  if (_bDead) return;
  // The pig's column (the map moves, not the pig): a push from a collision is undone
  // 0.04 units a tick until it stands in the band again.
  float lo = Boss ? -3.5f : -1.0f;
  float hi = Boss ? -2.5f : 0.0f;
  if (GetObject()->LocalPosition().x < lo) zt::Translate_Self(GetObject(), {0.04f, 0});
  if (GetObject()->LocalPosition().x > hi) zt::Translate_Self(GetObject(), {-0.04f, 0});
}

void ztPlayer::_Fix_Rotation() {
  if (_Animator) _Animator->Play("pig_run");
  float z = GetObject()->LocalRotation();
  // Levels out by the same steps as the tilt; within one step of level it snaps flat.
  if (z == 0 || z > 357) return;
  float z2;
  if (z > 0 && z < 60) {
    z2 = z - 3 * RotateDownSpeed;
    if (z2 > -3 && z2 < 3) z2 = 0;
  } else {
    z2 = z + 6 * RotateUpSpeed;
    if (z2 > -6 && z2 < 6) z2 = 0;
  }
  GetObject()->SetLocalRotation(z2);
}

void ztPlayer::OnCollisionEnter(const eng::Collision& c) {
  if (c.other && c.other->Name() == "sky") return;
  ztMapManager* map = Map();
  int m = map ? map->Get_StageM() : 0;
  int s = map ? map->Get_StageS() : 0;
  if (_bWin) {
    if (_Animator) _Animator->Play("pig_idle");
    ztCharManager* cm = Char();
    if (cm) cm->Add_BossPoint();
    ztObjectManager* om = zt::Om();
    int last = om ? om->Get_Setting()->NumStage - 1 : 0;
    if (m == last && s == -1) {
      Display(Common::ZT_FORM_END, true, false);
      if (cm) cm->Save_Stage(m + 1, 0);
    } else {
      Display(Common::ZT_FORM_WIN, true, false);
    }
    zt::Play_Sound(ZT_SU_WIN);
    return;
  }
  if (!_bExit) {
    if (_bStart && !_bDead && Now() >= _fSkipTime) {
      _Kill_On_Solid(c.other ? c.other->Name() : "", false);
      return;
    }
    if (_bDead && !_bDeadMenu) _Set_DeadMenu();
    _Stop_Body();
    return;
  }
  _Land_At_Exit();
}

void ztPlayer::_Land_At_Exit() {
  ztBroadcastToKind(ztTileMove::kKind, Common::ZT_MSG_STOP);
  _fExitLoc = 5;
  _bExitLanded = true;
}

bool ztPlayer::_Check_Hurt(eng::Collider& other) const {
  eng::Object* o = other.GetObject();
  ztAlpha* a = o->Get<ztAlpha>();
  if (!a && o->Parent()) {
    ztAlpha* pa = o->Parent()->Get<ztAlpha>();
    if (pa && pa->Child) a = pa;
  }
  return !a || a->Check_Hurt();
}

void ztPlayer::OnTriggerEnter(eng::Collider& other) {
  if (_bDead) return;
  eng::Object* o = other.GetObject();
  if (!o) return;
  const std::string& name = o->Name();
  if (name == "coin" && &other != _Coin) {
    _Coin = &other;
    zt::Play_Anim(o, "coin_get");
    if (_CharData) _CharData->Add_Point();
    zt::Play_Sound(ZT_SU_COIN);
    eng::Trace::Event("coin", {{"point", _CharData ? _CharData->Get_Point() : 0}});
    return;
  }
  if (name == "heart" && &other != _Heart) {
    _Heart = &other;
    zt::Play_Anim(o, "heart_get");
    if (_CharData) _CharData->Add_Heart();
    zt::Play_Sound(ZT_SU_HEART);
    eng::Trace::Event("heart", {{"heart", _CharData ? _CharData->Get_Heart() : 0}});
    return;
  }
  if (name == "bullet" && &other != _Bullet) {
    _Bullet = &other;
    zt::Play_Anim(o, "player_bullet_get");
    if (auto* b = o->Get<ztBullet>()) b->Push();
    zt::Play_Sound(ZT_SU_BULLET_PICKUP);
    return;
  }
  if (name == "exit") {
    _bExit = true;
    _Stop_Body();
    eng::Trace::Event("pig_exit", {{"x", GetObject()->LocalPosition().x}});
    return;
  }
  if (_bWin || _bExit) return;
  eng::Object* parent = o->Parent();
  bool barrier = parent && (parent->Name() == "barrier" || parent->Name() == "barrier_group");
  if (Now() > _fSkipCol && barrier && _Check_Hurt(other)) {
    eng::Trace::Event("barrier", {{"name", name}});
    Hurt();
    Sub_Heart();
  }
}

void ztPlayer::Hurt() {
  if (_Animator && !_bDead) _Animator->Play("pig_hurt");
}

void ztPlayer::Sub_Heart() {
  if (_CharData) {
    _CharData->Sub_Heart();
    if (_CharData->Get_Heart() <= 0) _Set_Dead();
  }
  // Hurt once per touch: barriers are passed through, and this spares the pig while it
  // is still inside the one that hurt it.
  _fSkipCol = Now() + 1.2f;
  zt::Play_Sound(ZT_SU_HEART_LOST);
}

void ztPlayer::_Set_Dead() {
  _bDead = true;
  eng::Trace::Event("pig_dead",
                    {{"x", GetObject()->LocalPosition().x}, {"y", GetObject()->LocalPosition().y}});
  if (_Animator) _Animator->Play("pig_dead");
  ztBroadcast(Common::ZT_MSG_STOP);
  zt::Play_Sound(ZT_SU_DEATH);
  if (ztCharManager* c = Char()) c->On_PlayerDead();
  _Stop_Body();
}

void ztPlayer::_Kill_On_Solid(const std::string& stName, bool bLying) {
  eng::Trace::Event("pig_hit_solid", {{"name", stName}, {"lying", bLying}});
  _fSkipCol = 0;
  if (_CharData) _CharData->Set_Heart(0);
  _Set_Dead();
  _Set_DeadMenu();
}

void ztPlayer::_Set_DeadMenu() {
  _bDeadMenu = true;
  if (ztCharManager* c = Char()) c->Display_Menu();
}

void ztPlayer::Continue() {
  _Coin = _Heart = _Bullet = nullptr;
  _bReady = _bStart = true;
  _bDead = _bDeadMenu = false;
  _iScoreTime = Whole_Second();
  if (_CharData) _CharData->Full_Heart();
  _Rotation = {};
  GetObject()->SetLocalRotation(0);
  if (_Animator) _Animator->Play("pig_revive");
  // Two seconds unhurt to get clear of what killed it, sent up at nearly twice a jump's
  // speed from wherever it fell.
  _fSkipCol = Now() + 2;
  _fSkipTime = Now() + 2;
  if (_Rigidbody) _Rigidbody->SetVelocity({0, 1.9f * VelocityPerJump});
  ztBroadcast(Common::ZT_MSG_CONTINUE);
}
