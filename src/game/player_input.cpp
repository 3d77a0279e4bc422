#include "game/player_input.h"

#include "engine/input/input.h"
#include "engine/loop/engine.h"
#include "engine/ui/ui_root.h"

bool ztJump_Asked(eng::Engine* engine) {
  if (!engine) return false;
  // Nothing jumps while the game stands still (paused): a press then is no stored jump.
  if (engine->TimeScale() <= 0) return false;
  auto* ui = engine->Service<eng::UISystem>();
  // A key that pressed a card's button (ready, resume, ...) is that button's.
  bool key_taken = ui && ui->KeyTaken();
  if (auto* in = engine->Service<eng::Input>(); in && !key_taken && in->GetButtonDown("Jump"))
    return true;
  // A press on a button (pause, menus) is the button's, not a jump.
  if (ui && ui->GameTap()) return true;
  return false;
}
