/*
 * Holds the player's run values and lasting progress, and moves the lasting part to and from the
 * default store. Score, hearts and best results change only in memory until Save_Data, whereas
 * spending points, choosing or adding a skin and the setters for the fb fields write at once.
 * Load_Data replaces the lasting values with what the store holds.
 */
#include "data/char_data.h"

#include "data/json_object.h"
#include "data/setting.h"
#include "engine/store/store.h"
#include "frame/main_behaviour.h"
#include "frame/object_manager.h"

namespace {
eng::Store& Db() {
  return eng::Store::Default();
}
}  // namespace

ztCharData::ztCharData() = default;
ztCharData::~ztCharData() = default;

// Stops at zero: taking 25 from 10 leaves 0.
void ztCharData::Sub_Score(int iScore) {
  _iScore -= iScore;
  if (_iScore < 0) _iScore = 0;
}

void ztCharData::Add_Heart() {
  _iHeart += 1;
  if (_iHeart > _iMaxHeart) _iHeart = _iMaxHeart;
}

void ztCharData::Sub_Heart() {
  _iHeart -= 1;
  if (_iHeart < 0) _iHeart = 0;
}

void ztCharData::Set_MaxScore() {
  if (_iScore > _iMaxScore) _iMaxScore = _iScore;
}

// Compares the main stage first, then the sub-stage. From a best of 2/5, (3, 1) gives 3/1, (2, 4)
// changes nothing and (3, -1) gives main stage 3 with the 5 kept. The path flag is set in all of
// these cases.
void ztCharData::Set_MaxStage(int iMaxM, int iMaxS) {
  _iShowPath = 1;
  if (iMaxM > _iMaxStageM) {
    _iMaxStageM = iMaxM;
    if (iMaxS != -1) _iMaxStageS = iMaxS;
  } else if (iMaxM == _iMaxStageM && iMaxS > _iMaxStageS) {
    _iMaxStageS = iMaxS;
  }
}

// Takes the limit from the settings; without an object manager or settings the capacity stays as
// it is.
void ztCharData::Add_MaxHeart() {
  ztObjectManager* om = ztMain::Get_ObjMgr();
  if (om == nullptr || om->Get_Setting() == nullptr) return;
  Add_MaxHeart(om->Get_Setting()->iMaxHeart);
}

// With a limit of 5, a capacity of 4 becomes 5, 5 stays and 7 drops to 5. The store sees it only
// at Save_Data.
void ztCharData::Add_MaxHeart(int iSettingMax) {
  // A capacity above a lowered setting comes down to it.
  _iMaxHeart = _iMaxHeart >= iSettingMax ? iSettingMax : _iMaxHeart + 1;
}

void ztCharData::Sub_Point(int iPoint) {
  _iPoint -= iPoint;
  if (_iPoint < 0) _iPoint = 0;
  Db().SetInt("point", _iPoint);
}

void ztCharData::Save_Point() {
  Db().SetInt("point", _iPoint);
}

void ztCharData::Clear_ShowPath() {
  _iShowPath = 0;
  Db().SetInt("show_path", _iShowPath);
}

void ztCharData::Set_SelSkin(int iSelSkin) {
  _iSelSkin = iSelSkin;
  Db().SetInt("sel_skin", _iSelSkin);
}

void ztCharData::Add_Skin(int iSkin) {
  if (!_Skin) _Skin = std::make_shared<vqJsonObject>();
  _Skin->Add(iSkin);
  Db().SetString("skin", _Skin->ToString());
}

// Points and skins change together or not at all. With 500 points and a price of 300, 200 remain;
// a negative price or too few points returns false before anything is touched.
bool ztCharData::Buy_Skin(int iSkin, int iPrice) {
  if (iPrice < 0 || _iPoint < iPrice) return false;
  // Works on a copy made through its text form, so a failed transaction leaves _Skin as it was. A
  // list that is missing or not an array starts as an empty one.
  auto skins = vqJsonObject::Create(_Skin ? _Skin->ToString() : std::string("[]"), -2, false);
  if (!skins || !skins->IsArray()) skins = vqJsonObject::Create(vqJsonObject::Type::ARRAY);
  skins->Add(iSkin);
  int point = _iPoint - iPrice;
  std::string text = skins->ToString();
  // One transaction for both keys, so the store cannot end up with the points taken and the skin
  // missing. The members follow only after it succeeds.
  bool ok = Db().Transaction([&] {
    Db().SetInt("point", point);
    Db().SetString("skin", text);
  });
  if (!ok) return false;
  _iPoint = point;
  _Skin = skins;
  return true;
}

void ztCharData::Set_FB(const std::string& stFB) {
  _stFB = stFB;
  Db().SetString("fb", _stFB);
  if (_stFB.empty()) {
    // The name goes to the server again after the next login that returns an id.
    _iFBSave = 0;
    Db().SetInt("fb_save", 0);
  }
}

void ztCharData::Set_FBName(const std::string& stFBName) {
  _stFBName = stFBName;
  // Marks the name as saved; clearing the id through Set_FB resets this mark.
  _iFBSave = 1;
  Db().SetInt("fb_save", 1);
  Db().SetString("fb_name", _stFBName);
}

void ztCharData::Set_FBClump() {
  _iFBClump = 1;
  Db().SetInt("fb_clump", 1);
}

bool ztCharData::Check_Skin(int iSkin) const {
  // Skin 0 is owned by everyone and needs no entry in the list.
  if (iSkin == 0) return true;
  if (!_Skin) return false;
  for (int i = 0; i < _Skin->Count(); i++) {
    vqJsonPtr e = (*_Skin)[i];
    if (e && e->n == iSkin) return true;
  }
  return false;
}

void ztCharData::Load_Data() {
  eng::Store& db = Db();
  _iPoint = db.GetInt("point");
  _iMaxScore = db.GetInt("max_score");
  // 0 is what a fresh store reads; the capacity never starts below 3.
  if (int heart = db.GetInt("max_heart"); heart != 0) _iMaxHeart = heart;
  _iMaxStageM = db.GetInt("stage_m");
  _iMaxStageS = db.GetInt("stage_s");
  _iShowPath = db.GetInt("show_path");
  _iSelSkin = db.GetInt("sel_skin");
  _Skin = vqJsonObject::Create(db.GetString("skin"), -2, false);
  _stFB = db.GetString("fb");
  _stFBName = db.GetString("fb_name");
  _iFBSave = db.GetInt("fb_save");
  _iFBClump = db.GetInt("fb_clump");
}

// Writes the values that gameplay changes in memory. The fb keys are left out because their
// setters have already stored them.
void ztCharData::Save_Data() {
  eng::Store& db = Db();
  db.SetInt("point", _iPoint);
  db.SetInt("max_score", _iMaxScore);
  db.SetInt("max_heart", _iMaxHeart);
  db.SetInt("show_path", _iShowPath);
  db.SetInt("stage_m", _iMaxStageM);
  // -1 stands for no sub-stage, so the stored value is left alone.
  if (_iMaxStageS != -1) db.SetInt("stage_s", _iMaxStageS);
  if (_Skin) db.SetString("skin", _Skin->ToString());
  db.SetInt("sel_skin", _iSelSkin);
}
