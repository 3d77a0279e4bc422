/*
 * Checks a seeded generator through its exact output, the agreement of the shared instance with a
 * separate one, and the bounds of its integer and float ranges. Integer ranges leave out the upper
 * end, while float ranges may return it. Fixed seeds make each run repeat the same draws, so
 * adding or removing a draw shifts the values that follow it.
 */
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <vector>

#include "engine/platform/random.h"

namespace {

// Values from a separate implementation of xoshiro256** with splitmix64 seeding: a seed
// must give these on every machine and standard library.
TEST(Random, SeedGivesFixedSequence) {
  eng::Random r(12345);
  EXPECT_EQ(r.Next(), 0xbe6a36374160d49bULL);
  EXPECT_EQ(r.Next(), 0x214aaa0637a688c6ULL);
  EXPECT_EQ(r.Next(), 0xf69d16de9954d388ULL);
  EXPECT_EQ(r.Next(), 0x0c60048c4e96e033ULL);

  // Seeding again restarts the sequence. The first integer, 83, is the first raw value above,
  // 0xbe6a36374160d49b, modulo 100.
  r.Seed(12345);
  std::vector<int> ints;
  for (int i = 0; i < 12; i++) ints.push_back(r.Range(0, 100));
  EXPECT_EQ(ints, (std::vector<int>{83, 98, 56, 95, 44, 96, 9, 10, 14, 81, 58, 76}));

  r.Seed(0);
  ints.clear();
  for (int i = 0; i < 12; i++) ints.push_back(r.Range(-5, 5));
  EXPECT_EQ(ints, (std::vector<int>{-5, -3, 3, -3, 2, 3, -1, -2, 2, 2, -1, -2}));

  r.Seed(7);
  EXPECT_EQ(r.Value01(), 0.7005764842033386f);
  EXPECT_EQ(r.Value01(), 0.2787512242794037f);
  EXPECT_EQ(r.Value01(), 0.8396275043487549f);
}

TEST(Random, GlobalFollowsItsSeed) {
  eng::Random::Global().Seed(99);
  std::vector<uint64_t> first;
  for (int i = 0; i < 5; i++) first.push_back(eng::Random::Global().Next());
  eng::Random own(99);
  for (uint64_t v : first) EXPECT_EQ(v, own.Next());
  eng::Random::Global().Seed(99);
  EXPECT_EQ(eng::Random::Global().Next(), first[0]);
}

struct IntRange {
  int lo, hi;
};

TEST(Random, IntRangeStaysInsideAndCoversEveryValue) {
  const IntRange cases[] = {{0, 1}, {0, 3}, {-5, 5}, {0, 999999}, {INT_MIN, INT_MAX},
                            {7, 7}, {9, 2}};
  eng::Random r(1);
  for (const auto& c : cases) {
    std::set<int> seen;
    for (int i = 0; i < 2000; i++) {
      int v = r.Range(c.lo, c.hi);
      // An empty or reversed range gives its first argument: {9, 2} yields 9 each time.
      if (c.hi <= c.lo) {
        ASSERT_EQ(v, c.lo);
        continue;
      }
      ASSERT_GE(v, c.lo);
      ASSERT_LT(v, c.hi);
      seen.insert(v);
    }
    // The width is taken in 64 bits because INT_MAX - INT_MIN overflows int. Only widths up to 10
    // are checked for coverage, where 2000 draws are plenty.
    if (c.hi > c.lo && c.hi - static_cast<int64_t>(c.lo) <= 10) {
      EXPECT_EQ(seen.size(), static_cast<size_t>(c.hi - c.lo)) << c.lo << ".." << c.hi;
    }
  }
}

TEST(Random, FloatRangeStaysInsideBothEnds) {
  eng::Random r(2);
  const std::pair<float, float> cases[] = {{0, 1}, {1, 1e9f}, {-2.5f, -0.5f}, {3, 3}};
  for (auto [lo, hi] : cases) {
    for (int i = 0; i < 5000; i++) {
      float v = r.Range(lo, hi);
      ASSERT_GE(v, lo);
      ASSERT_LE(v, hi);
    }
  }
  double sum = 0;
  for (int i = 0; i < 10000; i++) {
    float v = r.Value01();
    ASSERT_GE(v, 0.0f);
    ASSERT_LE(v, 1.0f);
    sum += v;
  }
  EXPECT_NEAR(sum / 10000, 0.5, 0.02);  // uniform, not stuck at one end
}

}  // namespace
