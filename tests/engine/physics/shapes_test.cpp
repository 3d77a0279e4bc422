/*
 * Checks the polygon helpers on small hand-made outlines. Hulls are judged by corner count and
 * doubled area, and triangulations by whether their signed pieces add up to the outline's own
 * area.
 */
#include <gtest/gtest.h>

#include "engine/physics/shapes.h"

namespace {

using eng::Vec2;

struct HullCase {
  const char* name;
  std::vector<Vec2> points;
  size_t hull_points;
  float twice_area;
};

void PrintTo(const HullCase& c, std::ostream* os) {
  *os << c.name;
}

class Hulls : public testing::TestWithParam<HullCase> {};

TEST_P(Hulls, DropInnerCollinearAndWeldedPoints) {
  const HullCase& c = GetParam();
  // In the welded row, two points 0.001 apart must merge under this tolerance, leaving 3 corners.
  auto hull = eng::shapes::ConvexHull(c.points, 0.0025f);
  EXPECT_EQ(hull.size(), c.hull_points);
  // Points on one line or all in one spot must give an empty hull, which has no area to compare.
  if (!hull.empty()) {
    EXPECT_NEAR(eng::shapes::TwiceSignedArea(hull), c.twice_area, 1e-5);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, Hulls,
    testing::Values(
        HullCase{"square_with_inner_point", {{0, 0}, {1, 0}, {0.5f, 0.5f}, {1, 1}, {0, 1}}, 4, 2},
        HullCase{"edge_midpoint", {{0, 0}, {0.5f, 0}, {1, 0}, {1, 1}, {0, 1}}, 4, 2},
        HullCase{"welded", {{0, 0}, {0.001f, 0}, {1, 0}, {0, 1}}, 3, 1},
        HullCase{"line", {{0, 0}, {1, 1}, {2, 2}}, 0, 0},
        HullCase{"point", {{1, 1}, {1, 1}, {1, 1}}, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Shapes, TriangulationCoversTheArea) {
  struct Row {
    std::vector<Vec2> poly;
    size_t triangles;
  };
  for (const Row& r : {Row{{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, 4},
                       Row{{{0, 2}, {1, 2}, {1, 1}, {2, 1}, {2, 0}, {0, 0}}, 4},  // clockwise
                       Row{{{0, 0}, {4, 0}, {4, 3}, {2, 1}, {0, 3}}, 3},          // notch
                       Row{{{0, 0}, {2, 2}, {2, 0}, {0, 2}}, 0}}) {               // bow tie
    auto tris = eng::shapes::Triangulate(r.poly);
    EXPECT_EQ(tris.size(), r.triangles);
    float sum = 0;
    // The sum is signed, so a triangle wound clockwise would subtract. Both L-shaped rows must
    // reach 6, although the clockwise outline itself measures -6.
    for (auto& t : tris)
      sum += eng::shapes::TwiceSignedArea({r.poly[t[0]], r.poly[t[1]], r.poly[t[2]]});
    if (!tris.empty()) {
      EXPECT_NEAR(sum, std::abs(eng::shapes::TwiceSignedArea(r.poly)), 1e-4);
    }
  }
  // The extra point at (1, 0) lies on a straight edge and must not break convexity; the inward
  // corner at (1, 1) must.
  EXPECT_TRUE(eng::shapes::IsConvex({{0, 0}, {1, 0}, {2, 0}, {2, 2}, {0, 2}}));
  EXPECT_FALSE(eng::shapes::IsConvex({{0, 0}, {2, 0}, {1, 1}, {2, 2}, {0, 2}}));
}

}  // namespace
