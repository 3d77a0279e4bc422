// Scrolling tiles: moves a section's tile map (or a boss-map piece) to the left while
// play runs, and makes its pickups, triggers and sliding movers ready again when the
// stage map recycles it.
#pragma once

#include <string_view>

#include "engine/core/component.h"

namespace eng {
class Object;
}

class ztTileMove : public eng::ComponentOf<ztTileMove, eng::Behaviour> {
 public:
  static constexpr const char* kKind = "ztTileMove";

  float Speed = 2;  // scene units per second

  void Describe(eng::FieldVisitor& f) override;
  void Created() override;
  void Start() override;
  void FixedUpdate() override;
  bool OnMessage(std::string_view message) override;

  // Length of the selected map of the tile-map group on this object (0 without one;
  // only a measured width is cached).
  float Get_Width();
  // Coins, hearts and bullets show again; triggers and sliders are re-armed.
  void Reset_Object();

  bool Is_Stopped() const { return _bStop; }
  bool Is_Started() const { return _bStart; }
  eng::Vec2 Start_Position() const { return {_lx, _ly}; }

 private:
  void _Reset_Group(eng::Object* t);
  void _Reset_Coin(eng::Object* t);
  void _Reset_Heart(eng::Object* t);
  void _Reset_Bullet(eng::Object* t);
  void _Reset_Trigger(eng::Object* p);
  void _Reset_Vertical(eng::Object* p);
  void _Reset_Horizontal(eng::Object* p);

  bool _bStop = false;
  bool _bStart = false;
  float _fWidth = 0;
  float _lx = 0;
  float _ly = 0;
};
