// Cameras. Each renderer draws with the camera of its nearest ancestor object that has
// one (the camera's own object included); renderers with no camera above them draw with
// the main camera, the first live non-UI camera. Cameras draw in order of depth (then
// load order), each over the previous: the scene camera "Camera" (depth 0) clears and
// draws the world, then "UI_Camera" (IsUI, depth 1) draws its subtree over it.
// Main thread only; it calls nothing back.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace eng {

// A camera's mapping from scene units to target pixels: orthographic, centred on the
// camera's scene position, y up on screen.
struct View {
  Vec2 center;
  float pixels_per_unit = 80;
  int width = 480, height = 800;  // target pixels
  Vec2 ToPixels(Vec2 p) const {
    return {width * 0.5f + (p.x - center.x) * pixels_per_unit,
            height * 0.5f - (p.y - center.y) * pixels_per_unit};
  }
  Vec2 ToScene(Vec2 px) const {
    return {center.x + (px.x - width * 0.5f) / pixels_per_unit,
            center.y - (px.y - height * 0.5f) / pixels_per_unit};
  }
};

class Camera : public ComponentOf<Camera> {
 public:
  static constexpr const char* kKind = "Camera";

  // Fields: "OrthoSize" (half the visible height in units; 5 shows 10 units),
  // "Depth", "IsUI", "Clear" (fill with "Background" before drawing).
  void Describe(FieldVisitor& v) override;

  float ortho_size = 5;
  int depth = 0;
  bool is_ui = false;
  bool clear = true;
  Color background{0, 0, 0, 1};

  // The view onto a target of that many pixels.
  View ViewFor(int width, int height) const;
};

}  // namespace eng
