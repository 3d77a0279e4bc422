/*
 * Runs the boss fight: the boss moves up and down and shoots at the pig, and two bullet types
 * carry hits between them. FixedUpdate moves the boss and fires through _Attack, which copies a
 * sibling template, aims the copy with Push and then activates it. Hits on the boss come from
 * ztBullet::OnTriggerEnter through Hurt and Sub_HP, and _Set_Dead ends the fight by broadcasts.
 * Boss shots are destroyed when their time is up, while a ztBullet goes back to its first position
 * on Reset.
 */
#include "game/boss.h"

#include <algorithm>
#include <cmath>

#include "assets/sound_manager.h"
#include "data/char_data.h"
#include "data/setting.h"
#include "engine/anim/animator.h"
#include "engine/anim/state_hash.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "engine/core/trace.h"
#include "engine/loop/engine.h"
#include "engine/physics/collider.h"
#include "engine/platform/random.h"
#include "engine/ui/widget.h"
#include "frame/events.h"
#include "frame/object_manager.h"
#include "game/game_util.h"
#include "game/map_manager.h"
#include "game/player.h"

namespace {

// Where a shot leaves the boss, relative to its local position, and where it aims.
constexpr float kMuzzleX = -2.5f;
constexpr float kMuzzleY = -1.5f;
constexpr float kTargetX = -6.0f;
constexpr float kAimJitter = 1.5f;
constexpr float kAttackJitter = 1.5f;
constexpr float kFirstAttackJitter = 1.0f;
// A dead boss sinks to this local y.
constexpr float kSinkY = -3.0f;
constexpr float kBulletLife = 4.5f;

float BossNow() {
  return static_cast<float>(eng::GameTime());
}

float Uniform(float lo, float hi) {
  return eng::Random::Global().Range(lo, hi);
}

}  // namespace

// Holds the full path with the layer name, for comparison with CurrentStateHash(); the Play calls
// use the short name.
int32_t ztBoss::_iIdleAnim = eng::StateHash("Base Layer.boss_idle");

void ztBoss::Describe(eng::FieldVisitor& f) {
  f.Field("Hp", Hp);
  f.Field("Speed", Speed);
  f.Field("MaxRange", MaxRange);
  f.Field("AttackTime", AttackTime);
}

ztPlayer* ztBoss::_Find_Player() const {
  eng::Scene* scene = GetObject()->GetScene();
  if (!scene) return nullptr;
  auto players = scene->FindComponents<ztPlayer>();
  return players.empty() ? nullptr : players.front();
}

void ztBoss::Created() {
  // Sub_HP counts Hp itself down, so On_Reset and the bar need the starting value kept apart.
  _iMaxHP = Hp;
  if (eng::Object* parent = GetObject()->Parent()) {
    for (eng::Object* c : parent->Children()) {
      if (c->Name() == "Boss_Bullet") _Bullet1 = c->Get<ztBossBullet>();
      if (c->Name() == "Boss_Bullet2") _Bullet2 = c->Get<ztBossBullet>();
    }
  }
  _Player = _Find_Player();
}

void ztBoss::Start() {
  _bStart = zt::Mode() == 0;
  zt::Smooth(*this);
  // The upper turning height is drawn once here; the lower one is drawn anew at each top.
  _fMax = Uniform(0, MaxRange);
  // Played directly, the fight starts now: the first shot waits as after the pig's start.
  if (_bStart) _fBuTime = BossNow() + AttackTime + Uniform(-kFirstAttackJitter, kFirstAttackJitter);
  _Animator = GetObject()->Get<eng::Animator>();
  _HPBar = GetObject()->Child("Boss_Canvas");
  if (_HPBar) {
    for (eng::Object* c : _HPBar->Children())
      if (c->Name() == "boss_hp_bar") {
        _Image = c->Get<eng::FillImage>();
        break;
      }
  }
}

