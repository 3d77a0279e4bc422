/*
 * Runs the ready screen's one button: showing the form makes button 1102 active again, and a click
 * on it broadcasts ZT_MSG_PIG_START and counts as handled.
 */
#include "screens/form_ready.h"

#include "engine/core/object.h"
#include "engine/ui/widget.h"
#include "frame/common.h"
#include "frame/events.h"

ztFormReady::ztFormReady() : ztIFormBase(Common::ZT_FORM_READY) {}

void ztFormReady::On_Visible() {
  if (eng::Button* b = Find_Button(1102)) b->GetObject()->SetActive(true);
}

bool ztFormReady::On_ButtonClick(eng::Button*, int iFID, bool&) {
  if (iFID != 1102) return false;
  _On_Tap();
  return true;
}

void ztFormReady::_On_Tap() {
  ztBroadcast(Common::ZT_MSG_PIG_START);
}
