/*
 * Keeps the address of the current section and switches the scene to match it. Load_Map does the
 * whole change: score form, camera, music, stage and section objects, the pig, and last the reset
 * broadcast. On_StageEnd works out the next address and goes through Load_Map again, with S -1
 * standing for the boss section. During a boss section Fixed_Update makes the ground endless by
 * moving pieces that have gone far left back to the right end. Create must come first, since it
 * fills the stage list the others index.
 */
#include "game/map_manager.h"

#include <cmath>
#include <limits>

#include "ads/admob_manager.h"
#include "assets/skin_manager.h"
#include "assets/sound_manager.h"
#include "data/setting.h"
#include "engine/core/object.h"
#include "engine/core/trace.h"
#include "engine/loop/engine.h"
#include "engine/render/camera.h"
#include "engine/util/text.h"
#include "frame/cb_manager.h"
#include "frame/common.h"
#include "frame/events.h"
#include "frame/object_manager.h"
#include "game/char_manager.h"
#include "game/game_util.h"
#include "game/player.h"
#include "game/tile_move.h"
#include "screens/form_score.h"
#include "screens/gui_manager.h"

std::string ztMapManager::Section_Name(int iStageM, int iStageS) {
  if (iStageS == -1) return eng::FormatText("Tilemap{0}_B", {std::to_string(iStageM + 1)});
  return eng::FormatText("Tilemap{0}_{1}",
                         {std::to_string(iStageM + 1), std::to_string(iStageS + 1)});
}

ztStageData* ztMapManager::Get_StageData() {
  ztObjectManager* om = zt::Om();
  return om ? om->Get_Setting()->Get_StageData(_iStageM) : nullptr;
}

void ztMapManager::Create() {
  ztObjectManager* om = zt::Om();
  if (!om) return;
  int n = om->Get_Setting()->NumStage;
  // A negative NumStage is raised to 0, as the cast to size_t would turn it into a huge size. A
  // stage that is not in the scene keeps a null slot, so indices still match the stage numbers.
  _Stage.assign(static_cast<size_t>(std::max(n, 0)), nullptr);
  for (int k = 1; k <= n; k++)
    _Stage[static_cast<size_t>(k - 1)] =
        om->Find(eng::FormatText("Stage_{0}", {std::to_string(k)}));
  if (zt::Mode() != 0) {
    for (eng::Object* s : _Stage)
      if (s) s->SetActive(false);
    return;
  }
  // Direct play runs the section the scene has active: take its address from its name,
  // so the time score and the step to the next section follow it.
  for (size_t m = 0; m < _Stage.size(); m++) {
    // The first active section of the first active stage wins; other active children, such as
    // "Canvas", are passed over by the name check.
    if (!_Stage[m] || !_Stage[m]->ActiveInHierarchy()) continue;
    for (eng::Object* c : _Stage[m]->Children()) {
      if (!c->ActiveSelf()) continue;
      int s = Section_Index(static_cast<int>(m), c->Name());
      if (s == kNoSection) continue;
      _iStageM = static_cast<int>(m);
      _iStageS = s;
      if (s == -1)
        _Direct_Boss();
      else
        om->Get_SkinManager()->Prefetch_BossSkin(_iStageM);
      return;
    }
  }
}

// The reverse of Section_Name: for stage index 1, "Tilemap2_3" gives 2 and "Tilemap2_B" gives -1.
// The underscore in the prefix keeps "Tilemap10_1" from matching stage index 0.
int ztMapManager::Section_Index(int iStageM, const std::string& stName) {
  std::string prefix = eng::FormatText("Tilemap{0}_", {std::to_string(iStageM + 1)});
  if (stName.rfind(prefix, 0) != 0) return kNoSection;
  std::string rest = stName.substr(prefix.size());
  if (rest == "B") return -1;
  // std::stoi throws on text that is not a number or is too large; allowing only one to three
  // digits rules out both.
  if (rest.empty() || rest.size() > 3 || rest.find_first_not_of("0123456789") != std::string::npos)
    return kNoSection;
  int s = std::stoi(rest) - 1;
  // "Tilemap1_0" would come out as -1, which means the boss section, so it is turned into
  // kNoSection.
  return s >= 0 ? s : kNoSection;
}