void ztBoss::FixedUpdate() {
  if (!_bStart) return;
  eng::Object* o = GetObject();
  float step = static_cast<float>(eng::DeltaTime());
  float y = o->LocalPosition().y;
  if (_bDead) {
    if (y > kSinkY) zt::Translate_Self(o, {0, -Speed * step});
    return;
  }
  if (_bNegative) {
    if (y <= _fMin) {
      _bNegative = false;
      return;
    }
    // Stop at the turning height, so the boss never dips below its home height.
    zt::Translate_Self(o, {0, -std::min(Speed * step, y - _fMin)});
  } else {
    if (y >= _fMax) {
      _bNegative = true;
      // A draw at or above the present height cancels the descent on the next tick, and the tick
      // after that draws again. Ticks that turn neither move nor shoot.
      _fMin = Uniform(0, MaxRange);
      return;
    }
    zt::Translate_Self(o, {0, Speed * step});
  }
  // Waiting for the idle state keeps a shot from starting during another animation. A shot due
  // while the pig is dead is held back, not rescheduled.
  if (_Animator && _Animator->CurrentStateHash() == _iIdleAnim && BossNow() > _fBuTime &&
      !(_Player && _Player->Is_Dead()))
    _Attack();
}

bool ztBoss::OnMessage(std::string_view message) {
  if (message == "On_PigStart") {
    _bStart = true;
    _fBuTime = BossNow() + AttackTime + Uniform(-kFirstAttackJitter, kFirstAttackJitter);
    return true;
  }
  if (message == "On_Reset") {
    Hp = _iMaxHP;
    _bDead = false;
    _bStart = false;
    _Set_Fill(1);
    if (_HPBar) _HPBar->SetActive(true);
    if (_Animator) {
      _Animator->Play("boss_idle");
      _Animator->SetBool("boss_hurt", false);
    }
    GetObject()->SetLocalPosition({GetObject()->LocalPosition().x, 0});
    return true;
  }
  // The last hit landed while the pig was dead: the boss waited at 0 hit points, and goes
  // down as soon as the pig is back.
  if (message == "On_Continue") {
    // _Set_Dead checks the pig again, so this works only once the pig no longer counts as dead.
    if (Hp <= 0 && !_bDead) _Set_Dead();
    return true;
  }
  return false;
}

void ztBoss::Hurt() {
  if (_Animator && !_bDead) _Animator->SetBool("boss_hurt", true);
}

void ztBoss::Sub_HP() {
  // Hits on a boss waiting at 0 neither score nor count down.
  if (Hp <= 0) return;
  _Add_Score();
  Hp -= 1;
  eng::Trace::Event("boss_hit", {{"hp", Hp}, {"pig_dead", _Player && _Player->Is_Dead()}});
  if (Hp == 0) _Set_Dead();
  // With 10 hit points at the start, the first hit sets the bar to 9 / 10 = 0.9.
  _Set_Fill(_iMaxHP > 0 ? static_cast<float>(Hp) / static_cast<float>(_iMaxHP) : 0);
}

void ztBoss::_Set_Fill(float f) {
  if (_Image) _Image->Fill = f;
}

void ztBoss::_Add_Score() {
  ztObjectManager* om = zt::Om();
  ztStageData* sd = om ? om->Get_MapManager()->Get_StageData() : nullptr;
  if (!sd || !_Player || !_Player->Get_PData()) return;
  _Player->Get_PData()->Add_Score(sd->iBoScore);
}

void ztBoss::_Set_Dead() {
  // While the pig is dead the boss cannot die; it waits at 0 hit points for a reset.
  if (!_Player || _Player->Is_Dead()) return;
  _bDead = true;
  if (_Animator) {
    _Animator->SetBool("boss_hurt", false);
    _Animator->Play("boss_dead");
  }
  if (_HPBar) _HPBar->SetActive(false);
  ztBroadcastToKind("ztTileMove", "On_Stop");
  ztBroadcastToKind("ztPlayer", "On_PigWin");
  zt::Play_Sound(ZT_SU_BOSS_DIES);
}

ztBossBullet* ztBoss::_Duplicate(ztBossBullet* Template, float x, float y) {
  if (!Template) return nullptr;
  eng::Object* source = Template->GetObject();
  // The copy shares the template's parent, which is also the boss's, so x and y can be derived
  // from the boss's local position.
  eng::Object* copy = source->GetScene()->Copy(*source, source->Parent());
  copy->SetLocalScale({1, 1});
  copy->SetLocalPosition({x, y});
  return copy->Get<ztBossBullet>();
}

ztBossBullet* ztBoss::_Get_Bullet() {
  if (!_Bullet2) return _Bullet1;
  // _Bullet1 comes up in about seven of ten draws.
  return eng::Random::Global().Range(0, 100) >= 30 ? _Bullet1 : _Bullet2;
}

