// Base of every screen: a form bound to the panel "IT_{id:00000}" of the scene. Widgets
// are found by a kind prefix and a number ("LA_00002", "BU_10101") on every use, never
// kept; a missing widget costs one error report and the step that needed it is skipped.
// Showing and hiding go through the panel's active flag or through its tweens, and
// Get_Active tells whether the tweens left the panel on screen.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace eng {
class Object;
class Widget;
class Panel;
class Label;
class Button;
class Toggle;
class InputField;
class Grid;
class ProgressBar;
class TextureWidget;
class SpriteWidget;
class ScrollView;
class Animation;
class Texture;
class TweenPlayer;
}  // namespace eng

class ztIFormBase {
 public:
  // Binds the panel at once (ReLoad), so the scene must be loaded before.
  explicit ztIFormBase(int iFormID);
  virtual ~ztIFormBase() = default;
  ztIFormBase(const ztIFormBase&) = delete;
  ztIFormBase& operator=(const ztIFormBase&) = delete;

  // Hooks, with neutral defaults. Those answering bool answer true when the form took
  // the event, which stops the screen manager from offering it further.
  virtual void Update() {}
  virtual void Fixed_Update() {}
  virtual void Clear() {}
  virtual void Refresh() {}
  virtual void Set_Data(const std::string& StrJson) { (void)StrJson; }
  virtual void On_Invoke() {}
  virtual void On_ReLogin() {}
  // Just before the form is shown (widgets can be filled while still hidden) / hidden.
  virtual void On_Visible() {}
  virtual void On_Invisible() {}
  virtual void On_Action(int iTypeID, int dwDa1, const std::string& str) {
    (void)iTypeID, (void)dwDa1, (void)str;
  }
  // The Escape key: presses Back_Button while this form is on screen.
  virtual bool On_Escape();
  // Keys: the button that Enter or Space presses on this card while no focus shows, and
  // the one that Escape presses (0: none). By form id, for every screen alike.
  virtual int Default_Button() const;
  virtual int Back_Button() const;
  // The live, enabled button of that id under this form's panel, quietly (null: none).
  eng::Button* Key_Button(int iFID) const;
  virtual bool On_TweenPlay(int iFID, eng::TweenPlayer* PlayTween) {
    (void)iFID, (void)PlayTween;
    return false;
  }
  virtual bool On_ButtonHold(eng::Button* Button, int iFID) {
    (void)Button, (void)iFID;
    return false;
  }
  // A click on the button with widget id iFID, whether or not this form is visible.
  // Setting bSound keeps the default click sound from playing.
  virtual bool On_ButtonClick(eng::Button* Button, int iFID, bool& bSound) {
    (void)Button, (void)iFID, (void)bSound;
    return false;
  }
  virtual void On_MouseUp(float fx, float fy) { (void)fx, (void)fy; }
  virtual bool On_MouseMove(float fx, float fy) {
    (void)fx, (void)fy;
    return false;
  }
  virtual bool On_MouseDown(float fx, float fy) {
    (void)fx, (void)fy;
    return false;
  }
  virtual bool On_RecvMsg(uint16_t usType, int dwDa1, uint16_t usData, const std::string& StrJson) {
    (void)usType, (void)dwDa1, (void)usData, (void)StrJson;
    return false;
  }
  // Finds the panel "IT_{id}" among all loaded objects (inactive ones too); none stays none.
  virtual void ReLoad();
  // Deactivates and destroys the panel with its subtree; the form keeps no panel.
  virtual void Delete();
  // Visible: panel present and active by its own flag, x scale not 0, local x inside
  // (-500, 500), and no alpha tween on it standing at 0.
  virtual bool Get_Active();

  int Get_FormID() const { return _iFormID; }
  eng::Panel* Get_FormPanel() const { return _UIForm; }
  // The panel's scene object (null without a panel).
  eng::Object* Get_FormObject() const;

  // "{prefix}{id:00000}": at least five digits, more when the number has them.
  static std::string Widget_Name(std::string_view prefix, int iFID);
  // The direct child of p with exactly that name; null when p is null.
  static eng::Object* Find_Object(eng::Object* p, std::string_view Name);

