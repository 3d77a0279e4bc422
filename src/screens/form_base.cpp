/*
 * Ties a numbered form to its scene panel and builds widget lookups, setters, key buttons and
 * show/hide on that one pointer. A lookup by id makes a prefixed name and passes through a typed
 * wrapper to the _Find template, which decides the search order and what gets reported. Showing
 * and hiding run the visibility hook first, then either switch the panel's active flag or start a
 * one-shot tween player. Without a panel the lookups answer null and the setters do nothing; after
 * Delete, ReLoad has to run before the form can find widgets again.
 */
#include "screens/form_base.h"

#include <cstdio>
#include <iterator>
#include <vector>

#include "data/options.h"
#include "engine/anim/animation.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "engine/loop/engine.h"
#include "engine/ui/tween.h"
#include "engine/ui/ui_root.h"
#include "engine/ui/widget.h"
#include "frame/common.h"
#include "frame/events.h"
#include "frame/main_behaviour.h"
#include "frame/object_manager.h"
#include "screens/gui_manager.h"

namespace {

constexpr const char* kReportLabel = "find in resources ";
// The two spaces at the end set this text apart from the label one; the widget name is appended
// directly after it.
constexpr const char* kReportOther = "find in resources  ";
constexpr const char* kReportMissing = "Don't find in resources ";

// The object at a child path below p ("a/b/c"); a plain name is one direct child.
eng::Object* ChildPath(eng::Object* p, std::string_view path) {
  // For "a/b" the first pass steps to child a and cuts the path to "b"; the second finds no slash,
  // takes the whole rest and returns that child. A missing step makes p null, which ends the loop.
  while (p) {
    size_t slash = path.find('/');
    p = p->Child(path.substr(0, slash));
    if (slash == std::string_view::npos) return p;
    path.remove_prefix(slash + 1);
  }
  return nullptr;
}

// "Any scene object" is a kind of its own: the object itself stands for it.
template <class T>
T* KindOf(eng::Object* o) {
  // The choice is made at compile time, so Get is never instantiated for eng::Object.
  if constexpr (std::is_same_v<T, eng::Object>)
    return o;
  else
    return o ? o->Get<T>() : nullptr;
}

// Depth first, each object before its children, so the first match in child order wins. An object
// with the right name but without a T does not end the search. The starting object must not be
// null.
template <class T>
T* FirstInSubtree(eng::Object* o, const std::string& Name) {
  if (o->Name() == Name)
    if (T* t = KindOf<T>(o)) return t;
  for (eng::Object* ch : o->Children())
    if (T* t = FirstInSubtree<T>(ch, Name)) return t;
  return nullptr;
}

// What the keys press on each screen (form id, button id).
const std::pair<int, int> kDefaultButtons[] = {
    {Common::ZT_FORM_MENU, 1},    {Common::ZT_FORM_READY, 1102},
    {Common::ZT_FORM_PUSH, 1200}, {Common::ZT_FORM_DANGER, 1302},
    {Common::ZT_FORM_WIN, 1401},  {Common::ZT_FORM_DEAD, 10103},
    {Common::ZT_FORM_END, 10601}, {Common::ZT_FORM_SETTINGS, Common::ZT_FORM_SETTINGS + 1}};
// The push and settings forms name the same button here as in the default table, so both kinds of
// key press it. The menu, for one, is missing here and so has no back button.
const std::pair<int, int> kBackButtons[] = {
    {Common::ZT_FORM_SKIN, 100},  {Common::ZT_FORM_MAP, 200},
    {Common::ZT_FORM_RANK, 1500}, {Common::ZT_FORM_CALL, 10501},
    {Common::ZT_FORM_PUSH, 1200}, {Common::ZT_FORM_SETTINGS, Common::ZT_FORM_SETTINGS + 1}};

// Answers 0 for a form that is not in the table, which Key_Button takes as "no button".
int Lookup(const std::pair<int, int>* begin, const std::pair<int, int>* end, int id) {
  for (; begin != end; ++begin)
    if (begin->first == id) return begin->second;
  return 0;
}

}  // namespace

int ztIFormBase::Default_Button() const {
  return Lookup(std::begin(kDefaultButtons), std::end(kDefaultButtons), _iFormID);
}

int ztIFormBase::Back_Button() const {
  return Lookup(std::begin(kBackButtons), std::end(kBackButtons), _iFormID);
}

