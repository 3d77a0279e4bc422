// Base of everything a camera draws (sprites, text, tile maps, UI widgets). Draw order
// within one camera: sorting layer, then order in layer, then the object's z, then load
// order (the order components were added to the scene).
// Main thread only; it calls nothing back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace eng {

class Renderer;
struct View;

// Sorting layers in draw order; the default list is "Background", "Default",
// "Foreground", "UI". An unknown name sorts as "Default".
const std::vector<std::string>& SortingLayers();
void SetSortingLayers(std::vector<std::string> names);
int SortingLayerIndex(std::string_view name);

class Renderable : public Component {
 public:
  // Fields: "Color" (with alpha), "SortingLayer", "Order".
  void Describe(FieldVisitor& v) override;

  Color GetColor() const { return color_; }
  void SetColor(Color c) { color_ = c; }
  float Alpha() const { return color_.a; }
  void SetAlpha(float a) { color_.a = a; }
  const std::string& SortingLayer() const { return sorting_layer_; }
  void SetSortingLayer(std::string name) { sorting_layer_ = std::move(name); }
  int Order() const { return order_; }
  void SetOrder(int order) { order_ = order; }

  // Draws into the renderer's current target with the camera's view.
  virtual void Draw(Renderer& renderer, const View& view) = 0;

 protected:
  Color color_;
  std::string sorting_layer_ = "Default";
  int order_ = 0;
};

}  // namespace eng
