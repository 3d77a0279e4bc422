/*
 * Builds the ranking rows once from two hidden templates, then fills them at each showing. Local
 * results appear immediately, while the world ranking is fetched by a task and applied when the
 * answer arrives. Podiums and rows are reused from one ranking to the next, so places a new list
 * does not reach must be hidden again.
 */
#include "screens/form_rank.h"

#include <algorithm>

#include "data/char_data.h"
#include "data/record_manager.h"
#include "engine/core/object.h"
#include "engine/loop/engine.h"
#include "engine/net/http.h"
#include "engine/ui/widget.h"
#include "frame/common.h"
#include "frame/events.h"
#include "frame/main_behaviour.h"
#include "frame/object_manager.h"
#include "game/char_manager.h"
#include "screens/gui_manager.h"
#include "social/cache_manager.h"
#include "social/fb_manager.h"

namespace {

// Stage indexes count from zero, so (0, 2) reads "1 - 3".
std::string Stage_Text(int iStageM, int iStageS) {
  return std::to_string(iStageM + 1) + " - " + std::to_string(iStageS + 1);
}

void Report(const std::string& str) {
  if (ztObjectManager* om = ztMain::Get_ObjMgr()) om->Error_Log(str);
}

}  // namespace

ztFormRank::ztFormRank() : ztIFormBase(Common::ZT_FORM_RANK) {
  // A scene without this screen's panel has no ranking to build.
  if (!Get_FormObject()) return;
  if (eng::Widget* w = _Find_Widget("WI_01520P")) {
    _WI1520P = w->GetObject();
    // The template is kept inactive and serves only as the source for copies.
    _WI1520P->SetActive(false);
  }
  if (eng::Widget* w = _Find_Widget("WI_01541P")) {
    _WI1541P = w->GetObject();
    _WI1541P->SetActive(false);
  }
  _Image = ztCacheManager::Get_NoImage();
  if (!_Image) Report("Find no_image error");
  _Duplicate();
}

void ztFormRank::_Duplicate() {
  _List.clear();
  _Record.clear();
  // Both templates are needed: if either is missing, no rows of either kind are built and both
  // lists stay empty.
  if (!_WI1520P || !_WI1541P) {
    Report("Duplicate WI_01520P == null");
    return;
  }
  _WI1520P->SetActive(false);
  for (int p = 4; p <= Common::ZT_MAX_RANK; p++) {
    // Rows go down in steps of 100 from the first: place 4 sits at -90, place 5 at -190. Places 1
    // to 3 have podiums, so the rows start at 4.
    eng::Object* row = Duplicate(_WI1520P, 0, -90.0f - 100.0f * static_cast<float>(p - 4));
    if (!row) continue;
    // The texture is looked up inside the copy and stored with it, so filling the ranking later
    // needs no search for it.
    _List.emplace_back(Find_Texture(1520, row), row);
    Set_Field(1522, p, row);
  }
  _WI1541P->SetActive(false);
  for (int i = 0; i < Common::ZT_MAX_RECORD; i++) {
    // Local results are spaced 40 apart: the first three lie at 185, 145 and 105.
    eng::Object* row = Duplicate(_WI1541P, 0, 185.0f - 40.0f * static_cast<float>(i));
    if (!row) continue;
    _Record.push_back(row);
    Set_Field(1541, i + 1, row);
  }
}

void ztFormRank::On_Visible() {
  ztObjectManager* om = ztMain::Get_ObjMgr();
  ztCharData* data = om ? om->Get_CharManager()->Get_PData() : nullptr;
  if (data) {
    Set_Field(1501, data->Get_MaxScore());
    Set_Field(1502, Stage_Text(data->Get_MaxStageM(), data->Get_MaxStageS()));
  }
  _Refresh_Record();
  ztMain* entry = ztMain::Get_Instance();
  eng::Engine* engine = eng::Engine::Current();
  // The task is started on the entry object rather than on this form, and the method returns
  // without waiting for the download.
  if (entry && engine) engine->StartTask(_Load_Rank(), entry);
}

