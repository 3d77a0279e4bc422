/*
 * Passes engine callbacks on to one object manager held in a static. Created publishes the
 * behaviour and makes the manager if there is none. Start then runs the manager's Create, so that
 * happens again for each later entry behaviour while the manager itself stays. Callbacks that
 * arrive after Shutdown find no manager and skip it.
 */
#include "frame/main_behaviour.h"

#include <charconv>

#include "assets/sound_manager.h"
#include "engine/loop/engine.h"
#include "frame/common.h"
#include "frame/object_manager.h"
#include "game/char_manager.h"
#include "screens/gui_manager.h"

ztMain* ztMain::_Instance = nullptr;
std::unique_ptr<ztObjectManager> ztMain::_ObjectManager;

void ztMain::Shutdown() {
  // Tasks on the entry behaviour may point into the settings.
  if (_Instance && _Instance->GetScene() && _Instance->GetScene()->GetEngine())
    _Instance->GetScene()->GetEngine()->Tasks().CancelOwner(_Instance);
  _ObjectManager.reset();
}

// Text from a second "BU_" on is cut off, so "BU_12BU_34" gives 12. "BU_12a" and numbers too large
// for an int give 0.
int ztMain::Button_ID(std::string_view text) {
  size_t first = text.find("BU_");
  if (first == std::string_view::npos) return 0;
  std::string_view piece = text.substr(first + 3);
  piece = piece.substr(0, piece.find("BU_"));
  // A decimal integer, optionally signed and padded with white space.
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!piece.empty() && space(piece.front())) piece.remove_prefix(1);
  while (!piece.empty() && space(piece.back())) piece.remove_suffix(1);
  // from_chars does not accept a leading plus sign.
  if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
  int id = 0;
  auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), id);
  if (ec != std::errc() || end != piece.data() + piece.size() || piece.empty()) return 0;
  return id;
}

void ztMain::On_ButtonClick(eng::Object* button, std::string_view text) {
  if (!_ObjectManager) return;
  int id = Button_ID(text);
  bool sound = false;
  bool handled = _ObjectManager->Get_GUIManager()->On_ButtonClick(button, id, sound);
  // The click sound is for handled clicks that left the sound flag false.
  if (handled && !sound) _ObjectManager->Get_SoundManager()->Play_Sound(ZT_SU_CLICK);
}

void ztMain::Describe(eng::FieldVisitor& v) {
  v.Field("Mode", Mode);
}

void ztMain::Created() {
  _Instance = this;
  // _ObjectManager is still null while the constructor runs, so nothing called from there can use
  // Get_ObjMgr().
  if (!_ObjectManager) _ObjectManager = std::make_unique<ztObjectManager>(this);
}

void ztMain::Start() {
  if (_ObjectManager) _ObjectManager->Create();
}

void ztMain::Update() {
  if (_ObjectManager) _ObjectManager->Update();
}

void ztMain::FixedUpdate() {
  if (_ObjectManager) _ObjectManager->Fixed_Update();
}

bool ztMain::OnMessage(std::string_view message) {
  if (message != Common::ZT_MSG_PIG_START) return false;
  if (_ObjectManager) _ObjectManager->Get_CharManager()->On_PigStart();
  return true;
}

void ztMain::OnFocus(bool focused) {
  if (!focused && _ObjectManager)
    _ObjectManager->Get_GUIManager()->On_Action(Common::ZTA_RF_PUSH, 0, nullptr);
}

void ztMain::Detaching() {
  // A newer entry behaviour may already have taken the place, and the old one leaving must not
  // clear it.
  if (_Instance == this) _Instance = nullptr;
}
