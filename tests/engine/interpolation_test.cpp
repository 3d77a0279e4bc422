// Drawing between physics states: a map scrolled in physics ticks (2 units a second, as
// the game's tiles) is drawn at a new place in every frame, at 60 and at 144 frames a
// second, while its own position moves only in ticks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/loop/engine.h"
#include "engine/loop/interpolation.h"

namespace {

struct Scroll : eng::ComponentOf<Scroll, eng::Behaviour> {
  static constexpr const char* kKind = "Scroll";
  float speed = 2;
  void FixedUpdate() override {
    eng::Object* o = GetObject();
    o->SetLocalPosition({o->LocalPosition().x - speed * static_cast<float>(eng::DeltaTime()), 0});
  }
};

struct Rate {
  const char* name;
  double fps;
};

class DrawnBetweenTicks : public testing::TestWithParam<Rate> {};

// Pixel steps, for the eye (80 pixels a unit, as the game camera draws).
std::string Steps(const std::vector<float>& xs) {
  std::string out;
  for (size_t i = 1; i < xs.size() && i < 13; i++) {
    char b[16];
    std::snprintf(b, sizeof b, "%.1f ", (xs[i - 1] - xs[i]) * 80);
    out += b;
  }
  return out;
}

TEST_P(DrawnBetweenTicks, EveryFrameShowsANewPlaceEvenlySpaced) {
  eng::Engine engine;
  eng::Object* map = engine.GetScene().NewObject("Tilemap");
  eng::Object* coin = engine.GetScene().NewObject("coin", map);  // drawn with its map
  coin->SetLocalPosition({1, 0});
  auto* scroll = map->Add<Scroll>();
  eng::Interpolation& smooth = eng::Interpolation::Of(engine);
  smooth.Track(*scroll);
  double dt = 1.0 / GetParam().fps;
  for (int i = 0; i < 10; i++) engine.Frame(dt);  // past the first ticks
  std::vector<float> state, drawn;
  for (int i = 0; i < 120; i++) {
    engine.Frame(dt);
    state.push_back(map->Position().x);
    drawn.push_back(coin->Position().x + smooth.DrawOffset(coin).x);
  }
  int repeats = 0;
  float expected = 2.0f * static_cast<float>(dt), worst = 0;
  for (size_t i = 1; i < drawn.size(); i++) {
    float step = drawn[i - 1] - drawn[i];
    EXPECT_GT(step, 0) << "frame " << i << " repeats the one before";
    worst = std::max(worst, std::abs(step - expected));
    repeats += state[i] == state[i - 1];
  }
  EXPECT_LT(worst, 1e-4f);  // even steps: the scroll speed times the frame time
  EXPECT_GT(repeats, 0);    // while the state itself stands still in some frames
  std::printf("%s: state steps (px) %s\n%s: drawn steps (px) %s\n", GetParam().name,
              Steps(state).c_str(), GetParam().name, Steps(drawn).c_str());
}

INSTANTIATE_TEST_SUITE_P(Loop, DrawnBetweenTicks,
                         testing::Values(Rate{"fps60", 60}, Rate{"fps144", 144}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Interpolation, ATeleportOrAMoveOutsideTheTicksIsDrawnWhereItIs) {
  eng::Engine engine;
  eng::Object* map = engine.GetScene().NewObject("Tilemap");
  auto* scroll = map->Add<Scroll>();
  eng::Interpolation& smooth = eng::Interpolation::Of(engine);
  smooth.Track(*scroll);
  for (int i = 0; i < 10; i++) engine.Frame(1.0 / 60);
  ASSERT_NE(smooth.DrawOffset(map).x, 0);
  map->SetLocalPosition({40, 0});  // a piece put back at the far end, between ticks
  EXPECT_EQ(smooth.DrawOffset(map).x, 0);
  scroll->speed = 200;  // four units in one tick
  for (int i = 0; i < 3; i++) engine.Frame(1.0 / 60);
  EXPECT_EQ(smooth.DrawOffset(map).x, 0);
  // Gone with its owner.
  map->RemoveComponent(scroll);
  EXPECT_EQ(smooth.DrawOffset(map).x, 0);
}

}  // namespace