// Searches the panel directly instead of through _Find, so a missing button is not reported and
// one of the same name elsewhere in the scene is not picked up.
eng::Button* ztIFormBase::Key_Button(int iFID) const {
  eng::Object* panel = Get_FormObject();
  if (!panel || iFID == 0) return nullptr;
  auto* b = FirstInSubtree<eng::Button>(panel, Widget_Name("BU_", iFID));
  return b && b->IsLive() && b->IsEnabled ? b : nullptr;
}

bool ztIFormBase::On_Escape() {
  // Stays null when the form has no back button, is off screen, or its button is not live and
  // enabled. The answer is then false, and the key can be offered to other forms.
  eng::Button* b = Back_Button() && Get_Active() ? Key_Button(Back_Button()) : nullptr;
  eng::Scene* scene = ztGameScene();
  if (!b || !scene || !scene->GetEngine()) return false;
  return eng::UISystem::Of(*scene->GetEngine()).Press(*b);
}

ztIFormBase::ztIFormBase(int iFormID) : _iFormID(iFormID) {
  // A virtual call from a constructor runs this class's version, so a ReLoad overridden in a
  // derived form does not run here.
  ReLoad();
}

void ztIFormBase::_Error(const std::string& str) {
  if (ztObjectManager* om = ztMain::Get_ObjMgr())
    om->Error_Log(str);
  else
    eng::LogError(str);
}

eng::Object* ztIFormBase::Get_FormObject() const {
  return _UIForm ? _UIForm->GetObject() : nullptr;
}

std::string ztIFormBase::Widget_Name(std::string_view prefix, int iFID) {
  // A 32-bit int needs at most eleven characters with its sign, so 16 bytes hold it and the
  // terminator.
  char digits[16];
  std::snprintf(digits, sizeof digits, "%05d", iFID);
  return std::string(prefix) + digits;
}

eng::Object* ztIFormBase::Find_Object(eng::Object* p, std::string_view Name) {
  return p ? p->Child(Name) : nullptr;
}

void ztIFormBase::ReLoad() {
  // Cleared first, so a search that fails leaves no panel rather than the previous one.
  _UIForm = nullptr;
  if (ztObjectManager* om = ztMain::Get_ObjMgr())
    if (eng::Object* o = om->Find(Widget_Name("IT_", _iFormID), eng::Panel::kKind))
      _UIForm = o->Get<eng::Panel>();
}

void ztIFormBase::Delete() {
  eng::Object* o = Get_FormObject();
  if (!o) return;
  // Switched off before it is destroyed, so the panel is inactive whenever the destruction takes
  // effect.
  o->SetActive(false);
  o->GetScene()->Destroy(o);
  _UIForm = nullptr;
}

// Tests the state in which tweens leave a panel, since a hiding tween does not clear the active
// flag. Each way of leaving the screen has its own test: scale, position or alpha.
bool ztIFormBase::Get_Active() {
  eng::Object* o = Get_FormObject();
  if (!o || !o->ActiveSelf()) return false;
  if (o->LocalScale().x == 0) return false;
  float x = o->LocalPosition().x;
  // The bounds are exclusive: 499 counts as on screen, 500 does not. Written as a negated range,
  // the test also treats a NaN position as off screen.
  if (!(x > -500 && x < 500)) return false;
  if (auto* alpha = o->Get<eng::TweenAlpha>(); alpha && alpha->Value() == 0) return false;
  return true;
}

// With p given, only that child path is tried and there is no fallback to the panel or the scene.
// Without p the search widens step by step, from the panel's own children to the whole scene.
template <class T>
T* ztIFormBase::_Find(const std::string& Name, eng::Object* p, const char* stReport) {
  eng::Object* panel = Get_FormObject();
  // A form without a panel answers null with no report, even when the caller passes a valid p.
  if (!panel) return nullptr;
  if (p) {
    // A child that is there but of another kind answers none, unreported.
    if (eng::Object* o = ChildPath(p, Name)) return KindOf<T>(o);
  } else {
    // A direct child of that name settles the search even when it is of another kind: the answer
    // is then null, and a deeper widget of the right kind is not considered.
    if (eng::Object* o = panel->Child(Name)) return KindOf<T>(o);
    if (T* t = FirstInSubtree<T>(panel, Name)) return t;
    // Last resort: a widget outside the panel is still returned and usable, but it is reported, so
    // this text in the log means "found elsewhere", not "missing".
    for (eng::Object* o : panel->GetScene()->Objects()) {
      if (o->Name() != Name) continue;
      if (T* t = KindOf<T>(o)) {
        _Error(stReport + Name);
        return t;
      }
    }
  }
  _Error(kReportMissing + Name);
  return nullptr;
}

