/*
 * Holds the process-wide list of sorting layers, where a name's position is its sort key, and
 * lists the fields Renderable shares with its subclasses.
 */
#include "engine/render/renderable.h"

#include "engine/core/fields.h"

namespace eng {
namespace {
std::vector<std::string>& Layers() {
  static std::vector<std::string> layers{"Background", "Default", "Foreground", "UI"};
  return layers;
}
}  // namespace

const std::vector<std::string>& SortingLayers() {
  return Layers();
}

void SetSortingLayers(std::vector<std::string> names) {
  Layers() = std::move(names);
}

int SortingLayerIndex(std::string_view name) {
  auto& layers = Layers();
  // With the default list an unknown name gives 1, the index of "Default"; a list without
  // "Default" gives 0.
  int fallback = 0;
  for (size_t i = 0; i < layers.size(); i++) {
    if (layers[i] == name) return static_cast<int>(i);
    if (layers[i] == "Default") fallback = static_cast<int>(i);
  }
  return fallback;
}

void Renderable::Describe(FieldVisitor& v) {
  v.Field("Color", color_);
  v.Field("SortingLayer", sorting_layer_);
  v.Field("Order", order_);
}

}  // namespace eng
