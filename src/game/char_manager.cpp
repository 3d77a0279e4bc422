/*
 * Takes a run from the start of a section to the pig's death or continue, and keeps the player's
 * record up to date on the way. Load_Map has the map manager switch sections, fills the hearts and
 * broadcasts pig-ready half a second later; On_PlayerDead hands the current section to Save_Stage,
 * which stores either the points alone or a whole new record. Delayed steps go through the
 * callback manager, so a bonus is paid some time after the call that set it. Create has to run
 * first, because it makes the record and looks up the pig.
 */
#include "game/char_manager.h"

#include "ads/admob_manager.h"
#include "ads/ads_manager.h"
#include "assets/skin_manager.h"
#include "assets/sound_manager.h"
#include "data/char_data.h"
#include "data/json_object.h"
#include "data/profile.h"
#include "data/record_manager.h"
#include "data/setting.h"
#include "data/str_manager.h"
#include "engine/anim/animation.h"
#include "engine/core/trace.h"
#include "engine/platform/random.h"
#include "engine/ui/tween.h"
#include "engine/ui/widget.h"
#include "frame/cb_manager.h"
#include "frame/common.h"
#include "frame/config.h"
#include "frame/events.h"
#include "frame/main_behaviour.h"
#include "frame/object_manager.h"
#include "game/map_manager.h"
#include "game/player.h"
#include "screens/gui_manager.h"
#include "social/friend_manager.h"

namespace {

ztObjectManager* Om() {
  return ztMain::Get_ObjMgr();
}

int Mode() {
  ztMain* m = ztMain::Get_Instance();
  return m ? m->Mode : 1;
}

ztStageData* Current_StageData() {
  ztObjectManager* om = Om();
  ztMapManager* map = om ? om->Get_MapManager() : nullptr;
  return map ? map->Get_StageData() : nullptr;
}

void Play_Sound(int iIndex) {
  if (ztObjectManager* om = Om())
    if (ztSoundManager* sm = om->Get_SoundManager()) sm->Play_Sound(iIndex);
}

// Left of this local x the pig has been pushed off the screen: no continue.
constexpr float kOffScreenX = -4.5f;

}  // namespace

ztCharManager::ztCharManager() = default;
ztCharManager::~ztCharManager() = default;

void ztCharManager::Create() {
  // One record for the life of the process: the pig and the screens keep pointers to
  // it, so a second Create loads it again in place.
  if (!_CharData) _CharData = std::make_unique<ztCharData>();
  _CharData->Load_Data();
  ztObjectManager* om = Om();
  _Player = om ? om->Find<ztPlayer>("Player") : nullptr;
  // Mode 0 leaves the pig as the scene has it, because direct play has already switched it on and
  // no Load_Map follows to do so.
  if (_Player && Mode() != 0) _Player->GetObject()->SetActive(false);
}

int ztCharManager::Get_UID() const {
  ztObjectManager* om = Om();
  return om && om->Get_Profile() ? om->Get_Profile()->Get_UID() : 0;
}

// Points and hearts are not touched here; Load_Map fills the hearts.
void ztCharManager::Reset() {
  _iRun++;
  _bContinue = false;
  _bNewBest = false;
  if (_CharData) _CharData->Clear_Score();
}

void ztCharManager::On_PigStart() {
  ztObjectManager* om = Om();
  eng::Object* label = om ? om->Find("LA_01003", eng::Label::kKind) : nullptr;
  if (!label) return;
  // The fade is enabled and rewound first, then the label itself is switched back on if it was
  // off, and last every tween on it restarts from its beginning, so a caption that has already
  // faded shows again.
  if (auto* alpha = label->Get<eng::TweenAlpha>()) {
    alpha->SetEnabled(true);
    alpha->ResetToBeginning();
  }
  if (auto* widget = label->Get<eng::Label>(); widget && !widget->Enabled())
    widget->SetEnabled(true);
  for (auto* tween : label->GetAll<eng::Tween>()) {
    tween->ResetToBeginning();
    tween->Play(true);
  }
}

void ztCharManager::On_PlayerDead() {
  ztObjectManager* om = Om();
  ztMapManager* map = om ? om->Get_MapManager() : nullptr;
  eng::Trace::Event("player_dead", {{"score", _CharData ? _CharData->Get_Score() : 0}});
  // The map may report S -1 for a boss section; Save_Stage turns that into a place number.
  if (_CharData && map) Save_Stage(map->Get_StageM(), map->Get_StageS());
}

