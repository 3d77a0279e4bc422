// The entry behaviour: the one place where the engine enters the game's frame. The
// first one made creates the object manager (kept for the life of the process); each
// one lets it create the managers' state before its first tick and forwards its ticks,
// button clicks, the "On_PigStart" message and loss of focus.
#pragma once

#include <memory>
#include <string_view>

#include "engine/core/component.h"

class ztObjectManager;

class ztMain : public eng::ComponentOf<ztMain, eng::Behaviour> {
 public:
  static constexpr const char* kKind = "ztMain";

  // 0 plays the section active in the scene at once, without screens; else the normal
  // game with screens.
  int Mode = 1;

  // The object manager (null before the first entry behaviour was created).
  static ztObjectManager* Get_ObjMgr() { return _ObjectManager.get(); }
  // The entry behaviour created last; resumable tasks of the game are started on it.
  static ztMain* Get_Instance() { return _Instance; }
  // Drops the object manager: at the end of the process (before the engine goes) and
  // between tests.
  static void Shutdown();

  // Widget id of a button object name: the decimal number after the first "BU_"
  // ("BU_01102" gives 1102); 0 when there is none or it is not a number.
  static int Button_ID(std::string_view text);

  // The UI package's click on a button with that object name.
  void On_ButtonClick(eng::Object* button, std::string_view text);
  void On_ButtonPress(eng::Component* colour) { (void)colour; }

  void Describe(eng::FieldVisitor& v) override;
  void Created() override;
  void Start() override;
  void Update() override;
  void FixedUpdate() override;
  bool OnMessage(std::string_view message) override;
  void OnFocus(bool focused) override;
  void Detaching() override;

 private:
  static ztMain* _Instance;
  static std::unique_ptr<ztObjectManager> _ObjectManager;
};