// The typed wrappers from here on fix the kind and the report text. The template is private and
// its body is in this source file, so other code reaches it through them.
eng::Label* ztIFormBase::_Find_Label(const std::string& Name, eng::Object* p) {
  return _Find<eng::Label>(Name, p, kReportLabel);
}
eng::Button* ztIFormBase::_Find_Button(const std::string& Name, eng::Object* p) {
  return _Find<eng::Button>(Name, p, kReportOther);
}
eng::Toggle* ztIFormBase::_Find_Toggle(const std::string& Name, eng::Object* p) {
  return _Find<eng::Toggle>(Name, p, kReportOther);
}
eng::InputField* ztIFormBase::_Find_Edit(const std::string& Name) {
  return _Find<eng::InputField>(Name, nullptr, kReportOther);
}
eng::Grid* ztIFormBase::_Find_Grid(const std::string& Name) {
  return _Find<eng::Grid>(Name, nullptr, kReportOther);
}
eng::ProgressBar* ztIFormBase::_Find_Slider(const std::string& Name, eng::Object* p) {
  return _Find<eng::ProgressBar>(Name, p, kReportOther);
}
eng::TextureWidget* ztIFormBase::_Find_Texture(const std::string& Name, eng::Object* p) {
  return _Find<eng::TextureWidget>(Name, p, kReportOther);
}
eng::SpriteWidget* ztIFormBase::_Find_Sprite(const std::string& Name, eng::Object* p) {
  return _Find<eng::SpriteWidget>(Name, p, kReportOther);
}
eng::Widget* ztIFormBase::_Find_Widget(const std::string& Name, eng::Object* p) {
  return _Find<eng::Widget>(Name, p, kReportOther);
}
eng::Object* ztIFormBase::_Find_Transform(const std::string& Name, eng::Object* p) {
  return _Find<eng::Object>(Name, p, kReportOther);
}
eng::Panel* ztIFormBase::_Find_Panel(const std::string& Name, eng::Object* p) {
  return _Find<eng::Panel>(Name, p, kReportOther);
}
eng::ScrollView* ztIFormBase::_Find_ScrollView(const std::string& Name, eng::Object* p) {
  return _Find<eng::ScrollView>(Name, p, kReportOther);
}
eng::Animation* ztIFormBase::_Find_Animation(const std::string& Name, eng::Object* p) {
  return _Find<eng::Animation>(Name, p, kReportOther);
}

eng::Label* ztIFormBase::Find_Label(int iFID, eng::Object* Parent) {
  return _Find_Label(Widget_Name("LA_", iFID), Parent);
}
eng::Button* ztIFormBase::Find_Button(int iFID, eng::Object* Parent) {
  return _Find_Button(Widget_Name("BU_", iFID), Parent);
}
// Toggles share the BU_ prefix with buttons, so a toggle and a button with the same id have the
// same object name and only the component kind tells them apart.
eng::Toggle* ztIFormBase::Find_Toggle(int iFID, eng::Object* Parent) {
  return _Find_Toggle(Widget_Name("BU_", iFID), Parent);
}
eng::InputField* ztIFormBase::Find_Edit(int iFID) {
  return _Find_Edit(Widget_Name("ED_", iFID));
}
eng::Grid* ztIFormBase::Find_Grid(int iFID) {
  return _Find_Grid(Widget_Name("Grid_", iFID));
}
eng::ProgressBar* ztIFormBase::Find_Slider(int iFID, eng::Object* Parent) {
  return _Find_Slider(Widget_Name("PB_", iFID), Parent);
}
eng::TextureWidget* ztIFormBase::Find_Texture(int iFID, eng::Object* Parent) {
  return _Find_Texture(Widget_Name("TE_", iFID), Parent);
}
eng::SpriteWidget* ztIFormBase::Find_Sprite(int iFID, eng::Object* Parent) {
  return _Find_Sprite(Widget_Name("PN_", iFID), Parent);
}
eng::Widget* ztIFormBase::Find_Widget(int iFID, eng::Object* Parent) {
  return _Find_Widget(Widget_Name("WI_", iFID), Parent);
}
eng::Object* ztIFormBase::Find_Transform(int iFID, eng::Object* Parent) {
  return _Find_Transform(Widget_Name("TR_", iFID), Parent);
}
// Uses the same IT_ prefix that ReLoad uses for whole forms, so the id of another form's panel can
// match here through the scene-wide search.
eng::Panel* ztIFormBase::Find_Panel(int iFID, eng::Object* Parent) {
  return _Find_Panel(Widget_Name("IT_", iFID), Parent);
}
eng::ScrollView* ztIFormBase::Find_ScrollView(int iFID, eng::Object* Parent) {
  return _Find_ScrollView(Widget_Name("SV_", iFID), Parent);
}
eng::Animation* ztIFormBase::Find_Animation(int iFID, eng::Object* Parent) {
  return _Find_Animation(Widget_Name("AN_", iFID), Parent);
}

