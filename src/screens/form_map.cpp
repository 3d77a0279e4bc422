/*
 * Draws the player's progress and the friends' pictures on a map whose widgets are found by
 * computed ids. Each showing first makes sure the animation tables match the settings, then sets
 * the locks, plays the path clips up to the furthest point, and places friends if that has not
 * happened yet. The tables must be filled before the path step, which plays clips through them. A
 * friend action places the pictures again, and a stage button hands its index to the warp screen.
 */
#include "screens/form_map.h"

#include <algorithm>

#include "data/char_data.h"
#include "data/setting.h"
#include "engine/anim/animation.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/ui/widget.h"
#include "engine/util/text.h"
#include "frame/main_behaviour.h"
#include "frame/object_manager.h"
#include "game/char_manager.h"
#include "screens/form_warp.h"
#include "screens/gui_manager.h"
#include "social/fb_manager.h"
#include "social/friend_manager.h"

namespace {

// Picture ids advance by ten per main stage, so ten pictures fill a row's range exactly; an
// eleventh would take the first id of the next row.
constexpr int kPictures = 10;  // friend pictures per main stage
constexpr int kSlots = Common::ZT_MAXSECTION;

ztCharData* Progress(ztObjectManager* om) {
  return om ? om->Get_CharManager()->Get_PData() : nullptr;
}

void Play_Clip(eng::Animation* a, const char* clip) {
  if (a) a->Play(clip);
}

// The friends as (main stage, social id), in list order.
std::vector<std::pair<int, std::string>> Friends(ztObjectManager* om) {
  std::vector<std::pair<int, std::string>> out;
  if (!om) return out;
  for (const ztFriend& f : om->Get_FriendManager()->Get_FriendList())
    out.emplace_back(f.iStageM, f.stFB);
  return out;
}

}  // namespace

ztFormMap::ztFormMap() : ztIFormBase(Common::ZT_FORM_MAP) {}

int ztFormMap::_Stages() const {
  ztObjectManager* om = ztMain::Get_ObjMgr();
  if (!om) return 0;
  // The clamp keeps the result usable as a bound for the fixed-size tables, whatever the settings
  // hold.
  return std::clamp(om->Get_Setting()->NumStage, 0, Common::ZT_MAXSTAGE);
}

std::vector<int> ztFormMap::_Shape() const {
  std::vector<int> shape;
  ztObjectManager* om = ztMain::Get_ObjMgr();
  if (!om) return shape;
  const ztSetting& s = *om->Get_Setting();
  for (int m = 0; m < _Stages(); m++) {
    // The stage count and the stage list are separate settings, so the list may be missing or
    // shorter than the count; such stages get -1.
    bool has = s.StageData && m < static_cast<int>(s.StageData->size());
    shape.push_back(has ? (*s.StageData)[static_cast<size_t>(m)].NumStageS : -1);
  }
  return shape;
}

void ztFormMap::On_Visible() {
  _Init();
  _Check_Lock();
  _Refresh_Path();
  _Refresh_Friend(false);
}

void ztFormMap::_Init() {
  std::vector<int> shape = _Shape();
  // Unchanged counts keep the tables and skip the reset clips below. Changed counts rebuild
  // everything from empty tables, so no pointer from the old layout stays behind.
  if (_bInit && shape == _InitShape) return;
  _bInit = true;
  _InitShape = shape;
  for (auto& row : _Anim) row.fill(nullptr);
  for (auto& row : _Path) row.fill(nullptr);
  if (ztObjectManager* om = ztMain::Get_ObjMgr(); om && om->Get_Setting()->NumStage > _Stages())
    eng::LogWarning(
        eng::FormatText("Stage map shows {0} of {1} main stages",
                        {std::to_string(_Stages()), std::to_string(om->Get_Setting()->NumStage)}));
  for (int m = 0; m < static_cast<int>(shape.size()); m++) {
    if (shape[m] < 0) continue;  // no stage data: its icons and paths stay empty
    // One slot is held back because the loop below runs up to and including this value, which must
    // still be a valid index.
    int sections = std::clamp(shape[m], 0, kSlots - 1);
    if (sections != shape[m])
      eng::LogWarning(
          eng::FormatText("Stage map shows {0} of {1} sections of main stage {2}",
                          {std::to_string(sections), std::to_string(shape[m]), std::to_string(m)}));
    for (int j = 0; j <= sections; j++) {
      int id = 201 + 10 * m + j;
      // The last round has a path piece but no section icon. With m = 1 and three sections, ids
      // 211 to 213 fill both tables and 214 fills only the path table.
      if (j < sections) _Anim[m][j] = Find_Animation(id);
      if (eng::SpriteWidget* piece = Find_Sprite(id))
        _Path[m][j] = piece->GetObject()->Get<eng::Animation>();
    }
  }
  for (int m = 0; m < Common::ZT_MAXSTAGE; m++)
    for (int k = 0; k < kSlots; k++) {
      // Runs over whole tables, including slots never filled; Play_Clip skips the null ones.
      Play_Clip(_Path[m][k], "path_reset");
      Play_Clip(_Anim[m][k], "stage_reset");
    }
}

