// Plane geometry for colliders: convex hulls, convexity and triangulation of simple
// polygons. Pure functions on points in any unit.
// Any thread (no shared state); it calls nothing back.
#pragma once

#include <array>
#include <vector>

#include "engine/core/math.h"

namespace eng::shapes {

// Twice the signed area (positive when counter-clockwise).
float TwiceSignedArea(const std::vector<Vec2>& polygon);

// Counter-clockwise convex hull without collinear points; points closer than `weld` to
// an earlier one are dropped first. Fewer than 3 points: the polygon is degenerate.
std::vector<Vec2> ConvexHull(const std::vector<Vec2>& points, float weld);

// True when the polygon, taken in order, is convex (either winding, collinear runs allowed).
bool IsConvex(const std::vector<Vec2>& polygon);

// Ear clipping of a simple polygon (either winding). Returns index triples; empty when the
// polygon has fewer than 3 points, crosses itself or has no area.
std::vector<std::array<int, 3>> Triangulate(const std::vector<Vec2>& polygon);

}  // namespace eng::shapes
