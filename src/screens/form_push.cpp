#include "screens/form_push.h"

#include "engine/core/scene.h"
#include "engine/loop/engine.h"
#include "frame/common.h"
#include "frame/events.h"

ztFormPush::ztFormPush() : ztIFormBase(Common::ZT_FORM_PUSH) {}

bool ztFormPush::On_ButtonClick(eng::Button*, int iFID, bool&) {
  if (iFID != 1200) return false;
  if (eng::Scene* s = ztGameScene(); s && s->GetEngine()) s->GetEngine()->SetTimeScale(1);
  Play(false, false, false);
  return true;
}
