#include "engine/physics/shapes.h"

#include <algorithm>
#include <cmath>

namespace eng::shapes {
namespace {

float Cross(Vec2 o, Vec2 a, Vec2 b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

bool InTriangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
  // Counter-clockwise triangle; points on an edge count as inside so that clipping never
  // cuts through a vertex lying on the diagonal.
  return Cross(a, b, p) >= 0 && Cross(b, c, p) >= 0 && Cross(c, a, p) >= 0;
}

// Proper crossing of segments ab and cd (touching ends do not count).
bool Crosses(Vec2 a, Vec2 b, Vec2 c, Vec2 d) {
  float d1 = Cross(a, b, c), d2 = Cross(a, b, d), d3 = Cross(c, d, a), d4 = Cross(c, d, b);
  return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

bool SelfIntersects(const std::vector<Vec2>& poly) {
  size_t n = poly.size();
  for (size_t i = 0; i < n; i++)
    for (size_t j = i + 2; j < n; j++) {
      if (i == 0 && j == n - 1) continue;  // neighbours through the closing edge
      if (Crosses(poly[i], poly[(i + 1) % n], poly[j], poly[(j + 1) % n])) return true;
    }
  return false;
}

}  // namespace

float TwiceSignedArea(const std::vector<Vec2>& poly) {
  float a = 0;
  for (size_t i = 0, n = poly.size(); i < n; i++) {
    Vec2 p = poly[i], q = poly[(i + 1) % n];
    a += p.x * q.y - q.x * p.y;
  }
  return a;
}

std::vector<Vec2> ConvexHull(const std::vector<Vec2>& points, float weld) {
  std::vector<Vec2> pts;
  for (Vec2 p : points) {
    bool near =
        std::any_of(pts.begin(), pts.end(), [&](Vec2 q) { return (p - q).Length() < weld; });
    if (!near) pts.push_back(p);
  }
  if (pts.size() < 3) return {};
  std::sort(pts.begin(), pts.end(),
            [](Vec2 a, Vec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  // Andrew's monotone chain.
  std::vector<Vec2> hull(2 * pts.size());
  size_t k = 0;
  for (size_t i = 0; i < pts.size(); i++) {
    while (k >= 2 && Cross(hull[k - 2], hull[k - 1], pts[i]) <= 0) k--;
    hull[k++] = pts[i];
  }
  for (size_t i = pts.size() - 1, t = k + 1; i > 0; i--) {
    while (k >= t && Cross(hull[k - 2], hull[k - 1], pts[i - 1]) <= 0) k--;
    hull[k++] = pts[i - 1];
  }
  hull.resize(k - 1);
  if (hull.size() < 3) return {};
  return hull;
}

bool IsConvex(const std::vector<Vec2>& poly) {
  size_t n = poly.size();
  if (n < 3) return false;
  int sign = 0;
  for (size_t i = 0; i < n; i++) {
    float c = Cross(poly[i], poly[(i + 1) % n], poly[(i + 2) % n]);
    int s = c > 0 ? 1 : c < 0 ? -1 : 0;
    if (s == 0) continue;
    if (sign == 0) sign = s;
    if (s != sign) return false;
  }
  return sign != 0;
}

std::vector<std::array<int, 3>> Triangulate(const std::vector<Vec2>& poly) {
  std::vector<std::array<int, 3>> out;
  int n = static_cast<int>(poly.size());
  if (n < 3 || SelfIntersects(poly)) return out;
  std::vector<int> idx(n);
  for (int i = 0; i < n; i++) idx[i] = i;
  if (TwiceSignedArea(poly) < 0) std::reverse(idx.begin(), idx.end());
  // Each pass removes one ear; a full lap without one means the polygon self-intersects.
  int guard = 0;
  size_t i = 0;
  while (idx.size() > 3 && guard < static_cast<int>(idx.size())) {
    size_t m = idx.size();
    int a = idx[(i + m - 1) % m], b = idx[i % m], c = idx[(i + 1) % m];
    bool ear = Cross(poly[a], poly[b], poly[c]) > 0;
    for (size_t j = 0; ear && j < m; j++) {
      int p = idx[j];
      if (p == a || p == b || p == c) continue;
      if (InTriangle(poly[p], poly[a], poly[b], poly[c])) ear = false;
    }
    if (ear) {
      out.push_back({a, b, c});  // ears have positive area by the test above
      idx.erase(idx.begin() + static_cast<long>(i % m));
      guard = 0;
    } else {
      i++;
      guard++;
    }
    if (!idx.empty()) i %= idx.size();
  }
  if (idx.size() != 3) return {};
  // The last three may be collinear leftovers of straight runs: no area, no piece.
  if (Cross(poly[idx[0]], poly[idx[1]], poly[idx[2]]) != 0) out.push_back({idx[0], idx[1], idx[2]});
  return out;
}

}  // namespace eng::shapes
