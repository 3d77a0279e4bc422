// The social network's own dialogs, drawn with the engine's UI over every screen by a
// camera of their own. While one is up it takes all input: only its buttons click, a
// press beside them is no tap for the game, and keys reach nothing the game reads.
// Object names begin with "SN_" so that input scripts can click them
// ("click-object SN_LoginContinue") without meeting the game's "BU_" names.
#pragma once

#include <functional>
#include <string>

#include "engine/core/math.h"

namespace eng {
class Engine;
class Object;
class Button;
}  // namespace eng

namespace sdk::social {

class Overlay {
 public:
  using Click = std::function<void(const std::string& name)>;
  // Builds an empty full-screen overlay (a dimmed backdrop and a panel of `panel_size`
  // design pixels) and makes it modal; `on_click` gets its buttons' names.
  Overlay(eng::Engine& engine, const std::string& name, eng::Vec2 panel_size, Click on_click);
  // Closes it if still open.
  ~Overlay();
  Overlay(const Overlay&) = delete;
  Overlay& operator=(const Overlay&) = delete;

  eng::Object* Panel() const { return panel_; }
  // A label centred at `pos` (design pixels from the panel's centre).
  eng::Object* AddLabel(eng::Object* parent, const std::string& text, eng::Vec2 pos, int size,
                        eng::Vec2 box, eng::Color tint = {0.17f, 0.11f, 0.2f, 1});
  // A chunky button of the game's art ("green", "orange", "blue") with a text.
  eng::Object* AddButton(eng::Object* parent, const std::string& name, const std::string& text,
                         const std::string& colour, eng::Vec2 pos, eng::Vec2 size);
  // Takes the overlay down and gives the input back (the objects go at the frame's end).
  void Close();
  bool Open() const { return root_ != nullptr; }

 private:
  eng::Engine& engine_;
  eng::Object* camera_ = nullptr;
  eng::Object* root_ = nullptr;
  eng::Object* panel_ = nullptr;
};

}  // namespace sdk::social
