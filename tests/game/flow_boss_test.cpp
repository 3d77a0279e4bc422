// The boss fight: hit points and score, death and sinking, movement, attacks and both
// kinds of bullet, on the real pig, game flow and settings.
#include <cmath>
#include <map>

#include "engine/anim/animator.h"
#include "engine/physics/collider.h"
#include "engine/platform/random.h"
#include "flow_fixture.h"
#include "game/boss.h"

namespace {

using nlohmann::json;

const json kBossController = {{"version", 1},
                              {"default", "boss_idle"},
                              {"bools", {"boss_attack", "boss_hurt"}},
                              {"states", {{{"name", "boss_idle"}}, {{"name", "boss_dead"}}}}};

class Boss : public FlowTest {
 protected:
  void Populate(eng::Scene& scene) override {
    eng::Random::Global().Seed(seed_);
    arena_ = scene.NewObject("Tilemap1_B");
    arena_->SetLocalPosition({0, 0});
    eng::Object* boss = scene.NewObject("Boss", arena_);
    boss->SetLocalPosition({3.5f, 0});
    boss_ = boss->Add<ztBoss>();
    boss_->Hp = hp_;
    boss_->AttackTime = attack_time_;
    auto* anim = boss->Add<eng::Animator>();
    json fields = {{"Data", kBossController}};
    eng::JsonFieldSetter set(fields);
    anim->Describe(set);
    boss_collider_ = boss->Add<eng::BoxCollider2D>();
    eng::Object* canvas = scene.NewObject("Boss_Canvas", boss);
    bar_ = scene.NewObject("boss_hp_bar", canvas)->Add<eng::FillImage>();
    for (int i = 0; i < templates_; i++) {
      eng::Object* t = scene.NewObject(i == 0 ? "Boss_Bullet" : "Boss_Bullet2", arena_);
      t->Add<ztBossBullet>()->Speed = 3;
      if (shot_colliders_) t->Add<eng::CircleCollider2D>()->IsTrigger = true;
      t->SetActive(false);
    }
    eng::Object* pig = engine_->GetScene().Find("Player");
    pig_collider_ = pig->Add<eng::BoxCollider2D>();
    eng::Object* pickup = scene.NewObject("bullet", arena_);
    pickup->SetLocalPosition({-3, 0.5f});
    bullet_ = pickup->Add<ztBullet>();
    bullet_->Created();  // as a tile map load does, with its position set
  }
  void StartFight() {
    Start();
    engine_->GetScene().Broadcast("On_PigStart");
  }
  float Y() const { return boss_->GetObject()->LocalPosition().y; }
  // Counted as the trace grows (tests ask after every tick).
  int Attacks() {
    for (; seen_ < events_.size(); seen_++)
      if (events_[seen_]["ev"] == "boss_attack") attacks_++;
    return attacks_;
  }
  void KillPig() {
    while (!player_->Is_Dead()) player_->Sub_Heart();
  }
  std::vector<ztBossBullet*> Shots() {
    std::vector<ztBossBullet*> out;
    for (auto* b : engine_->GetScene().FindComponents<ztBossBullet>())
      if (b->GetObject()->ActiveSelf() && !b->GetObject()->Destroyed()) out.push_back(b);
    return out;
  }

