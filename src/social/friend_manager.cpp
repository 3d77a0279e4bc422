/*
 * Keeps two lists of ids that have passed ztCheck_SocialID(), neither with duplicates. Friends
 * live in memory only: Add_Friend() collects them, then Load_FriendData() asks the game server for
 * their progress batch by batch and _Set_FriendData() files each answer. The group is read from
 * the store by Create() and grows through Add_Clump(), but reaches the store again only through
 * Save_Clump().
 */
#include "social/friend_manager.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/loop/engine.h"
#include "engine/net/http.h"
#include "engine/store/store.h"
#include "engine/util/text.h"
#include "frame/common.h"
#include "frame/events.h"
#include "frame/main_behaviour.h"
#include "frame/object_manager.h"
#include "screens/gui_manager.h"
#include "social/social_id.h"

namespace {

// One warning per kind of bad id and run is enough to see the fault.
void Warn_Bad_ID(std::string_view where) {
  eng::LogWarning(std::string("Social id dropped (not letters, digits, - or _): ") +
                  std::string(where));
}

}  // namespace

void ztFriendManager::Create() {
  _ClumpList.clear();
  std::string str = eng::Store::Default().GetString("clump");
  if (str.empty()) {
    _CluJson = vqJsonObject::Create();
    return;
  }
  _CluJson = vqJsonObject::Create(std::string_view(str), -2, false);
  if (!_CluJson->IsArray()) return;
  for (int i = 0; i < _CluJson->Count(); i++) {
    vqJsonPtr e = (*_CluJson)[i];
    // Stored ids pass the same checks as new ones, and entries that are not strings are skipped:
    // ["10203","a b","10203"] leaves just "10203".
    if (e && e->str) Add_Clump(*e->str);
  }
}

void ztFriendManager::Add_Friend(const std::string& stFB, const std::string& stFBName) {
  if (stFB.empty() || stFB == "0") return;
  if (!ztCheck_SocialID(stFB)) {
    Warn_Bad_ID("friend list");
    return;
  }
  // A known friend keeps its entry, so receiving the list again does not reset progress already
  // fetched.
  for (auto& f : _FriendList)
    if (f.stFB == stFB) return;
  ztFriend f;
  f.stFB = stFB;
  f.stFBName = stFBName;
  _FriendList.push_back(std::move(f));
}

void ztFriendManager::Add_Clump(const std::string& stFB) {
  if (stFB.empty()) return;
  if (!ztCheck_SocialID(stFB)) {
    Warn_Bad_ID("group");
    return;
  }
  if (std::find(_ClumpList.begin(), _ClumpList.end(), stFB) != _ClumpList.end()) return;
  _ClumpList.push_back(stFB);
}

void ztFriendManager::Save_Clump() {
  // Rebuilt from _ClumpList, which alone holds the current group; Add_Clump() does not touch
  // _CluJson.
  _CluJson = vqJsonObject::Create();
  for (auto& id : _ClumpList) _CluJson->Add(id);
  eng::Store::Default().SetString("clump", _CluJson->ToString());
}

std::string ztFriendManager::Friend_Json(size_t first) const {
  vqJsonObject j(vqJsonObject::Type::ARRAY);
  // With 250 friends, first = 200 gives min(250, 300) = 250, so the last batch holds 50 ids.
  size_t end = std::min(_FriendList.size(), first + kBatch);
  for (size_t i = first; i < end; i++) {
    vqJsonPtr o = vqJsonObject::obj();
    o->Add_Field("id", _FriendList[i].stFB);
    j.Add(o);
  }
  return j.ToString();
}

std::string ztFriendManager::Friend_Url(size_t first) const {
  return eng::FormatText("{0}friend/show?j={1}",
                         {Common::ZT_SERVER_URL(), eng::QueryEncode(Friend_Json(first))});
}

void ztFriendManager::Start_Load_FriendData() {
  ztMain* entry = ztMain::Get_Instance();
  eng::Engine* engine = eng::Engine::Current();
  if (entry && engine) engine->StartTask(Load_FriendData(), entry);
}

eng::Task ztFriendManager::Load_FriendData() {
  if (_FriendList.empty()) co_return;
  // Friends added while a batch is out are asked for in a later batch of this run.
  for (size_t first = 0; first < _FriendList.size(); first += kBatch) {
    // The list may grow or be emptied during the await below, so the loop works by index and reads
    // the size afresh on each round. The subtraction cannot wrap, as the loop condition keeps
    // first below the size.
    size_t count = std::min(kBatch, _FriendList.size() - first);
    std::string json = Friend_Json(first);
    if (ztObjectManager* om = ztMain::Get_ObjMgr())
      om->Url_Log(
          eng::FormatText("Load_FriendData count={0} json={1}", {std::to_string(count), json}));
    auto request = co_await eng::HttpGet(Friend_Url(first));
    ztTraceHttp(*request);
    if (request->HasError()) {
      eng::LogInfo(request->Error());
      // Gives up this batch only; its friends keep the numbers they had, and the next batch is
      // still asked for.
      continue;
    }
    vqJsonObject doc(request->Text(), -2, false);
    vqJsonPtr list = doc.IsObject() ? doc.Get_Object("friend") : nullptr;
    if (!list || !list->isContainer()) continue;
    for (int i = 0; i < list->Count(); i++)
      if (vqJsonPtr e = (*list)[i]) _Set_FriendData(*e);
  }
  ztObjectManager* om = ztMain::Get_ObjMgr();
  if (om && om->Get_GUIManager())
    om->Get_GUIManager()->On_Action(Common::ZTA_RF_FRIEND, 0, nullptr);
}

void ztFriendManager::_Set_FriendData(const vqJsonObject& f) {
  std::string id = f.Get_String("fb", std::string()).value_or("");
  if (id.empty() || id == "0") return;
  // Matched by id, so the order of the answer does not matter and ids that are not in the list are
  // ignored. Ids are unique here, which lets the first match end the search.
  for (auto& fr : _FriendList) {
    if (fr.stFB != id) continue;
    fr.iScore = f.Get_Integer("socre", 0);
    fr.iStageS = f.Get_Integer("stage_s", 0);
    fr.iStageM = f.Get_Integer("stage_m", 0);
    return;
  }
}