  // Name-based lookups: the direct child of p (a "/" path walks down), or without p the
  // panel's direct child, then its subtree, then every loaded object (reported).
  eng::Label* _Find_Label(const std::string& Name, eng::Object* p = nullptr);
  eng::Button* _Find_Button(const std::string& Name, eng::Object* p = nullptr);
  eng::Toggle* _Find_Toggle(const std::string& Name, eng::Object* p = nullptr);
  eng::InputField* _Find_Edit(const std::string& Name);
  eng::Grid* _Find_Grid(const std::string& Name);
  eng::ProgressBar* _Find_Slider(const std::string& Name, eng::Object* p = nullptr);
  eng::TextureWidget* _Find_Texture(const std::string& Name, eng::Object* p = nullptr);
  eng::SpriteWidget* _Find_Sprite(const std::string& Name, eng::Object* p = nullptr);
  eng::Widget* _Find_Widget(const std::string& Name, eng::Object* p = nullptr);
  eng::Object* _Find_Transform(const std::string& Name, eng::Object* p = nullptr);
  eng::Panel* _Find_Panel(const std::string& Name, eng::Object* p = nullptr);
  eng::ScrollView* _Find_ScrollView(const std::string& Name, eng::Object* p = nullptr);
  eng::Animation* _Find_Animation(const std::string& Name, eng::Object* p = nullptr);

  // Identifier-based lookups: the object name from the kind's prefix and iFID.
  eng::Label* Find_Label(int iFID, eng::Object* Parent = nullptr);
  eng::Button* Find_Button(int iFID, eng::Object* Parent = nullptr);
  eng::Toggle* Find_Toggle(int iFID, eng::Object* Parent = nullptr);
  eng::InputField* Find_Edit(int iFID);
  eng::Grid* Find_Grid(int iFID);
  eng::ProgressBar* Find_Slider(int iFID, eng::Object* Parent = nullptr);
  eng::TextureWidget* Find_Texture(int iFID, eng::Object* Parent = nullptr);
  eng::SpriteWidget* Find_Sprite(int iFID, eng::Object* Parent = nullptr);
  eng::Widget* Find_Widget(int iFID, eng::Object* Parent = nullptr);
  eng::Object* Find_Transform(int iFID, eng::Object* Parent = nullptr);
  eng::Panel* Find_Panel(int iFID, eng::Object* Parent = nullptr);
  eng::ScrollView* Find_ScrollView(int iFID, eng::Object* Parent = nullptr);
  eng::Animation* Find_Animation(int iFID, eng::Object* Parent = nullptr);

  // Setters: each looks its widget up and does nothing more when it is missing.
  void Set_Label(int iFID, bool bEnable);   // label object active or not
  void Set_Button(int iFID, bool bEnable);  // button object active or not
  void Set_Slider(int iFID, float fValue, eng::Object* Parent = nullptr);
  void Set_Texture(int iFID, std::shared_ptr<eng::Texture> Tex, eng::Object* Parent = nullptr);
  void Set_Sprite(int iFID, const std::string& SpName, eng::Object* Parent = nullptr);
  // Type words, exact: edit, grid, label, panel, button, sprite, widget, transform,
  // toggle, texture, slider, scroll. Any other word does nothing.
  void Set_Active(std::string_view Type, int iFID, bool bActive, eng::Object* Parent = nullptr);
  // Only "button": enabled (clickable) or greyed; it stays visible either way.
  void Set_Enable(std::string_view Type, int iFID, bool bEnable, eng::Object* Parent = nullptr);
  // Label text; the integer form also sets the label's iValue; the float form writes up
  // to seven significant digits. Answer the label or null.
  eng::Label* Set_Field(int iFID, const std::string& str, eng::Object* Parent = nullptr);
  eng::Label* Set_Field(int iFID, int iValue, eng::Object* Parent = nullptr);
  eng::Label* Set_Field(int iFID, float fValue, eng::Object* Parent = nullptr);

  // Shows (bForward) or hides this form: the hook first, then the panel at once or
  // through its tweens (bChild: the children's tweens too). A backward tween play
  // leaves the panel active; the tweens take it off screen.
  void Play(bool bForward, bool bChild, bool bTween);
  // The same for the form with that id (the one-shot tween player sits on our panel).
  void Play(bool bForward, int iFormID, bool bChild, bool bTween);
  // The given form, always through its tweens.
  void Play(bool bForward, ztIFormBase* Form, bool bChild);
  // Plays forward the live tween players under the panel's direct child stName.
  void Play_Tween(const std::string& stName);
  // Copies obj with its subtree beside it, at scale 1 and local position (x, y).
  eng::Object* Duplicate(eng::Object* obj, float x, float y);

 protected:
  // Reports through the object manager's error log (the engine log without one).
  static void _Error(const std::string& str);
  // A one-shot tween player on `host` that plays `target` (enabling it first) and goes
  // away at once; the tweens it started run on by themselves.
  static void _Play_Once(eng::Object* host, eng::Object* target, bool bForward, bool bChild,
                         bool bReset = false);

 private:
  template <class T>
  T* _Find(const std::string& Name, eng::Object* p, const char* stReport);

  int _iFormID;
  eng::Panel* _UIForm = nullptr;
};
