// The in-game heads-up display on the score bar: points owned, the run's score and a
// row of six heart icons, rewritten from the pig's progress record on every frame.
// The widgets are found once, before the first tick.
#pragma once

#include <array>
#include <string>

#include "engine/core/component.h"

namespace eng {
class Label;
class SpriteWidget;
}  // namespace eng
class ztPlayer;

class ztScore : public eng::ComponentOf<ztScore, eng::Behaviour> {
 public:
  static constexpr const char* kKind = "ztScore";

  void Start() override;
  void Update() override;

 private:
  ztPlayer* _Find_Player() const;
  // A direct child of that name, else the first below this object, else the first
  // anywhere (active or not); none with a local error line.
  eng::Label* _Find_Label(const std::string& Name) const;
  eng::SpriteWidget* _Find_Sprite(const std::string& Name) const;
  void _Refresh_Heart();

  eng::Label* _Point = nullptr;
  eng::Label* _Score = nullptr;
  std::array<eng::SpriteWidget*, 6> _Heart{};
  ztPlayer* _Player = nullptr;
};
