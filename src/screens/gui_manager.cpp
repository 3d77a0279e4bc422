/*
 * Creates and owns the screens and spreads events over them. Create must run first, since the
 * other methods walk the list it fills. Updates, reloads and actions reach every form in that
 * list, while clicks, Escape and tween events stop at the first form that returns true, so the
 * order of creation decides who is asked first. Display shows or hides a single form by its id.
 */
#include "screens/gui_manager.h"

#include "engine/core/scene.h"
#include "engine/core/trace.h"
#include "engine/input/input.h"
#include "engine/ui/ui_root.h"
#include "engine/ui/widget.h"
#include "frame/common.h"
#include "frame/events.h"
#include "frame/main_behaviour.h"
#include "screens/form_base.h"
#include "screens/form_blank.h"
#include "screens/form_call.h"
#include "screens/form_danger.h"
#include "screens/form_dead.h"
#include "screens/form_end.h"
#include "screens/form_menu.h"
#include "screens/form_push.h"
#include "screens/form_rank.h"
#include "screens/form_ready.h"
#include "screens/form_score.h"
#include "screens/form_skin.h"
#include "screens/form_stubs.h"
#include "screens/form_unlock.h"
#include "screens/form_win.h"

ztGUIManager::ztGUIManager() = default;
// Defined here, where the form classes are complete, because destroying a unique_ptr needs the
// full type it points to.
ztGUIManager::~ztGUIManager() = default;

template <class T>
T* ztGUIManager::_Make(std::vector<std::unique_ptr<ztIFormBase>>& owned) {
  auto form = std::make_unique<T>();
  // The raw pointer stays valid after the move, since only ownership changes hands and the form
  // itself does not move in memory. The owning vector keeps it alive for the list and the typed
  // member.
  T* raw = form.get();
  owned.push_back(std::move(form));
  _FormList.push_back(raw);
  return raw;
}

void ztGUIManager::Create() {
  // A second call does nothing; otherwise each form would be in the list twice and get its events
  // twice.
  if (!_FormList.empty()) return;
  _FormMap = _Make<ztFormMap>(_Owned);
  _FormWin = _Make<ztFormWin>(_Owned);
  _FormEnd = _Make<ztFormEnd>(_Owned);
  _FormRank = _Make<ztFormRank>(_Owned);
  _FormSkin = _Make<ztFormSkin>(_Owned);
  _FormWarp = _Make<ztFormWarp>(_Owned);
  _FormDead = _Make<ztFormDead>(_Owned);
  _FormPush = _Make<ztFormPush>(_Owned);
  _FormMenu = _Make<ztFormMenu>(_Owned);
  _FormCall = _Make<ztFormCall>(_Owned);
  _FormBlank = _Make<ztFormBlank>(_Owned);
  _FormReady = _Make<ztFormReady>(_Owned);
  _FormScore = _Make<ztFormScore>(_Owned);
  _FormDanger = _Make<ztFormDanger>(_Owned);
  _FormUnlock = _Make<ztFormUnlock>(_Owned);
  _FormSection = _Make<ztFormSection>(_Owned);

  // The UI package delivers clicks to the entry behaviour, which makes them widget ids.
  if (eng::Scene* scene = ztGameScene(); scene && scene->GetEngine())
    eng::UISystem::Of(*scene->GetEngine())
        .SetClickHandler([](eng::Button& b, const std::string& name) {
          if (ztMain* entry = ztMain::Get_Instance()) entry->On_ButtonClick(b.GetObject(), name);
        });

  // With a Mode other than 0 the title's panel is activated directly, without going through Play
  // or its tweens.
  ztMain* entry = ztMain::Get_Instance();
  if (entry && entry->Mode != 0)
    if (eng::Object* o = _FormMenu->Get_FormObject()) o->SetActive(true);
}

// Returns null for an id that no form in the list has, so callers must check the result.
ztIFormBase* ztGUIManager::Get_Form(int iFormID) const {
  for (ztIFormBase* f : _FormList)
    if (f->Get_FormID() == iFormID) return f;
  return nullptr;
}

// An unknown id is still traced but otherwise has no effect. bForward true shows the form and
// false hides it, as the screens' own Play calls do.
void ztGUIManager::Display(int iFormID, bool bForward, bool bTween) {
  eng::Trace::Event("display", {{"form", iFormID}, {"forward", bForward}, {"tween", bTween}});
  if (ztIFormBase* f = Get_Form(iFormID)) f->Play(bForward, false, bTween);
}

// Each fan-out reads the list's length before every step.
void ztGUIManager::ReLoad() {
  // Walking by index stays valid even if a form's handler makes the list grow, where an iterator
  // could be left dangling.
  for (size_t i = 0; i < _FormList.size(); i++) _FormList[i]->ReLoad();
}
void ztGUIManager::On_Invoke() {
  for (size_t i = 0; i < _FormList.size(); i++) _FormList[i]->On_Invoke();
}
void ztGUIManager::Update() {
  // The forms update before Escape is turned into a click, so a pause takes effect only after this
  // frame's updates.
  for (size_t i = 0; i < _FormList.size(); i++) _FormList[i]->Update();
  // On a desktop the Escape key is the score bar's pause button.
  eng::Scene* scene = ztGameScene();
  if (scene && scene->GetEngine() &&
      eng::Input::Of(*scene->GetEngine()).GetKeyDown(eng::keys::kEscape)) {
    bool sound = true;  // a key makes no click sound
    // The key has no widget, hence the null button. The click takes the same path as a real one,
    // and the score bar itself refuses it while hidden or when the pig is dead.
    On_ButtonClick(nullptr, 1001, sound);
  }
}
void ztGUIManager::Fixed_Update() {
  for (size_t i = 0; i < _FormList.size(); i++) _FormList[i]->Fixed_Update();
}
void ztGUIManager::On_ReLogin() {
  for (size_t i = 0; i < _FormList.size(); i++) _FormList[i]->On_ReLogin();
}

void ztGUIManager::On_Action(int iTypeID, int dwDa1, vqJsonObject* StrJson) {
  (void)StrJson;  // always none
  eng::Trace::Event("action", {{"type", iTypeID}, {"da1", dwDa1}});
  // There is no early stop here: every form sees the action, with an empty string as its text.
  for (size_t i = 0; i < _FormList.size(); i++) _FormList[i]->On_Action(iTypeID, dwDa1, {});
}

// The first form to return true consumes the key; false means that none wanted it.
bool ztGUIManager::On_Escape() {
  for (size_t i = 0; i < _FormList.size(); i++)
    if (_FormList[i]->On_Escape()) return true;
  return false;
}

bool ztGUIManager::On_TweenPlay(int iFID, eng::TweenPlayer* PlayTween) {
  for (size_t i = 0; i < _FormList.size(); i++)
    if (_FormList[i]->On_TweenPlay(iFID, PlayTween)) return true;
  return false;
}

bool ztGUIManager::On_ButtonClick(eng::Object* button, int iID, bool& bSound) {
  eng::Trace::Event("click", {{"id", iID}});
  // When Click_Handler is set it replaces the forms completely: its answer is returned and no form
  // sees the click.
  if (Click_Handler) return Click_Handler(button, iID, bSound);
  // The button can be null, for a key press or an object without a button component, so forms
  // should decide by the id.
  eng::Button* b = button ? button->Get<eng::Button>() : nullptr;
  for (size_t i = 0; i < _FormList.size(); i++)
    if (_FormList[i]->On_ButtonClick(b, iID, bSound)) return true;
  return false;
}