void ztBoss::_Attack() {
  ztBossBullet* Template = _Get_Bullet();
  if (!Template) return;
  eng::Vec2 p = GetObject()->LocalPosition();
  ztBossBullet* copy = _Duplicate(Template, p.x + kMuzzleX, p.y + kMuzzleY);
  if (copy && _Player) {
    // The copy is already in place here, as Push takes the angle from its current position.
    copy->Push(kTargetX, _Player->GetObject()->Position().y + Uniform(-kAimJitter, kAimJitter));
    copy->GetObject()->SetActive(true);
  }
  // With AttackTime 3 the next shot is due 1.5 to 4.5 seconds from now.
  _fBuTime = BossNow() + AttackTime + Uniform(-kAttackJitter, kAttackJitter);
  if (_Animator) _Animator->SetBool("boss_attack", true);
  eng::Trace::Event("boss_attack", {{"bullet", Template->GetObject()->Name()}});
  zt::Play_Sound(ZT_SU_BOSS_ATTACK);
}

void ztBossBullet::Describe(eng::FieldVisitor& f) {
  f.Field("Speed", Speed);
}

void ztBossBullet::Push(float fx, float fy) {
  _bStart = true;
  zt::Smooth(*this);
  _fDelTime = BossNow() + kBulletLife;
  eng::Vec2 p = GetObject()->Position();
  // The shot flies along its own negative x, hence the half turn. From (3, -1) to (-6, -1) atan2
  // gives 180 degrees, and 180 more make 360: no visible turn, and it moves left.
  float angle = std::atan2(fy - p.y, fx - p.x) / 0.0174532f + 180.0f;
  GetObject()->SetRotation(angle);
}

void ztBossBullet::FixedUpdate() {
  // Zero means Push has not run, so a template does not expire. Clearing the time after Destroy
  // prevents a second call.
  if (_fDelTime != 0 && BossNow() > _fDelTime) {
    GetObject()->GetScene()->Destroy(GetObject());
    _fDelTime = 0;
    return;
  }
  if (_bStart) zt::Translate_Self(GetObject(), {-Speed * static_cast<float>(eng::DeltaTime()), 0});
}

void ztBossBullet::OnTriggerEnter(eng::Collider& other) {
  eng::Object* o = other.GetObject();
  if (_bSub || !o || o->Name() != "Player") return;
  auto* pig = o->Get<ztPlayer>();
  // A beaten boss's shots still in the air do no harm.
  if (pig && pig->Is_Win()) return;
  // One shot calls Sub_Heart at most once. It stops here for its hit animation, and its lifetime
  // still removes it.
  _bSub = true;
  _bStart = false;
  if (pig) {
    pig->Hurt();
    pig->Sub_Heart();
  }
  if (auto* a = GetObject()->Get<eng::Animator>()) a->SetBool("player_hit", true);
}

void ztBullet::Created() {
  eng::Vec2 p = GetObject()->LocalPosition();
  _lx = p.x;
  _ly = p.y;
}

// Needed before a bullet that has hit is fired again, because Push does not clear _bSub.
void ztBullet::Reset() {
  _bSub = false;
  _bStart = false;
  GetObject()->SetLocalPosition({_lx, _ly});
}

void ztBullet::Push() {
  _bStart = true;
  zt::Smooth(*this);
  eng::Vec2 p = GetObject()->Position();
  // The step is per tick, not per second, and takes an unrotated bullet to (6, 0) in 30 ticks:
  // from (-3, 1.5) it is 9 / 30 = 0.3 and 1.5 / -30 = -0.05. The bullet keeps going past that
  // point until Reset.
  _fx = (6 - p.x) / 30;
  _fy = p.y / -30;
}

void ztBullet::FixedUpdate() {
  if (_bStart) zt::Translate_Self(GetObject(), {_fx, _fy});
}

void ztBullet::OnTriggerEnter(eng::Collider& other) {
  eng::Object* o = other.GetObject();
  if (!_bStart || _bSub || !o || o->Name() != "Boss") return;
  _bSub = true;  // it flies on
  if (auto* boss = o->Get<ztBoss>()) {
    boss->Hurt();
    boss->Sub_HP();
    zt::Play_Sound(ZT_SU_BOSS_HIT);
  }
  zt::Play_Anim(GetObject(), "player_bullet_hit");
}