void ztMapManager::Load_Map(int iStageM, int iStageS) {
  ztObjectManager* om = zt::Om();
  if (!om) return;
  _iStageM = iStageM;
  _iStageS = iStageS;
  eng::Trace::Event("load_map", {{"stage_m", iStageM}, {"stage_s", iStageS}});
  // This has to pass before _Stage is indexed, both below and in _Load_BossMap.
  if (iStageM < 0 || iStageM >= om->Get_Setting()->NumStage ||
      iStageM >= static_cast<int>(_Stage.size())) {
    om->Error_Log(eng::FormatText("Load map {0},{1} error",
                                  {std::to_string(iStageM), std::to_string(iStageS)}));
    return;
  }
  om->Get_GUIManager()->Display(Common::ZT_FORM_SCORE, true, false);
  eng::Trace::Event("display_stage", {{"stage_m", iStageM}, {"stage_s", iStageS}});
  if (ztFormScore* score = om->Get_GUIManager()->Get_FormScore())
    score->Display_Stage(iStageM, iStageS);

  ztPlayer* player = om->Get_CharManager()->Get_Player();
  // The camera, music and boss flag are set before the pig is reset and switched on, so it starts
  // with the new section's settings.
  _Set_Camera(iStageS == -1);
  if (iStageS == -1) {
    _Load_BossMap();
    if (player) player->Boss = true;
    om->Get_SoundManager()->Play_Music(2);
  } else {
    if (player) player->Boss = false;
    om->Get_SoundManager()->Play_Music(1);
    // The boss sheet is decoded while the sections before it play.
    om->Get_SkinManager()->Prefetch_BossSkin(iStageM);
  }

  eng::Object* stage = _Stage[static_cast<size_t>(iStageM)];
  for (eng::Object* s : _Stage)
    if (s && s != stage) s->SetActive(false);
  if (stage) stage->SetActive(true);

  if (player) {
    player->Reset();
    player->GetObject()->SetActive(true);
  }

  if (stage) {
    std::string name = Section_Name(iStageM, iStageS);
    for (eng::Object* c : stage->Children()) {
      // "Canvas" sits beside the sections and is kept as it is; every other child is on only if
      // its name is the wanted section's.
      if (c->Name() == "Canvas") continue;
      c->SetActive(c->Name() == name);
    }
  }
  // Sent after the switch, so receivers find the new section active and the pig already reset.
  ztBroadcast(Common::ZT_MSG_RESET);

  om->Get_AdMobManager()->Destroy_Banner();
  om->Get_AdMobManager()->Request_Banner();
}

void ztMapManager::_Load_BossMap() {
  ztObjectManager* om = zt::Om();
  // Emptied before the early return below, so pieces of an earlier boss section are not moved when
  // this one is missing.
  _TileList.clear();
  om->Get_SkinManager()->Load_BossSkin(_iStageM);
  eng::Object* stage = _Stage[static_cast<size_t>(_iStageM)];
  eng::Object* boss = stage ? stage->Child(Section_Name(_iStageM, -1)) : nullptr;
  if (!boss) {
    om->Error_Log(eng::FormatText("Load boss map={0} error", {std::to_string(_iStageM + 1)}));
    return;
  }
  // Pieces are numbered from 1 without gaps; the first number with no child or no ztTileMove ends
  // the list.
  for (int k = 1;; k++) {
    ztTileMove* t = _Find_TileMap(boss, eng::FormatText("Tilemap{0}", {std::to_string(k)}));
    if (!t) break;
    _TileList.push_back(t);
  }
}

// A boss section played directly is set up as Load_Map would: its pieces loop, and the pig
// holds the boss fight's place at the left edge.
void ztMapManager::_Direct_Boss() {
  _Load_BossMap();
  _Set_Camera(true);
  ztObjectManager* om = zt::Om();
  if (ztPlayer* pig = om ? om->Find<ztPlayer>("Player") : nullptr) {
    pig->Boss = true;
    pig->GetObject()->SetLocalPosition({-3.2f, 0.5f});
  }
}