void ztFormMap::_Check_Lock() {
  ztObjectManager* om = ztMain::Get_ObjMgr();
  ztCharData* data = Progress(om);
  if (!data || om->Get_Setting()->NumStage < 2) return;
  int max_m = data->Get_MaxStageM();
  // Main stage 0 has no lock, so the loop starts at 1. For each later stage exactly one of two
  // widgets shows: with max_m = 1, stage 2 hides 223 and shows 224.
  for (int i = 1; i < _Stages(); i++) {
    Set_Active("widget", 203 + 10 * i, max_m >= i);
    Set_Active("widget", 204 + 10 * i, max_m < i);
  }
}

void ztFormMap::_Refresh_Path() {
  ztCharData* data = Progress(ztMain::Get_ObjMgr());
  if (!data) return;
  int max_m = data->Get_MaxStageM(), max_s = data->Get_MaxStageS();
  for (int i = 0; i < Common::ZT_MAXSTAGE; i++) {
    if (i > max_m) continue;  // kept in the reset state
    for (int k = 0; k < kSlots; k++) {
      // Rows below the furthest stage are opened in full, and the furthest row only up to max_s.
      // With progress at (1, 2), row 0 opens every filled slot and row 1 opens slots 0 to 2.
      if (i == max_m && k > max_s) break;
      if (i == max_m && k == max_s && data->Get_ShowPath() == 1) {
        Play_Clip(_Path[i][k], "path_ani");
        Play_Clip(_Anim[i][k], "stage_clear_ani");
        // Clearing the mark makes the animation play once; later showings take the still clips in
        // the other branch.
        data->Clear_ShowPath();
      } else {
        Play_Clip(_Path[i][k], "path_clear");
        Play_Clip(_Anim[i][k], "stage_open");
      }
    }
  }
}

void ztFormMap::_Refresh_Friend(bool bAgain) {
  // On_Visible passes false and so places pictures only the first time; the friend action passes
  // true to force it.
  if (_bFriend && !bAgain) return;
  auto friends = Friends(ztMain::Get_ObjMgr());
  // An empty list leaves the flag and any placed pictures alone, so a first placing is tried again
  // at the next showing.
  if (friends.empty()) return;
  Place_Friends(friends);
}

void ztFormMap::Place_Friends(const std::vector<std::pair<int, std::string>>& friends) {
  _bFriend = true;
  for (int m = 0; m < Common::ZT_MAXSTAGE; m++) {
    // _FrIndex still holds the counts of the last placing, so exactly those pictures are hidden
    // before the counts restart at zero.
    for (int n = 0; n < std::min(_FrIndex[m], kPictures); n++)
      Set_Active("texture", 201 + 10 * m + n, false);
    _FrIndex[m] = 0;
  }
  int last = _Stages() - 1;
  // With no stages there is no valid range, and the clamp below needs an upper bound of at least
  // 0.
  if (last < 0) return;
  for (const auto& [stage_m, fb] : friends) {
    // With four stages, a friend at 6 is placed in row 3 and one at -1 in row 0.
    int m = std::clamp(stage_m, 0, last);
    if (m != stage_m)
      eng::LogWarning(eng::FormatText("Friend {0} at main stage {1} is shown at {2}",
                                      {fb, std::to_string(stage_m), std::to_string(m)}));
    _Set_Icon(m, fb);
  }
}

void ztFormMap::_Set_Icon(int iStageM, const std::string& stFB) {
  int n = _FrIndex[static_cast<size_t>(iStageM)];
  // Friends beyond the tenth are dropped without a warning, so list order decides who is seen. The
  // id follows from the count: the fourth friend (n = 3) at stage 2 gets texture 224.
  if (n > kPictures - 1) return;
  int id = 201 + 10 * iStageM + n;
  Set_Active("texture", id, true);
  ztObjectManager* om = ztMain::Get_ObjMgr();
  if (eng::TextureWidget* tex = Find_Texture(id); tex && om)
    om->Get_FBManager()->Add_IconList(stFB, tex);
  _FrIndex[static_cast<size_t>(iStageM)]++;
}

bool ztFormMap::On_ButtonClick(eng::Button*, int iFID, bool&) {
  if (iFID == 200) {
    Play(false, false, false);
    if (ztObjectManager* om = ztMain::Get_ObjMgr())
      om->Get_GUIManager()->Display(Common::ZT_FORM_MENU, true, true);
    return true;
  }
  if (iFID == 202 || iFID == 212 || iFID == 222 || iFID == 232) {
    // Turns the button id back into a stage index: 222 gives (222 - 202) / 10 = 2.
    _On_Button((iFID - 202) / 10);
    return true;
  }
  return false;
}

// The stage is set on the warp form before it is displayed, so the form already knows its row when
// it appears. The map is not hidden here.
void ztFormMap::_On_Button(int iStageM) {
  ztObjectManager* om = ztMain::Get_ObjMgr();
  if (!om) return;
  ztGUIManager* gui = om->Get_GUIManager();
  if (auto* warp = dynamic_cast<ztFormWarp*>(gui->Get_Form(Common::ZT_FORM_WARP)))
    warp->Set_StageM(iStageM);
  gui->Display(Common::ZT_FORM_WARP, true, true);
}

void ztFormMap::On_Action(int iTypeID, int, const std::string&) {
  if (iTypeID == Common::ZTA_RF_FRIEND) _Refresh_Friend(true);
}
