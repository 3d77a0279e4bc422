/*
 * Edits the shared ztOptions::Current() and carries each change to the store, the sound, the
 * window and the input mapping. Most buttons alter one field and then go through _Changed, which
 * saves, applies and redraws. The two key buttons only open a capture, which Update finishes on a
 * later frame with the next key pressed. Update also steps the resume countdown, whose end sets
 * the time scale back to 1.
 */
#include "screens/form_settings.h"

#include <algorithm>
#include <cmath>

#include "assets/sound_manager.h"
#include "data/options.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "engine/core/trace.h"
#include "engine/input/input.h"
#include "engine/loop/engine.h"
#include "engine/render/renderer.h"
#include "engine/store/store.h"
#include "engine/ui/widget.h"
#include "frame/common.h"
#include "frame/events.h"
#include "frame/main_behaviour.h"
#include "frame/object_manager.h"
#include "screens/gui_manager.h"

namespace {

constexpr int kClose = Common::ZT_FORM_SETTINGS + 1;
constexpr int kMusicValue = 10702, kMusicDown = 10703, kMusicUp = 10704, kMusicMute = 10705;
constexpr int kSoundValue = 10706, kSoundDown = 10707, kSoundUp = 10708, kSoundMute = 10709;
constexpr int kFullscreen = 10710, kCountdown = 10711, kMotion = 10712;
constexpr int kJumpKey = 10713, kPauseKey = 10714;
// These buttons sit on the title and the pause card. The manager offers a click to one form after
// another until one handles it, so this form can open itself from there.
constexpr int kTitleOpen = 7, kPauseOpen = 1201;
constexpr int kCountPanel = 10790;

eng::Engine* Engine() {
  eng::Scene* s = ztGameScene();
  return s ? s->GetEngine() : nullptr;
}

// Keys that the screens answer already cannot be bound.
bool Bindable(const std::string& k) {
  static const char* taken[] = {"return",      "tab",       "escape",    "up",
                                "down",        "left",      "right",     "backspace",
                                "f11",         "left alt",  "right alt", "left shift",
                                "right shift", "left ctrl", "right ctrl"};
  // Searching with rfind from position 0 tests the prefix only: a name that starts with "gamepad"
  // is refused, one that merely contains the word is not.
  if (k.empty() || k.rfind("gamepad", 0) == 0) return false;
  return std::none_of(std::begin(taken), std::end(taken), [&](const char* t) { return k == t; });
}

std::string Key_Text(const std::string& k) {
  std::string out = k;
  // The parameter is unsigned char because toupper is undefined for negative values, which a plain
  // char may hold. "space" becomes "SPACE".
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return out;
}

eng::Object* Panel_Of(int iFormID) {
  ztObjectManager* om = ztMain::Get_ObjMgr();
  return om ? om->Find(ztIFormBase::Widget_Name("IT_", iFormID)) : nullptr;
}

}  // namespace

ztFormSettings::ztFormSettings() : ztIFormBase(Common::ZT_FORM_SETTINGS) {}

// Sound comes first because it needs no engine; without one the function stops there and leaves
// window and key mapping as they are.
void ztFormSettings::Apply(const ztOptions& o) {
  eng::Trace::Event("options", {{"music", o.MusicVolume},
                                {"effects", o.EffectsVolume},
                                {"music_mute", o.MusicMute},
                                {"effects_mute", o.EffectsMute},
                                {"fullscreen", o.Fullscreen},
                                {"countdown", o.Countdown},
                                {"reduced_motion", o.ReducedMotion},
                                {"jump_key", o.JumpKey},
                                {"pause_key", o.PauseKey}});
  ztObjectManager* om = ztMain::Get_ObjMgr();
  if (om && om->Get_SoundManager()) om->Get_SoundManager()->Apply_Options();
  eng::Engine* e = Engine();
  if (!e) return;
  if (auto* r = e->Service<eng::Renderer>(); r && r->IsWindow()) {
    r->SetFullscreen(o.Fullscreen);
    // Traces what the renderer reports after the switch, which may differ from the option that was
    // asked for.
    eng::Trace::Event("window", {{"fullscreen", r->IsFullscreen()}});
  }
  // Up and gamepad A are listed beside the chosen key each time, so rebinding the jump leaves both
  // of them working.
  eng::Input::Of(*e).MapButton("Jump", {o.JumpKey, eng::keys::kUp, eng::keys::kGamepadA});
}