// The boss fight holds the pig at x -3.2 and the boss near x 2, wider apart than the
// 6-unit view centred on 0 shows: there the camera looks a little wider and further left
// (the backdrop, the view's size, grows and moves with it), so both stay on screen.
void ztMapManager::_Set_Camera(bool bBoss) {
  ztObjectManager* om = zt::Om();
  if (!om) return;
  float x = bBoss ? kBossCameraX : 0.0f;
  float size = bBoss ? kBossCameraSize : 5.0f;
  if (eng::Object* o = om->Find("Camera")) {
    o->SetLocalPosition({x, o->LocalPosition().y});
    // Size 5 is the normal view, so the backdrop is scaled by size / 5 to keep covering it, and is
    // 1 outside a boss fight.
    if (auto* cam = o->Get<eng::Camera>()) cam->ortho_size = size;
  }
  if (eng::Object* o = om->Find("Background")) {
    o->SetLocalPosition({x, o->LocalPosition().y});
    o->SetLocalScale({size / 5.0f, size / 5.0f});
  }
  eng::Trace::Event("camera", {{"x", x}, {"size", size}});
}

ztTileMove* ztMapManager::_Find_TileMap(eng::Object* p, const std::string& stName) {
  if (!p) return nullptr;
  eng::Object* c = p->Child(stName);
  return c ? c->Get<ztTileMove>() : nullptr;
}

void ztMapManager::Clear_Stage() {
  for (eng::Object* s : _Stage)
    if (s) s->SetActive(false);
  // The boss view is undone here too, so whatever is shown next gets the normal camera.
  _Set_Camera(false);
}

void ztMapManager::On_StageEnd() {
  ztObjectManager* om = zt::Om();
  if (!om) return;
  ztStageData* data = om->Get_Setting()->Get_StageData(_iStageM);
  if (!data) {
    om->Error_Log(eng::FormatText("Get_StageData StageM={0} error", {std::to_string(_iStageM)}));
    return;
  }
  if (_iStageS == -1) {
    // Hidden here as well as in Load_Map, which returns before its own switching when the raised
    // index is past the last stage.
    if (_iStageM >= 0 && _iStageM < static_cast<int>(_Stage.size()) &&
        _Stage[static_cast<size_t>(_iStageM)])
      _Stage[static_cast<size_t>(_iStageM)]->SetActive(false);
    _iStageM++;
    _iStageS = 0;
  } else {
    // With NumStageS 5 the order is S 0 to 4, then -1 for the boss, then S 0 of the next main
    // stage.
    _iStageS++;
    if (_iStageS >= data->NumStageS) _iStageS = -1;
  }
  Load_Map(_iStageM, _iStageS);
  om->Get_CBManager()->Add_CallBack(100, ztDelegate(this, &ztMapManager::_Ready));
}

void ztMapManager::_Ready() {
  ztBroadcast(Common::ZT_MSG_PIG_READY);
}

float ztMapManager::_Get_MaxLocX() {
  // Starts from the lowest float so that a negative position can still be the largest.
  float best = std::numeric_limits<float>::lowest();
  for (size_t i = 1; i < _TileList.size(); i++)
    best = std::max(best, _TileList[i]->GetObject()->LocalPosition().x);
  return best;
}

void ztMapManager::Fixed_Update() {
  int second = static_cast<int>(std::floor(eng::GameTime()));
  // Several physics ticks fall within one second of game time; the pieces are checked on the first
  // of them only.
  if (second == _iTime) return;
  _iTime = second;
  // Index 0 is left out here and in _Get_MaxLocX, so the first piece is never brought back.
  for (size_t i = 1; i < _TileList.size(); i++) {
    ztTileMove* piece = _TileList[i];
    eng::Object* o = piece->GetObject();
    float width = piece->Get_Width();
    // A piece 12 wide is moved once its x is below -22. If the furthest piece stands at 14 it goes
    // to 26, one width further, which joins them without a gap when the pieces share a width.
    if (o->LocalPosition().x < -(width + 10)) {
      // Comes before the new position is set, so nothing it does to the piece can undo the move.
      piece->Reset_Object();
      float x = width + _Get_MaxLocX();
      o->SetLocalPosition({x, o->LocalPosition().y});
    }
  }
}
