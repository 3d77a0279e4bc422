#include "engine/render/camera.h"

#include "engine/core/fields.h"
#include "engine/core/object.h"

namespace eng {

void Camera::Describe(FieldVisitor& v) {
  v.Field("ortho_size", ortho_size);
  v.Field("depth", depth);
  v.Field("is_ui", is_ui);
  v.Field("clear", clear);
  v.Field("background", background);
}

View Camera::ViewFor(int width, int height) const {
  View v;
  v.width = width;
  v.height = height;
  v.center = GetObject() ? GetObject()->Position() : Vec2{};
  v.pixels_per_unit = height / (2.0f * (ortho_size > 0 ? ortho_size : 5.0f));
  return v;
}

}  // namespace eng