// Point and score are joined without a separator, and so are the two stage numbers: uid 7, point
// 120, score 35, section (0, 2) gives the prefix followed by "7,12035,02". Any change to this
// order or punctuation changes the digest in field "m".
std::string ztCharManager::Check_Text(int iUID, int iPoint, int iScore, int iStageM, int iStageS) {
  return ztConfig::Get().check_prefix + std::to_string(iUID) + "," + std::to_string(iPoint) +
         std::to_string(iScore) + "," + std::to_string(iStageM) + std::to_string(iStageS);
}

std::string ztCharManager::Make_PlayLog(int iStageM, int iStageS) const {
  // Each value is read once into a local, so the plain fields and the digest made from them agree.
  int uid = Get_UID();
  int point = _CharData ? _CharData->Get_Point() : 0;
  int score = _CharData ? _CharData->Get_Score() : 0;
  vqJsonObject j;
  j.Set_Field("type", "log_play");
  j.Set_Field("uid", uid);
  j.Set_Field("point", point);
  j.Set_Field("score", score);
  j.Set_Field("stage_m", iStageM);
  j.Set_Field("stage_s", iStageS);
  j.Set_Field("m", ztProfile::Md5(Check_Text(uid, point, score, iStageM, iStageS)));
  return j.ToString();
}

// Every run goes into the local records, but only one that _Check_Record accepts updates the
// bests, saves the whole record and queues a play log. Otherwise just the points are saved.
// Without stage data an S of -1 stays as it is.
void ztCharManager::Save_Stage(int iStageM, int iStageS) {
  if (!_CharData) return;
  ztObjectManager* om = Om();
  if (iStageS == -1)
    if (ztStageData* sd = Current_StageData()) iStageS = sd->NumStageS - 1;
  if (om && om->Get_RecordManager())
    om->Get_RecordManager()->Add_Record(_CharData->Get_Score(), iStageM, iStageS);
  // The check takes the section from the map manager, not from the arguments, so callers should
  // pass the map's current section, as On_PlayerDead does.
  if (!_Check_Record()) {
    _CharData->Save_Point();
    eng::Trace::Event("save_stage",
                      {{"stage_m", iStageM}, {"stage_s", iStageS}, {"record", false}});
    return;
  }
  std::string log = Make_PlayLog(iStageM, iStageS);
  // Compared before Set_MaxScore changes the value it is compared with. A run that is a record
  // only by distance does not set the flag.
  if (_CharData->Get_Score() > _CharData->Get_MaxScore()) _bNewBest = true;
  _CharData->Set_MaxScore();
  // Also marks the new stretch of path for the stage map screen.
  _CharData->Set_MaxStage(iStageM, iStageS);
  _CharData->Save_Data();
  eng::Trace::Event("save_stage", {{"stage_m", iStageM}, {"stage_s", iStageS}, {"record", true}});
  if (om && om->Get_StrManager()) om->Get_StrManager()->Add_String(log);
}

// A higher score is enough by itself; after that the main stage decides, and the section counts
// only within the same stage. With a furthest section of (1, 3), both (2, 0) and (1, 4) are
// records, while reaching (1, 3) again is not.
bool ztCharManager::_Check_Record() {
  if (_CharData->Get_Score() > _CharData->Get_MaxScore()) return true;
  ztObjectManager* om = Om();
  ztMapManager* map = om ? om->Get_MapManager() : nullptr;
  if (!map) return false;
  int m = map->Get_StageM();
  if (m > _CharData->Get_MaxStageM()) return true;
  int s = map->Get_StageS();
  // Mapped before the comparison, since a raw -1 would rank the boss section below every ordinary
  // one.
  if (s == -1)
    if (ztStageData* sd = Current_StageData()) s = sd->NumStageS - 1;
  return m == _CharData->Get_MaxStageM() && s > _CharData->Get_MaxStageS();
}

void ztCharManager::Display_Menu() {
  eng::Trace::Event("display_menu", {{"mode", Mode()}});
  if (Mode() == 0) return;
  if (ztObjectManager* om = Om())
    om->Get_CBManager()->Add_CallBack(100, ztDelegate(this, &ztCharManager::_Display_Dead));
}

void ztCharManager::_Display_Dead() {
  if (ztObjectManager* om = Om()) om->Get_GUIManager()->Display(Common::ZT_FORM_DEAD, true, true);
}

// The run number goes up here and in Reset. On_StageEnd calls the map manager's own Load_Map
// instead, so walking on into the next section keeps the same number, and does not refill the
// hearts through this method.
void ztCharManager::Load_Map(int iStageM, int iStageS) {
  ztObjectManager* om = Om();
  if (!om) return;
  _iRun++;
  om->Get_SkinManager()->Load_Skin();
  om->Get_MapManager()->Load_Map(iStageM, iStageS);
  if (_CharData) _CharData->Full_Heart();
  // The section is already loaded when the delay begins, so the pig-ready broadcast finds it in
  // place.
  om->Get_CBManager()->Add_CallBack(500, ztDelegate(this, &ztCharManager::_Start));
}

