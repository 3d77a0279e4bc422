// Screen manager. For now it has no screens: clicks go unhandled, actions only show in
// the trace, and Display only marks a stand-in form as shown or hidden.
#pragma once

#include <functional>
#include <map>
#include <memory>

#include "engine/core/trace.h"
#include "frame/manager.h"
#include "screens/form_base.h"

namespace eng {
class Object;
}
class vqJsonObject;

class ztGUIManager : public ztIManager {
 public:
  // Offers a click on widget `iID` to the screens; true when one handled it. A handler
  // sets bSound to true to keep the default click sound from playing.
  bool On_ButtonClick(eng::Object* button, int iID, bool& bSound) {
    eng::Trace::Event("click", {{"id", iID}});
    return Click_Handler ? Click_Handler(button, iID, bSound) : false;
  }
  // Hands an action code (Common::ZTA_RF_*) to every screen.
  void On_Action(int iTypeID, int dwDa1, vqJsonObject* StrJson) {
    (void)StrJson;
    eng::Trace::Event("action", {{"type", iTypeID}, {"da1", dwDa1}});
  }
  // Shows (bForward) or hides the form with that id, with or without its tween.
  void Display(int iFormID, bool bForward, bool bTween) {
    eng::Trace::Event("display", {{"form", iFormID}, {"forward", bForward}, {"tween", bTween}});
    _Form(iFormID).Set_Active(bForward);
  }
  // The form with that id (a stand-in that only knows whether it is shown).
  ztIFormBase* Get_Form(int iFormID) const { return &_Form(iFormID); }

  // Until the screens exist, tests stand in for them here.
  std::function<bool(eng::Object*, int, bool&)> Click_Handler;

 private:
  ztIFormBase& _Form(int iFormID) const {
    auto& f = _Forms[iFormID];
    if (!f) f = std::make_unique<ztIFormBase>(iFormID);
    return *f;
  }
  mutable std::map<int, std::unique_ptr<ztIFormBase>> _Forms;
};