void ztFormSettings::On_Visible() {
  // A capture left over from an earlier showing is dropped before the redraw, so both key fields
  // start with their key names instead of "...".
  _iCapture = 0;
  _Refresh();
}

void ztFormSettings::_Refresh() {
  const ztOptions& o = ztOptions::Current();
  Set_Field(kMusicValue, std::to_string(o.MusicVolume));
  Set_Field(kSoundValue, std::to_string(o.EffectsVolume));
  // One pass serves both mute buttons; a button without an "Icon" child or a sprite widget is
  // skipped.
  for (auto [id, mute] : {std::pair{kMusicMute, o.MusicMute}, std::pair{kSoundMute, o.EffectsMute}})
    if (eng::Button* b = Key_Button(id))
      if (eng::Object* icon = b->GetObject()->Child("Icon"))
        if (auto* sw = icon->Get<eng::SpriteWidget>())
          sw->Sprite = mute ? "icon_sound_off" : "icon_sound_on";
  Set_Field(kFullscreen, o.Fullscreen ? "ON" : "OFF");
  Set_Field(kCountdown, o.Countdown ? "ON" : "OFF");
  Set_Field(kMotion, o.ReducedMotion ? "ON" : "OFF");
  Set_Field(kJumpKey, _iCapture == kJumpKey ? "..." : Key_Text(o.JumpKey));
  Set_Field(kPauseKey, _iCapture == kPauseKey ? "..." : Key_Text(o.PauseKey));
}

// Callers write the new value into ztOptions::Current() first; this then stores, applies and
// redraws that same object.
void ztFormSettings::_Changed() {
  const ztOptions& o = ztOptions::Current();
  o.Save(eng::Store::Default());
  Apply(o);
  _Refresh();
}

bool ztFormSettings::On_ButtonClick(eng::Button*, int iFID, bool& bSound) {
  ztOptions& o = ztOptions::Current();
  // Volume moves in steps of 1 and stops at the ends: down from 0 stays 0, up from kMaxVolume
  // stays there.
  auto step = [](int& v, int d) { v = std::clamp(v + d, 0, ztOptions::kMaxVolume); };
  switch (iFID) {
    case kTitleOpen:
    case kPauseOpen:
      Play(true, false, false);
      return true;
    case kClose:
      // While a key is awaited the close button does nothing, yet the click counts as handled so
      // that it goes to no further form.
      if (_iCapture) return true;
      Play(false, false, false);
      return true;
    case kMusicDown:
      step(o.MusicVolume, -1);
      break;
    case kMusicUp:
      step(o.MusicVolume, +1);
      break;
    case kMusicMute:
      o.MusicMute = !o.MusicMute;
      break;
    case kSoundDown:
      step(o.EffectsVolume, -1);
      break;
    case kSoundUp:
      step(o.EffectsVolume, +1);
      break;
    case kSoundMute:
      o.EffectsMute = !o.EffectsMute;
      break;
    case kFullscreen:
      o.Fullscreen = !o.Fullscreen;
      break;
    case kCountdown:
      o.Countdown = !o.Countdown;
      break;
    case kMotion:
      o.ReducedMotion = !o.ReducedMotion;
      break;
    case kJumpKey:
    case kPauseKey:
      // The key that pressed this button is not the one asked for.
      if (_iCapture == 0) {
        _iCapture = iFID;
        // The frame is remembered so that _Key_Capture can skip the key press that may have caused
        // this very click.
        if (eng::Engine* e = Engine()) _iCaptureFrame = e->FrameCount();
        _Refresh();
      }
      // If the jump key is awaited and the pause key button is clicked, the first capture stays
      // and bSound becomes true, the value the manager also uses for a click without sound.
      bSound = _iCapture != iFID;
      return true;
    default:
      return false;
  }
  // Reached only by the cases that changed an option; opening, closing and key capture have
  // returned above.
  _Changed();
  return true;
}