void ztCharManager::_Start() {
  ztBroadcast(Common::ZT_MSG_PIG_READY);
}

bool ztCharManager::Check_AdsCont() {
  if (_bContinue) return false;
  // The pig at local x -4.6 gets no offer, while at exactly -4.5 it still can.
  if (_Player && _Player->GetObject()->LocalPosition().x < kOffScreenX) return false;
  ztObjectManager* om = Om();
  ztIAdsManager* ads = om ? om->Get_AdsManager() : nullptr;
  return ads && ads->Get_Ready();
}

bool ztCharManager::Check_PointCont() {
  if (_bContinue) return false;
  if (_Player && _Player->GetObject()->LocalPosition().x < kOffScreenX) return false;
  ztStageData* sd = Current_StageData();
  if (!sd || !_CharData) return false;
  // Having exactly the price is enough. This only compares; it takes no points.
  return _CharData->Get_Point() >= sd->iPointCont;
}

void ztCharManager::Continue() {
  if (!_Player) return;
  ztObjectManager* om = Om();
  bool editor = om && om->Get_Profile() && om->Get_Profile()->Check_Editor();
  // The editor switch lifts the limit here only: after a first continue Check_AdsCont and
  // Check_PointCont still answer false until Reset.
  if (_bContinue && !editor) return;
  _bContinue = true;
  _Player->Continue();
  Play_Sound(ZT_SU_CONTINUE);
  if (om && om->Get_AdMobManager()) {
    om->Get_AdMobManager()->Destroy_Banner();
    om->Get_AdMobManager()->Request_Banner();
  }
}

void ztCharManager::_Play_CoinEffect() {
  ztObjectManager* om = Om();
  eng::Object* sprite = om ? om->Find("PN_01009", eng::Animation::kKind) : nullptr;
  if (!sprite) return;
  auto* anim = sprite->Get<eng::Animation>();
  // A missing sprite or clip drops just the effect; the callers schedule the points separately, so
  // these are still paid.
  if (anim && anim->GetClip("coin_add_effect")) anim->Play("coin_add_effect");
}

void ztCharManager::Add_SharePoint() {
  ztObjectManager* om = Om();
  if (!om) return;
  // The amount waits in _iAddPoint, and _Add_Point reads it when the callback fires.
  _iAddPoint = om->Get_Setting()->iSharePoint;
  _Play_CoinEffect();
  om->Get_CBManager()->Add_CallBack(300, ztDelegate(this, &ztCharManager::_Add_Point));
}

void ztCharManager::Add_AdsPoint() {
  ztObjectManager* om = Om();
  if (!om) return;
  ztSetting* s = om->Get_Setting();
  _iAddPoint = eng::Random::Global().Range(s->iMinAdsP, s->iMaxAdsP);
  _Play_CoinEffect();
  om->Get_CBManager()->Add_CallBack(300, ztDelegate(this, &ztCharManager::_Add_Point));
}

void ztCharManager::Add_BossPoint() {
  // The hearts are filled before the checks below, so a win restores them even when there is no
  // bonus to pay.
  if (_CharData) _CharData->Full_Heart();
  // The bonus belongs to the map's current stage, so this must be called before On_StageEnd moves
  // on to the next one.
  ztStageData* sd = Current_StageData();
  ztObjectManager* om = Om();
  if (!sd || !om) return;
  _iAddPoint = sd->iBoPoint;
  _Play_CoinEffect();
  om->Get_CBManager()->Add_CallBack(300, ztDelegate(this, &ztCharManager::_Add_Point));
}

void ztCharManager::_Add_Point() {
  if (_CharData) _CharData->Add_Point(_iAddPoint);
  eng::Trace::Event("add_point", {{"points", _iAddPoint}});
}

void ztCharManager::FB_Clump() {
  if (!_CharData) return;
  if (_CharData->Get_FBClump() != 0 || _CharData->Get_MaxHeart() > 5) return;
  ztObjectManager* om = Om();
  if (!om || !om->Get_FriendManager()) return;
  // The list size is cast to int so that it is compared with NumClump as a signed number.
  if (static_cast<int>(om->Get_FriendManager()->Get_ClumpList().size()) <
      om->Get_Setting()->NumClump)
    return;
  // The flag and the extra heart are both set before the one save, so they are stored together and
  // a later call stops at the flag.
  _CharData->Set_FBClump();
  _CharData->Add_MaxHeart();
  _CharData->Save_Data();
}
