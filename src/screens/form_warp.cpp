/*
 * Lets the player pick a section of one main stage and sends the choice on. Set_StageM names the
 * stage before the form is shown, On_Visible then sets up the slots and lock marks, and a slot
 * click only records the choice. Enter passes that choice to the section unlock screen, or loads
 * the map directly for the very first section.
 */
#include "screens/form_warp.h"

#include "data/char_data.h"
#include "data/setting.h"
#include "frame/common.h"
#include "frame/main_behaviour.h"
#include "frame/object_manager.h"
#include "game/char_manager.h"
#include "screens/form_section.h"
#include "screens/gui_manager.h"

namespace {
constexpr int kSlots = Common::ZT_MAXSECTION;
}

ztFormWarp::ztFormWarp() : ztIFormBase(Common::ZT_FORM_WARP) {}

void ztFormWarp::Set_StageM(int iStageM) {
  // The stage starts at -1, so the first call with a real stage counts as a change.
  if (iStageM == _iStageM) return;
  _iStageM = iStageM;
  _iSelect = -1;
  _Clear_Select();
}

void ztFormWarp::On_Visible() {
  ztObjectManager* om = ztMain::Get_ObjMgr();
  if (!om) return;
  ztStageData* stage = om->Get_Setting()->Get_StageData(_iStageM);
  // With 4 sections last is 3, so slots 0 to 3 are switched on and the rest off; without stage
  // data it is -1 and they are all off.
  int last = stage ? stage->NumStageS - 1 : -1;
  for (int i = 0; i < kSlots; i++) {
    Set_Button(10203 + i, i <= last);
    Set_Field(10203 + i, std::to_string(_iStageM + 1) + " - " + std::to_string(i + 1));
  }
  _Check_Lock();
}

void ztFormWarp::_Check_Lock() {
  ztObjectManager* om = ztMain::Get_ObjMgr();
  ztCharData* data = om ? om->Get_CharManager()->Get_PData() : nullptr;
  if (!data) return;
  int max_m = data->Get_MaxStageM();
  // A main stage not reached yet has no section open, whatever the furthest section is.
  int limit = max_m > _iStageM ? kSlots : max_m < _iStageM ? -1 : data->Get_MaxStageS();
  // Suppose the furthest point is main stage 2, section 3. Stage 1 then shows no locks, stage 2
  // locks the slots from 4 up, and stage 3 locks them all.
  for (int i = 0; i < kSlots; i++) Set_Active("sprite", 10203 + i, i > limit);
}

bool ztFormWarp::On_ButtonClick(eng::Button*, int iFID, bool&) {
  if (iFID >= 10203 && iFID < 10203 + kSlots) {
    _On_Button(iFID - 10203);
    return true;
  }
  if (iFID == 10202) {
    _On_Enter();
    return true;
  }
  if (iFID == 10201) {
    Play(false, false, false);
    return true;
  }
  return false;
}

void ztFormWarp::_On_Button(int index) {
  // The lock is a mark only: a locked section can be chosen too, and the section unlock screen
  // then asks for payment.
  _iSelect = index;
  for (int i = 0; i < kSlots; i++) Set_Active("widget", 10203 + i, i == index);
}

void ztFormWarp::_Clear_Select() {
  for (int i = 0; i < kSlots; i++) Set_Active("widget", 10203 + i, false);
}

void ztFormWarp::_On_Enter() {
  // With nothing chosen the form stays open.
  if (_iSelect == -1) return;
  Play(false, false, false);
  ztObjectManager* om = ztMain::Get_ObjMgr();
  if (!om) return;
  ztGUIManager* gui = om->Get_GUIManager();
  if (auto* section = dynamic_cast<ztFormSection*>(gui->Get_Form(Common::ZT_FORM_SECTION))) {
    // Both indices are handed over before Display, since the section screen reads them as it
    // becomes visible.
    section->iStageS = _iSelect;
    section->iStageM = _iStageM;
  }
  if (_iStageM != 0 || _iSelect != 0) {
    gui->Display(Common::ZT_FORM_SECTION, true, true);
    return;
  }
  // The very first section is always free.
  gui->Display(Common::ZT_FORM_MAP, false, false);
  om->Get_CharManager()->Load_Map(0, 0);
}
