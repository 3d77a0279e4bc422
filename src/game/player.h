// The pig. For now only what the game flow and the boss call on it: hearts through the
// progress record, death on the last heart, the revival and the win flag.
#pragma once

#include <string_view>

#include "engine/core/component.h"

class ztCharData;

class ztPlayer : public eng::ComponentOf<ztPlayer, eng::Behaviour> {
 public:
  static constexpr const char* kKind = "ztPlayer";

  bool Boss = false;  // the current section is a boss section

  void Describe(eng::FieldVisitor& f) override { f.Field("Boss", Boss); }
  void Start() override;
  bool OnMessage(std::string_view message) override;

  bool Is_Dead() const { return _bDead; }
  bool Is_Win() const { return _bWin; }
  ztCharData* Get_PData() const { return _CharData; }
  void Reset();
  void Hurt() {}
  // Takes one heart; the last one kills.
  void Sub_Heart();
  // Revived in place with full hearts.
  void Continue();

 private:
  bool _bWin = false;
  bool _bDead = false;
  ztCharData* _CharData = nullptr;
};
