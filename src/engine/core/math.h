// 2D vectors and colours in scene units (80 pixels per unit at the design size).
// Any thread (no shared state); it calls nothing back.
#pragma once

#include <cmath>
#include <cstdint>

namespace eng {

// Angles are degrees in the engine and its data, radians in <cmath> and Box2D.
constexpr float kPi = 3.14159265358979f;
constexpr float kRadPerDeg = kPi / 180.0f;
constexpr float kDegPerRad = 180.0f / kPi;

struct Vec2 {
  float x = 0, y = 0;
  constexpr Vec2() = default;
  constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
  constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
  constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
  constexpr Vec2 operator-() const { return {-x, -y}; }
  Vec2& operator+=(Vec2 o) {
    x += o.x;
    y += o.y;
    return *this;
  }
  Vec2& operator-=(Vec2 o) {
    x -= o.x;
    y -= o.y;
    return *this;
  }
  constexpr bool operator==(const Vec2&) const = default;
  float Length() const { return std::sqrt(x * x + y * y); }
  constexpr Vec2 Scaled(Vec2 s) const { return {x * s.x, y * s.y}; }
};

// Rotates v counter-clockwise by `degrees`.
inline Vec2 Rotate(Vec2 v, float degrees) {
  // Multiplied before dividing (not by kRadPerDeg): recorded runs depend on this rounding.
  float r = degrees * kPi / 180.0f;
  // No turn is most objects: cos is exactly 1 and sin exactly r (either zero), so the
  // same arithmetic without the calls gives the same bits.
  if (r == 0) return {v.x * 1.0f - v.y * r, v.x * r + v.y * 1.0f};
  float c = std::cos(r), s = std::sin(r);
  return {v.x * c - v.y * s, v.x * s + v.y * c};
}

// Brings an angle into 0..360.
inline float NormalizeDegrees(float d) {
  if (d >= 0 && d < 360.0f) return d;  // what fmod gives back, without the call
  d = std::fmod(d, 360.0f);
  if (d < 0) d += 360.0f;
  return d;
}

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  constexpr bool operator==(const Color&) const = default;
  static Color FromRgba(uint32_t rgba) {
    return {((rgba >> 24) & 255) / 255.0f, ((rgba >> 16) & 255) / 255.0f,
            ((rgba >> 8) & 255) / 255.0f, (rgba & 255) / 255.0f};
  }
};

}  // namespace eng
