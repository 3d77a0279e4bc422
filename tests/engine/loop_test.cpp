/*
 * Drives an engine by hand with chosen frame times and checks what a Frame call leads to: fixed
 * ticks, clock readings, resumed tasks. No test waits for wall time, so results depend on the dt
 * values alone. Counter and Starter are probe components that record the callbacks they get, and
 * the two coroutines report through pointers into the running test. The last test skips Frame and
 * calls StartPending itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/loop/engine.h"

namespace {

struct Counter : eng::ComponentOf<Counter, eng::Behaviour> {
  static constexpr const char* kKind = "Counter";
  int fixed = 0, frames = 0;
  void FixedUpdate() override { fixed++; }
  void Update() override { frames++; }
};

struct TickCase {
  const char* name;
  std::vector<double> frame_times;
  double time_scale;
  int physics_ticks;
};

class PhysicsTicks : public testing::TestWithParam<TickCase> {};

TEST_P(PhysicsTicks, FromFrameTimes) {
  const TickCase& c = GetParam();
  eng::Engine engine;
  auto* counter = engine.GetScene().NewObject("o")->Add<Counter>();
  engine.SetTimeScale(c.time_scale);
  for (double dt : c.frame_times) engine.Frame(dt);
  EXPECT_EQ(counter->fixed, c.physics_ticks);
  EXPECT_EQ(counter->frames, static_cast<int>(c.frame_times.size()));
  EXPECT_EQ(engine.FixedTickCount(), static_cast<uint64_t>(c.physics_ticks));
}

// A tick is 0.02 s of scaled time. sixty_fps_second feeds 60/60 = 1 s, hence 50 ticks over 60
// frames, so some frames run none; half_speed feeds 10 x 0.02 x 0.5 = 0.1 s, hence 5.
INSTANTIATE_TEST_SUITE_P(
    Loop, PhysicsTicks,
    testing::Values(TickCase{"sixty_fps_second", std::vector<double>(60, 1.0 / 60), 1, 50},
                    TickCase{"exact_steps", {0.02, 0.02, 0.02}, 1, 3},
                    TickCase{"short_frames_accumulate", {0.01, 0.01, 0.01, 0.01}, 1, 2},
                    TickCase{"catch_up_capped", {1.0}, 1, eng::Engine::kMaxTicksPerFrame},
                    TickCase{"paused", {0.1, 0.1}, 0, 0},
                    TickCase{"half_speed", std::vector<double>(10, 0.02), 0.5, 5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Loop, RealClockRunsWhilePaused) {
  eng::Engine engine;
  engine.SetTimeScale(0);
  engine.Frame(0.5);
  // 500 ms is the raw dt of 0.5 s; the scale of 0 holds back Time, not this clock.
  EXPECT_DOUBLE_EQ(engine.RealTimeMs(), 500);
  EXPECT_DOUBLE_EQ(engine.Time(), 0);
}

// Counts before it waits, so StartTask already takes steps to 1. With until at 3, two frames bring
// it to 3 and a third is needed to leave the loop and finish.
eng::Task CountFrames(int* steps, int until) {
  while (*steps < until) {
    (*steps)++;
    co_await eng::NextFrame{};
  }
}

eng::Task WaitFor(bool* flag, bool* resumed) {
  // The lambda copies the pointer, not the bool, so a check reads the flag as it is at that
  // moment.
  co_await eng::Until{[flag] { return *flag; }};
  *resumed = true;
}

TEST(Loop, TaskResumesAcrossFrames) {
  eng::Engine engine;
  int steps = 0;
  bool flag = false, resumed = false;
  engine.StartTask(CountFrames(&steps, 3), nullptr);
  engine.StartTask(WaitFor(&flag, &resumed), nullptr);
  EXPECT_EQ(steps, 1);  // ran up to its first wait at once
  engine.Frame(0.016);
  EXPECT_EQ(steps, 2);
  engine.Frame(0.016);
  engine.Frame(0.016);
  EXPECT_EQ(steps, 3);
  EXPECT_FALSE(resumed);
  flag = true;
  engine.Frame(0.016);
  EXPECT_TRUE(resumed);
  EXPECT_EQ(engine.Tasks().Count(), 0u);
}

TEST(Loop, TaskDroppedWithItsOwner) {
  eng::Engine engine;
  auto& scene = engine.GetScene();
  eng::Object* o = scene.NewObject("o");
  auto* owner = o->Add<Counter>();
  int steps = 0;
  // The limit of 100 is far beyond the two frames run here, so a task count of 0 can't come from
  // the loop ending by itself.
  engine.StartTask(CountFrames(&steps, 100), owner);
  scene.Destroy(o);
  engine.Frame(0.016);
  EXPECT_EQ(engine.Tasks().Count(), 0u);
  int before = steps;
  engine.Frame(0.016);
  EXPECT_EQ(steps, before);
}

}  // namespace

namespace {

struct Starter : eng::ComponentOf<Starter, eng::Behaviour> {
  static constexpr const char* kKind = "Starter";
  std::vector<std::string>* log = nullptr;
  void Start() override { log->push_back("start " + GetObject()->Name()); }
};

// What runs after starts: once, after the starts due, in the order asked; what it makes
// starts in the same StartPending; a call asked during a call runs in the next round;
// an owner gone first drops its call.
TEST(Loop, AfterStartsRunsOnceTheStartsAreDone) {
  eng::Engine engine;
  auto& scene = engine.GetScene();
  std::vector<std::string> log;
  auto* a = scene.NewObject("a")->Add<Starter>();
  a->log = &log;
  auto* gone = scene.NewObject("gone")->Add<Starter>();
  gone->log = &log;
  scene.AfterStarts(a, [&] {
    log.push_back("after a");
    auto* made = scene.NewObject("made")->Add<Starter>();
    made->log = &log;
    scene.AfterStarts(made, [&] { log.push_back("after made"); });
  });
  scene.AfterStarts(gone, [&] { log.push_back("after gone"); });
  // Removed while its Start is still pending: neither its start line nor its call may show up in
  // the log.
  gone->GetObject()->RemoveComponent(gone);
  scene.StartPending();
  EXPECT_EQ(log, (std::vector<std::string>{"start a", "after a", "start made", "after made"}));
  scene.StartPending();
  EXPECT_EQ(log.size(), 4u) << "each call runs once";
}

}  // namespace
