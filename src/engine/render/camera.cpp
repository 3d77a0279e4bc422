/*
 * Publishes the camera's settings as named fields and derives its view for a given target size.
 */
#include "engine/render/camera.h"

#include "engine/core/fields.h"
#include "engine/core/object.h"

namespace eng {

void Camera::Describe(FieldVisitor& v) {
  v.Field("OrthoSize", ortho_size);
  v.Field("Depth", depth);
  v.Field("IsUI", is_ui);
  v.Field("Clear", clear);
  v.Field("Background", background);
}

View Camera::ViewFor(int width, int height) const {
  View v;
  v.width = width;
  v.height = height;
  v.center = GetObject() ? GetObject()->Position() : Vec2{};
  // A height of 800 and size 5 give 80; sizes not above zero count as 5, keeping the divisor
  // positive.
  v.pixels_per_unit = height / (2.0f * (ortho_size > 0 ? ortho_size : 5.0f));
  return v;
}

}  // namespace eng
