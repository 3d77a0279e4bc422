#include "game/player_input.h"

#include "engine/loop/engine.h"
#include "engine/ui/ui_root.h"

bool ztJump_Asked(eng::Engine* engine) {
  if (!engine) return false;
  // A press on a button (pause, menus) is the button's, not a jump.
  if (auto* ui = engine->Service<eng::UISystem>(); ui && ui->GameTap()) return true;
  return false;
}