void ztIFormBase::Set_Label(int iFID, bool bEnable) {
  if (eng::Label* l = Find_Label(iFID)) l->GetObject()->SetActive(bEnable);
}

void ztIFormBase::Set_Button(int iFID, bool bEnable) {
  if (eng::Button* b = Find_Button(iFID)) b->GetObject()->SetActive(bEnable);
}

void ztIFormBase::Set_Slider(int iFID, float fValue, eng::Object* Parent) {
  if (eng::ProgressBar* pb = Find_Slider(iFID, Parent)) pb->Value = fValue;
}

// The texture pointer comes by value and is moved on to the widget. When the widget is missing,
// this reference is simply released on return.
void ztIFormBase::Set_Texture(int iFID, std::shared_ptr<eng::Texture> Tex, eng::Object* Parent) {
  if (eng::TextureWidget* t = Find_Texture(iFID, Parent)) t->SetTexture(std::move(Tex));
}

void ztIFormBase::Set_Sprite(int iFID, const std::string& SpName, eng::Object* Parent) {
  if (eng::SpriteWidget* s = Find_Sprite(iFID, Parent)) s->Sprite = SpName;
}

// Most type words yield a component, whose object is fetched after the chain; "transform" yields
// the object itself, hence the two pointers. For "edit" and "grid" Parent has no effect, because
// their lookups take none.
void ztIFormBase::Set_Active(std::string_view Type, int iFID, bool bActive, eng::Object* Parent) {
  eng::Component* c = nullptr;
  eng::Object* o = nullptr;
  if (Type == "edit")
    c = Find_Edit(iFID);
  else if (Type == "grid")
    c = Find_Grid(iFID);
  else if (Type == "label")
    c = Find_Label(iFID, Parent);
  else if (Type == "panel")
    c = Find_Panel(iFID, Parent);
  else if (Type == "button")
    c = Find_Button(iFID, Parent);
  else if (Type == "sprite")
    c = Find_Sprite(iFID, Parent);
  else if (Type == "widget")
    c = Find_Widget(iFID, Parent);
  else if (Type == "transform")
    o = Find_Transform(iFID, Parent);
  else if (Type == "toggle")
    c = Find_Toggle(iFID, Parent);
  else if (Type == "texture")
    c = Find_Texture(iFID, Parent);
  else if (Type == "slider")
    c = Find_Slider(iFID, Parent);
  else if (Type == "scroll")
    c = Find_ScrollView(iFID, Parent);
  if (c) o = c->GetObject();
  if (o) o->SetActive(bActive);
}

void ztIFormBase::Set_Enable(std::string_view Type, int iFID, bool bEnable, eng::Object* Parent) {
  if (Type != "button") return;
  if (eng::Button* b = Find_Button(iFID, Parent)) b->IsEnabled = bEnable;
}

eng::Label* ztIFormBase::Set_Field(int iFID, const std::string& str, eng::Object* Parent) {
  eng::Label* l = Find_Label(iFID, Parent);
  if (l) l->SetText(str);
  return l;
}

// Of the three overloads only this one assigns iValue, so code that reads the number back from the
// label must have set it through here.
eng::Label* ztIFormBase::Set_Field(int iFID, int iValue, eng::Object* Parent) {
  eng::Label* l = Find_Label(iFID, Parent);
  if (l) {
    l->SetText(std::to_string(iValue));
    l->iValue = iValue;
  }
  return l;
}

