// Screen manager: makes the sixteen forms once, finds a form by its id, shows and hides
// forms, offers each button click to the forms in order until one takes it, and hands
// every action code and tick to all of them. Which screens are visible is held by their
// panels alone; there is no current screen and no stack.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "frame/manager.h"

namespace eng {
class Object;
class TweenPlayer;
}  // namespace eng
class vqJsonObject;
class ztIFormBase;
class ztFormMap;
class ztFormWin;
class ztFormEnd;
class ztFormRank;
class ztFormSkin;
class ztFormWarp;
class ztFormDead;
class ztFormPush;
class ztFormMenu;
class ztFormCall;
class ztFormBlank;
class ztFormReady;
class ztFormScore;
class ztFormDanger;
class ztFormUnlock;
class ztFormSection;
class ztFormSettings;

class ztGUIManager : public ztIManager {
 public:
  ztGUIManager();
  ~ztGUIManager() override;

  // Makes and binds the forms (once: a second call keeps them) and routes the UI
  // package's clicks to the entry behaviour. In the normal game the title panel is
  // made active here, without its hook or tween.
  void Create() override;
  void ReLoad() override;
  void On_Invoke() override;
  // Also takes the Escape key as the score bar's pause button.
  void Update() override;
  void Fixed_Update() override;
  void On_ReLogin() override;

  // The form with that id, or null.
  ztIFormBase* Get_Form(int iFormID) const;
  // Shows (bForward) or hides the form with that id, through its tweens when bTween;
  // an unknown id does nothing.
  void Display(int iFormID, bool bForward, bool bTween);
  // Hands an action code (Common::ZTA_RF_*) to every form.
  void On_Action(int iTypeID, int dwDa1, vqJsonObject* StrJson);
  bool On_Escape();
  bool On_TweenPlay(int iFID, eng::TweenPlayer* PlayTween);
  // Offers a click on widget `iID` to the forms; true when one took it. A handler sets
  // bSound to true to keep the default click sound from playing.
  bool On_ButtonClick(eng::Object* button, int iID, bool& bSound);

  const std::vector<ztIFormBase*>& Get_FormList() const { return _FormList; }
  ztFormScore* Get_FormScore() const { return _FormScore; }

  // When set, takes every click in place of the forms (frame tests stand in a screen).
  std::function<bool(eng::Object*, int, bool&)> Click_Handler;

 private:
  template <class T>
  T* _Make(std::vector<std::unique_ptr<ztIFormBase>>& owned);

  ztFormMap* _FormMap = nullptr;
  ztFormWin* _FormWin = nullptr;
  ztFormEnd* _FormEnd = nullptr;
  ztFormRank* _FormRank = nullptr;
  ztFormSkin* _FormSkin = nullptr;
  ztFormWarp* _FormWarp = nullptr;
  ztFormDead* _FormDead = nullptr;
  ztFormPush* _FormPush = nullptr;
  ztFormMenu* _FormMenu = nullptr;
  ztFormCall* _FormCall = nullptr;
  ztFormBlank* _FormBlank = nullptr;
  ztFormReady* _FormReady = nullptr;
  ztFormScore* _FormScore = nullptr;
  ztFormDanger* _FormDanger = nullptr;
  ztFormUnlock* _FormUnlock = nullptr;
  ztFormSection* _FormSection = nullptr;
  ztFormSettings* _FormSettings = nullptr;
  std::unique_ptr<ztFormSettings> _Settings;
  std::vector<ztIFormBase*> _FormList;
  std::vector<std::unique_ptr<ztIFormBase>> _Owned;
};
