#include "screens/form_stubs.h"

#include "frame/main_behaviour.h"
#include "frame/object_manager.h"
#include "screens/gui_manager.h"

namespace {

// Hides `form` at once and shows the title screen through its tweens.
bool Back_To_Title(ztIFormBase& form) {
  form.Play(false, false, false);
  if (ztObjectManager* om = ztMain::Get_ObjMgr())
    om->Get_GUIManager()->Display(Common::ZT_FORM_MENU, true, true);
  return true;
}

}  // namespace

bool ztFormMap::On_ButtonClick(eng::Button*, int iFID, bool&) {
  return iFID == 200 && Back_To_Title(*this);
}