void ztFormRank::_Refresh_Record() {
  ztObjectManager* om = ztMain::Get_ObjMgr();
  if (!om || !om->Get_RecordManager()) return;
  std::vector<ztRecord*> list = om->Get_RecordManager()->Get_RecordList();
  if (eng::Object* none = _Find_Transform("NoRecords")) none->SetActive(list.empty());
  // Stops at the shorter of the two lists, so extra results without a row are ignored.
  for (size_t i = 0; i < list.size() && i < _Record.size(); i++) {
    eng::Object* row = _Record[i];
    row->SetActive(true);
    Set_Field(1542, list[i]->iScore, row);
    Set_Field(1543, Stage_Text(list[i]->iStageM, list[i]->iStageS), row);
  }
}

// Suspends until the server has answered. On an error it ends before touching the screen, so the
// ranking shown before stays up.
eng::Task ztFormRank::_Load_Rank() {
  auto request = co_await eng::HttpGet(Common::ZT_RANK_FILE());
  ztTraceHttp(*request);
  if (request->HasError()) co_return;
  vqJsonObject doc(request->Text(), -2, false);
  _Refresh_Rank(doc);
}

// An entry without a social id gets the placeholder, which also replaces a picture left in a
// reused row by an earlier player. The form's own _Image is used only when there is no object
// manager to ask.
void ztFormRank::_Set_Picture(const vqJsonObject& e, eng::TextureWidget* tex) {
  if (!tex) return;
  ztObjectManager* om = ztMain::Get_ObjMgr();
  std::string fb = e.Get_String("fb", std::string()).value_or("");
  if (fb.empty() || !om) {
    if (om)
      om->Get_FBManager()->Set_NoImage(tex);
    else
      tex->SetTexture(_Image);
    return;
  }
  om->Get_FBManager()->Add_IconList(fb, tex);
}

void ztFormRank::_Refresh_Rank(const vqJsonObject& doc) {
  // Anything but a list of entries leaves the ranking as it was.
  if (!doc.IsArray()) return;
  int count = doc.Count();
  int shown = 0;
  for (int k = 0; k < count && k < Common::ZT_MAX_RANK; k++) {
    vqJsonPtr e = doc[k];
    // An unreadable entry is skipped, but later entries keep their places because the place comes
    // from k.
    if (!e) continue;
    // Missing fields fall back to 0, so an entry without stage fields is shown at "1 - 1".
    int score = e->Get_Integer("score", 0);
    std::string stage = Stage_Text(e->Get_Integer("stage_m", 0), e->Get_Integer("stage_s", 0));
    // The server played this run again and it ended the same; a server without the mark
    // sends no field.
    bool verified = e->Get_Integer("verified", 0) == 1;
    if (k < 3) {
      // The podium ids run in parallel: the second entry (k = 1) uses widget 1512, stage label
      // 1516 and seal 1532, the seal being searched for inside its podium.
      int w = 1511 + k;
      Set_Active("widget", w, true);
      Set_Field(w, score);
      Set_Field(1515 + k, stage);
      _Set_Picture(*e, Find_Texture(w));
      if (eng::Widget* podium = Find_Widget(w))
        Set_Active("sprite", 1531 + k, verified, podium->GetObject());
    } else {
      // The fourth entry (k = 3) goes to row 0, which was built for place 4.
      size_t r = static_cast<size_t>(k - 3);
      if (r >= _List.size()) continue;
      eng::Object* row = _List[r].Object;
      row->SetActive(true);
      Set_Field(1520, score, row);
      Set_Field(1521, stage, row);
      Set_Active("sprite", 1525, verified, row);
      _Set_Picture(*e, _List[r].Texture);
    }
    shown = k + 1;
  }
  // A shorter ranking than the last one: the places it does not reach go away, rather
  // than showing players who are no longer there.
  for (int k = shown; k < 3; k++) Set_Active("widget", 1511 + k, false);
  // With five entries shown is 5, so rows from index 2 on are hidden. With fewer than three, the
  // max stops the negative difference from turning into a huge unsigned index, and all rows are
  // hidden.
  for (size_t r = static_cast<size_t>(std::max(shown - 3, 0)); r < _List.size(); r++)
    _List[r].Object->SetActive(false);
}

bool ztFormRank::On_ButtonClick(eng::Button*, int iFID, bool&) {
  if (iFID != 1500) return false;
  Play(false, false, false);
  if (ztObjectManager* om = ztMain::Get_ObjMgr())
    om->Get_GUIManager()->Display(Common::ZT_FORM_MENU, true, true);
  return true;
}