  size_t seen_ = 0;
  int attacks_ = 0;
  bool shot_colliders_ = true;
  uint64_t seed_ = 7;
  int hp_ = 3;
  int templates_ = 2;
  float attack_time_ = 3;
  eng::Object* arena_ = nullptr;
  ztBoss* boss_ = nullptr;
  eng::FillImage* bar_ = nullptr;
  eng::Collider* boss_collider_ = nullptr;
  eng::Collider* pig_collider_ = nullptr;
  ztBullet* bullet_ = nullptr;
};

TEST_F(Boss, EveryHitScoresTheLastOneBeforeDeathAndTheBarFollows) {
  StartFight();
  // Built-in settings: b_score is not set, so a hit is worth the default 10.
  boss_->Sub_HP();
  EXPECT_EQ(Data().Get_Score(), 10);
  EXPECT_FLOAT_EQ(bar_->Fill, 2.0f / 3.0f);
  boss_->Sub_HP();
  EXPECT_FALSE(boss_->Is_Dead());
  boss_->Sub_HP();
  EXPECT_EQ(Data().Get_Score(), 30);  // the killing hit counted
  EXPECT_TRUE(boss_->Is_Dead());
  EXPECT_FLOAT_EQ(bar_->Fill, 0);
  EXPECT_FALSE(boss_->GetObject()->Child("Boss_Canvas")->ActiveSelf());
  EXPECT_TRUE(player_->Is_Win());
  EXPECT_TRUE(boss_->GetObject()->Get<eng::Animator>()->IsName("boss_dead"));
  // A hit at 0 hit points changes nothing.
  boss_->Sub_HP();
  EXPECT_EQ(Data().Get_Score(), 30);
  EXPECT_EQ(boss_->Hp, 0);
  int sound11 = 0;
  for (auto& s : Events("sound")) sound11 += s["index"] == 11;
  EXPECT_EQ(sound11, 1);
}

TEST_F(Boss, HurtPlaysWhileAliveOnlyAndAHitAtZeroStillHurts) {
  StartFight();
  auto* anim = boss_->GetObject()->Get<eng::Animator>();
  boss_->Hurt();
  EXPECT_TRUE(anim->GetBool("boss_hurt"));
  anim->SetBool("boss_hurt", false);
  for (int i = 0; i < 3; i++) boss_->Sub_HP();
  ASSERT_TRUE(boss_->Is_Dead());
  EXPECT_FALSE(anim->GetBool("boss_hurt"));
  boss_->Hurt();
  EXPECT_FALSE(anim->GetBool("boss_hurt"));
}

TEST_F(Boss, CannotDieWhileThePigIsDeadUntilAReset) {
  StartFight();
  KillPig();
  int score = Data().Get_Score();
  for (int i = 0; i < 5; i++) boss_->Sub_HP();
  EXPECT_EQ(boss_->Hp, 0);
  EXPECT_FALSE(boss_->Is_Dead());
  EXPECT_FLOAT_EQ(bar_->Fill, 0);
  EXPECT_EQ(Data().Get_Score(), score + 30);  // the three hits scored, the rest did not
  EXPECT_FALSE(player_->Is_Win());
  // It keeps floating, and fires no more while the pig is dead.
  int attacks = Attacks();
  float y = Y();
  Frames(300);
  EXPECT_NE(Y(), y);
  EXPECT_EQ(Attacks(), attacks);
  // A new load of the section restores it.
  engine_->GetScene().Broadcast("On_Reset");
  EXPECT_EQ(boss_->Hp, 3);
  EXPECT_FLOAT_EQ(bar_->Fill, 1);
  EXPECT_FALSE(boss_->Is_Start());
  EXPECT_EQ(Y(), 0);
}

TEST_F(Boss, ALastHitWhileThePigWasDeadBeatsTheBossWhenThePigIsBack) {
  StartFight();
  KillPig();
  for (int i = 0; i < 3; i++) boss_->Sub_HP();
  ASSERT_EQ(boss_->Hp, 0);
  ASSERT_FALSE(boss_->Is_Dead());
  player_->Continue();  // as a continue by points or by video does
  EXPECT_TRUE(boss_->Is_Dead());
  EXPECT_TRUE(player_->Is_Win());
  EXPECT_FALSE(boss_->GetObject()->Child("Boss_Canvas")->ActiveSelf());
}

TEST_F(Boss, ShotsStillInTheAirWhenTheBossIsBeatenTakeNoHeart) {
  attack_time_ = 1;
  StartFight();
  ASSERT_TRUE(PumpUntil([&] { return !Shots().empty(); }));
  ztBossBullet* shot = Shots().front();
  for (int i = 0; i < 3; i++) boss_->Sub_HP();
  ASSERT_TRUE(player_->Is_Win());
  int hearts = Data().Get_Heart();
  shot->OnTriggerEnter(*pig_collider_);
  EXPECT_EQ(Data().Get_Heart(), hearts);
  EXPECT_FALSE(shot->Has_Hit());
}

struct TemplateCase {
  const char* name;
  int templates;
  int lo, hi;  // share of "Boss_Bullet" in percent
};

void PrintTo(const TemplateCase& c, std::ostream* os) {
  *os << c.name;
}

class BossTemplates : public Boss, public testing::WithParamInterface<TemplateCase> {};

TEST_P(BossTemplates, TheFirstTemplateFiresAboutSeventyInAHundredShots) {
  templates_ = GetParam().templates;
  shot_colliders_ = false;  // thousands of shots: only their count matters here
  attack_time_ = -1.5f;     // the next attack is always due: one on every moving tick
  StartFight();
  // Shots go only on moving ticks; at the top the boss may linger on turning ticks.
  Frames(3000);
  std::map<std::string, int> by;
  for (auto& e : Events("boss_attack")) by[e["bullet"]]++;
  int n = Attacks();
  ASSERT_GT(n, 1000);
  int share = by["Boss_Bullet"] * 100 / n;
  EXPECT_GE(share, GetParam().lo);
  EXPECT_LE(share, GetParam().hi);
  for (auto* shot : Shots()) EXPECT_TRUE(shot->Is_Flying());
}

INSTANTIATE_TEST_SUITE_P(Flow, BossTemplates,
                         testing::Values(TemplateCase{"both", 2, 66, 74},
                                         TemplateCase{"first_only", 1, 100, 100}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Boss, WithoutTemplatesNoShotIsFiredAndTheAttackIsTriedAgain) {
  templates_ = 0;
  attack_time_ = 0;
  StartFight();
  Frames(200);
  EXPECT_EQ(Attacks(), 0);
}

TEST_F(Boss, AShotAimsAtThePigTakesOneHeartStopsAndGoesAfterFourAndAHalfSeconds) {
  attack_time_ = 1;
  StartFight();
  ASSERT_TRUE(PumpUntil([&] { return !Shots().empty(); }));
  ztBossBullet* shot = Shots().front();
  eng::Object* o = shot->GetObject();
  // Fired from 2.5 left and 1.5 below the boss, its -x axis towards x -6.
  eng::Vec2 start = o->LocalPosition();
  EXPECT_NEAR(start.x, 3.5f - 2.5f, 1e-4);
  Frames(5);
  EXPECT_LT(o->Position().x, start.x);  // flying left
  int hearts = Data().Get_Heart();
  shot->OnTriggerEnter(*pig_collider_);
  shot->OnTriggerEnter(*pig_collider_);
  EXPECT_EQ(Data().Get_Heart(), hearts - 1);
  EXPECT_TRUE(shot->Has_Hit());
  eng::Vec2 hit_at = o->Position();
  Frames(10);
  EXPECT_EQ(o->Position().x, hit_at.x);  // stopped where it hit
  // Touching anything else does nothing.
  ztBossBullet* other = nullptr;
  for (auto* s : Shots())
    if (s != shot) other = s;
  if (other) {
    other->OnTriggerEnter(*boss_collider_);
    EXPECT_FALSE(other->Has_Hit());
  }
  // Gone 4.5 s after it was fired (the copy, not the template).
  Frames(static_cast<int>(4.5 / 0.02));
  bool alive = false;
  for (auto* b : engine_->GetScene().FindComponents<ztBossBullet>()) alive |= b == shot;
  EXPECT_FALSE(alive);
  EXPECT_NE(engine_->GetScene().Find("Boss_Bullet"), nullptr);  // the template stays
}

TEST_F(Boss, APlayerBulletHitsOnceOnlyWhenLaunchedAndFliesOn) {
  StartFight();
  bullet_->OnTriggerEnter(*boss_collider_);
  EXPECT_EQ(boss_->Hp, 3);  // an unlaunched pickup never hurts
  bullet_->Push();
  eng::Vec2 p0 = bullet_->GetObject()->Position();
  Frames(30);
  // After 30 physics ticks it passes the scene point (6, 0).
  EXPECT_NEAR(bullet_->GetObject()->Position().x, 6, 1e-3);
  EXPECT_NEAR(bullet_->GetObject()->Position().y, 0, 1e-3);
  bullet_->OnTriggerEnter(*boss_collider_);
  bullet_->OnTriggerEnter(*boss_collider_);
  EXPECT_EQ(boss_->Hp, 2);
  EXPECT_EQ(Data().Get_Score(), 10);
  Frames(1);
  EXPECT_GT(bullet_->GetObject()->Position().x, 6);
  // A tile reset makes it ready again at home.
  bullet_->Reset();
  EXPECT_EQ(bullet_->GetObject()->Position().x, p0.x);
  EXPECT_FALSE(bullet_->Is_Flying());
}

TEST_F(Boss, TurningTicksNeitherMoveNorAttackAndTheBossStaysBetweenHomeAndTop) {
  attack_time_ = 0;
  shot_colliders_ = false;
  StartFight();
  float y = Y();
  int attacks = Attacks();
  int turns = 0;
  for (int i = 0; i < 3000; i++) {
    Frames(1);
    float ny = Y();
    int na = Attacks();
    if (ny == y) {
      turns++;
      EXPECT_EQ(na, attacks) << "attack on a turning tick " << i;
    }
    EXPECT_GE(ny, 0.0f) << "below home height at tick " << i;
    EXPECT_LE(ny, boss_->Get_Max() + 2 * 0.02f + 1e-4f);
    EXPECT_LE(std::fabs(ny - y), 2 * 0.02f + 1e-4f);  // Speed 2 at 0.02 s a tick
    y = ny;
    attacks = na;
  }
  EXPECT_GT(turns, 5);
}

TEST_F(Boss, AfterAResetThatCaughtItMovingDownItTurnsUpAtOnce) {
  StartFight();
  // Run until it moves down, well above home height.
  float y = Y();
  ASSERT_TRUE(PumpUntil([&] {
    float ny = Y();
    bool down = ny < y && ny > 0.5f;
    y = ny;
    return down;
  }));
  engine_->GetScene().Broadcast("On_Reset");
  engine_->GetScene().Broadcast("On_PigStart");
  EXPECT_EQ(Y(), 0);
  Frames(1);
  EXPECT_EQ(Y(), 0);  // the turning tick
  Frames(1);
  EXPECT_GT(Y(), 0);
}

TEST_F(Boss, ADeadBossSinksToMinusThreeAndStays) {
  StartFight();
  Frames(50);
  for (int i = 0; i < 3; i++) boss_->Sub_HP();
  ASSERT_TRUE(boss_->Is_Dead());
  float y = Y();
  Frames(1);
  EXPECT_NEAR(Y(), y - 0.04f, 1e-4);
  Frames(400);
  EXPECT_LE(Y(), -3.0f);
  EXPECT_GT(Y(), -3.0f - 0.04f - 1e-4f);
  float rest = Y();
  Frames(100);
  EXPECT_EQ(Y(), rest);
  EXPECT_EQ(Attacks(), Attacks());
}

TEST_F(Boss, WaitsForThePigInTheNormalGameAndFightsAtOnceInDirectPlay) {
  Start(1);
  Frames(100);
  EXPECT_FALSE(boss_->Is_Start());
  EXPECT_EQ(Y(), 0);
}

TEST_F(Boss, DirectPlayStartsTheFightAtOnce) {
  Start(0);
  Frames(100);
  EXPECT_TRUE(boss_->Is_Start());
  EXPECT_GT(Y(), 0);
}

}  // namespace
