#include "app/page_state.h"

#include <string>

#include "engine/loop/engine.h"

#include "app/replay.h"
#include "frame/common.h"
#include "frame/main_behaviour.h"
#include "frame/object_manager.h"
#include "game/char_manager.h"
#include "screens/form_base.h"
#include "screens/gui_manager.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#else
bool Page_Holds(const eng::Engine&) {
  return false;
}
double Page_Frame_Seconds(double measured) {
  return measured;
}
void Page_Frame_Ran(const eng::Engine&, double) {}
#endif

namespace {
// Not owned. Null until an engine is exposed, and again when null is passed in.
const eng::Engine* g_exposed = nullptr;
}

nlohmann::json Page_State(const eng::Engine& engine) {
  nlohmann::json s = Final_State(engine);
  // Both lists are set before the early return, so a reader finds them, empty, even when there is
  // no object manager yet.
  s["screens"] = nlohmann::json::array();
  s["panels"] = nlohmann::json::array();
  ztObjectManager* om = ztMain::Get_ObjMgr();
  if (!om) return s;
  s["uid"] = om->Get_CharManager()->Get_UID();
  if (ztGUIManager* gui = om->Get_GUIManager())
    for (ztIFormBase* form : gui->Get_FormList())
      if (form && form->Get_Active()) {
        s["screens"].push_back(form->Get_FormID());
        s["panels"].push_back(ztIFormBase::Widget_Name("IT_", form->Get_FormID()));
      }
  return s;
}

void Expose_Page_State(const eng::Engine* engine) {
  g_exposed = engine;
}

#ifdef __EMSCRIPTEN__
namespace {

// JavaScript inside, which clang-format would mangle.
// clang-format off
EM_JS(double, tt_hold_at, (), {
  var t = typeof window !== "undefined" && window["tumbleton"];
  return t && typeof t.holdAtFrame === "number" ? t.holdAtFrame : -1;
});
EM_JS(int, tt_fixed_step, (), { return Module["ttFixedStep"] ? 1 : 0; });
EM_JS(void, tt_title_drawn, (), {
  if (typeof window !== "undefined" && window["tumbleton"])
    window["tumbleton"]["firstTitleMs"] = performance.now();
});
EM_JS(void, tt_frame_ran, (double ms), {
  var t = typeof window !== "undefined" && window["tumbleton"];
  if (!t) return;
  var f = t.frameMs || (t.frameMs = []);
  f.push(ms);
  if (f.length > 600) f.shift();
});

// clang-format on

}  // namespace

// The page's value is read on each call, so it can move the stop on while the game runs. -1 stands
// for no stop; with 3 set, frames 1 to 3 run and the fourth is held.
bool Page_Holds(const eng::Engine& engine) {
  double at = tt_hold_at();
  return at >= 0 && static_cast<double>(engine.FrameCount()) >= at;
}

double Page_Frame_Seconds(double measured) {
  // Asked once, at the first call, so the step cannot change kind in the middle of a run.
  static const bool fixed = tt_fixed_step() != 0;
  return fixed ? 1.0 / 60.0 : measured;
}

void Page_Frame_Ran(const eng::Engine& engine, double ms) {
  static bool title_seen = false;
  if (!title_seen) {
    ztObjectManager* om = ztMain::Get_ObjMgr();
    ztGUIManager* gui = om ? om->Get_GUIManager() : nullptr;
    ztIFormBase* title = gui ? gui->Get_Form(Common::ZT_FORM_MENU) : nullptr;
    // The form being active is not enough: at least one frame must have run. After the first hit
    // the flag ends these lookups.
    if (title && title->Get_Active() && engine.FrameCount() > 0) {
      title_seen = true;
      tt_title_drawn();
    }
  }
  tt_frame_ran(ms);
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* tt_state() {
  // Static, so the returned pointer stays valid until the next call replaces the text.
  static std::string text;
  text = g_exposed ? Page_State(*g_exposed).dump() : "{}";
  return text.c_str();
}
#endif