void ztFormSettings::Update() {
  eng::Engine* e = Engine();
  if (!e) return;
  eng::Input& in = eng::Input::Of(*e);
  // Unscaled time is needed here because pausing sets the time scale to 0, and scaled time would
  // leave the countdown standing still. The form's own visibility is not asked, so the count runs
  // while settings are hidden.
  if (_fCount > 0) _Countdown_Step(static_cast<float>(e->UnscaledDeltaTime()));
  bool alt = in.GetKey("left alt") || in.GetKey("right alt");
  if (in.GetKeyDown("f11") || (alt && in.GetKeyDown("return"))) {
    ztOptions::Current().Fullscreen = !ztOptions::Current().Fullscreen;
    _Changed();
  }
  if (_iCapture) _Key_Capture();
}

// Takes the first key pressed after the frame in which the capture began. That key ends the
// capture either way: a bindable one is stored and applied, while Escape or a taken key leaves the
// old binding.
void ztFormSettings::_Key_Capture() {
  eng::Engine* e = Engine();
  // Hiding the form gives up the capture; otherwise a key pressed later during play would be taken
  // as the new binding.
  if (!e || !Get_Active()) {
    _iCapture = 0;
    return;
  }
  if (e->FrameCount() == _iCaptureFrame) return;
  for (const eng::InputEvent& ev : eng::Input::Of(*e).FrameEvents()) {
    if (ev.type != eng::InputEvent::Type::KeyDown) continue;
    int which = _iCapture;
    // Cleared before the redraw in either branch, since _Refresh shows "..." for as long as
    // _iCapture names the field.
    _iCapture = 0;
    if (ev.name != eng::keys::kEscape && Bindable(ev.name)) {
      (which == kJumpKey ? ztOptions::Current().JumpKey : ztOptions::Current().PauseKey) = ev.name;
      _Changed();
    } else {
      _Refresh();
    }
    return;
  }
}

void ztFormSettings::Start_Countdown() {
  ztObjectManager* om = ztMain::Get_ObjMgr();
  if (ztIFormBase* push = om ? om->Get_GUIManager()->Get_Form(Common::ZT_FORM_PUSH) : nullptr)
    push->Play(false, false, false);
  _fCount = 3;
  if (eng::Object* p = Panel_Of(kCountPanel)) p->SetActive(true);
  // A step of 0 seconds writes the "3" at once instead of leaving the old label until the next
  // Update.
  _Countdown_Step(0);
}

void ztFormSettings::_Countdown_Step(float dt) {
  _fCount -= dt;
  eng::Object* p = Panel_Of(kCountPanel);
  if (_fCount > 0) {
    // Rounding up shows each number for a full second: 3.0 and 2.4 give 3, 2.0 gives 2 and 0.3
    // gives 1, so 0 is not shown.
    int n = static_cast<int>(std::ceil(_fCount));
    if (p)
      if (eng::Object* l = p->FindDeep(Widget_Name("LA_", kCountPanel)))
        if (auto* label = l->Get<eng::Label>()) label->SetText(std::to_string(n));
    return;
  }
  // Set to exactly 0 so that an overshoot such as -0.01 does not remain; Counting() turns false
  // and Update stops calling this step. Play resumes even if the panel was not found.
  _fCount = 0;
  if (p) p->SetActive(false);
  if (eng::Engine* e = Engine()) e->SetTimeScale(1);
  eng::Trace::Event("countdown_end");
}
