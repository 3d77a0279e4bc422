#include "game/player_input.h"

#include "engine/input/input.h"
#include "engine/loop/engine.h"
#include "engine/ui/ui_root.h"

bool ztJump_Asked(eng::Engine* engine) {
  if (!engine) return false;
  if (auto* in = engine->Service<eng::Input>(); in && in->GetButtonUp("Jump")) return true;
  // A press on a button (pause, menus) is the button's, not a jump.
  if (auto* ui = engine->Service<eng::UISystem>(); ui && ui->GameTap()) return true;
  return false;
}