// A plain double argument fits the int and float overloads equally well and does not compile;
// callers have to pass a float.
eng::Label* ztIFormBase::Set_Field(int iFID, float fValue, eng::Object* Parent) {
  eng::Label* l = Find_Label(iFID, Parent);
  if (l) {
    char text[32];
    // 1.5 gives "1.5", while 12345678 no longer fits seven digits and gives "1.234568e+07".
    std::snprintf(text, sizeof text, "%.7g", static_cast<double>(fValue));
    l->SetText(text);
  }
  return l;
}

void ztIFormBase::_Play_Once(eng::Object* host, eng::Object* target, bool bForward, bool bChild,
                             bool bReset) {
  // A fresh player is added for each call and set up completely before Play. Removing it
  // afterwards keeps repeated showing and hiding from piling up players on the host.
  auto* player = host->Add<eng::TweenPlayer>();
  player->IncludeChildren = bChild;
  player->SetTarget(target);
  player->EnableTarget = true;
  player->ResetOnPlay = bReset;
  player->Play(bForward);
  host->RemoveComponent(player);
}

void ztIFormBase::Play(bool bForward, bool bChild, bool bTween) {
  if (bForward)
    On_Visible();
  else
    On_Invisible();
  // The hook above has already run by now, so On_Visible and On_Invisible must cope with a form
  // that has no panel.
  eng::Object* o = Get_FormObject();
  if (!o) return;
  // On this path hiding really clears the active flag, so Get_Active turns false at once rather
  // than when a tween has moved, shrunk or faded the panel.
  if (!bTween || ztOptions::Current().ReducedMotion) {
    o->SetActive(bForward);
    return;
  }
  _Play_Once(o, o, bForward, bChild);
}

void ztIFormBase::Play(bool bForward, int iFormID, bool bChild, bool bTween) {
  ztObjectManager* om = ztMain::Get_ObjMgr();
  ztIFormBase* form = om ? om->Get_GUIManager()->Get_Form(iFormID) : nullptr;
  // An unknown form id, or no object manager, ends the call quietly; a known form without a panel
  // is reported further down, after its hook has run.
  if (!form) return;
  if (bForward)
    form->On_Visible();
  else
    form->On_Invisible();
  eng::Object* target = form->Get_FormObject();
  if (!target) {
    _Error("Get_FormPanel FormID=" + std::to_string(iFormID) + ", " +
           (bForward ? "True" : "False"));
    return;
  }
  if (!bTween || ztOptions::Current().ReducedMotion) {
    target->SetActive(bForward);
    return;
  }
  // The player needs a host; a caller without a panel lends the target's.
  eng::Object* host = Get_FormObject() ? Get_FormObject() : target;
  _Play_Once(host, target, bForward, bChild);
}

// Differs from the form-id overload in that a target without a panel is not reported and there is
// no bTween choice. Reduced motion still replaces the tweens with a switch of the active flag.
void ztIFormBase::Play(bool bForward, ztIFormBase* Form, bool bChild) {
  if (!Form) return;
  if (bForward)
    Form->On_Visible();
  else
    Form->On_Invisible();
  eng::Object* target = Form->Get_FormObject();
  if (!target) return;
  if (ztOptions::Current().ReducedMotion) {
    target->SetActive(bForward);
    return;
  }
  eng::Object* host = Get_FormObject() ? Get_FormObject() : target;
  _Play_Once(host, target, bForward, bChild);
}

// Only a direct child of the panel can be named; an empty or unknown name is ignored without a
// report. The players are then gathered from that child's subtree.
void ztIFormBase::Play_Tween(const std::string& stName) {
  eng::Object* o = Get_FormObject();
  if (stName.empty() || !o) return;
  eng::Object* child = o->Child(stName);
  if (!child) return;
  std::vector<eng::TweenPlayer*> players;
  child->GetAllInChildren<eng::TweenPlayer>(players);
  for (eng::TweenPlayer* p : players)
    if (p->IsLive()) p->Play(true);
}

eng::Object* ztIFormBase::Duplicate(eng::Object* obj, float x, float y) {
  if (!obj) return nullptr;
  // The copy goes under the same parent as obj, so x and y are measured in the same local space as
  // obj's own position. The scale becomes 1 even when obj is scaled.
  eng::Object* copy = obj->GetScene()->Copy(*obj, obj->Parent());
  copy->SetLocalScale({1, 1});
  copy->SetLocalPosition({x, y});
  return copy;
}
