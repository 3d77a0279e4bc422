#include "data/str_manager.h"

#include <algorithm>

#include "data/char_data.h"
#include "data/json_object.h"
#include "engine/core/log.h"
#include "engine/loop/engine.h"
#include "engine/net/http.h"
#include "engine/store/store.h"
#include "engine/util/text.h"
#include "frame/common.h"
#include "frame/events.h"
#include "frame/main_behaviour.h"
#include "frame/object_manager.h"
#include "game/char_manager.h"
#include "screens/form_base.h"
#include "screens/gui_manager.h"

namespace {

std::string Slot_Key(int i) {
  return "str" + std::to_string(i + 1);
}

}  // namespace

void ztStrManager::Create() {
  // A second entry creates the managers again on the same queue: the stored slots then
  // mirror entries already held (beyond them, some held only in memory), and one in
  // flight must keep its id. Each stored text is matched to a held entry at most once,
  // so two equal documents stay two.
  const size_t held_before = _StrList.size();
  std::vector<bool> matched(held_before, false);
  for (int i = 0; i < Common::ZT_MAXSTR; i++) {
    std::string str = eng::Store::Default().GetString(Slot_Key(i));
    if (str.empty()) continue;
    bool held = false;
    for (size_t k = 0; k < held_before && !held; k++)
      if (!matched[k] && _StrList[k].str == str) matched[k] = held = true;
    if (!held) _StrList.push_back({_iNextID++, str});
  }
}

std::function<void(const std::string&)>& ztStrManager::On_Queued() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

void ztStrManager::Add_String(const std::string& str) {
  _StrList.push_back({_iNextID++, str});
  _Save_Str();
  if (On_Queued()) On_Queued()(str);
}

void ztStrManager::Add_String(const std::string& type, const std::string& str) {
  ztObjectManager* om = ztMain::Get_ObjMgr();
  ztCharManager* cm = om ? om->Get_CharManager() : nullptr;
  if (!cm || cm->Get_UID() == 0) return;
  ztCharData* data = cm->Get_PData();
  vqJsonObject j;
  j.Set_Field("type", type);
  j.Set_Field("uid", cm->Get_UID());
  j.Set_Field("point", data ? data->Get_Point() : 0);
  j.Set_Field("score", data ? data->Get_Score() : 0);
  j.Set_Field("data", str);
  _StrList.push_back({_iNextID++, j.ToString()});
}

std::vector<std::string> ztStrManager::Get_StrList() const {
  std::vector<std::string> out;
  for (auto& e : _StrList) out.push_back(e.str);
  return out;
}

void ztStrManager::_Save_Str() {
  for (int i = 0; i < Common::ZT_MAXSTR; i++) {
    size_t k = static_cast<size_t>(i);
    eng::Store::Default().SetString(Slot_Key(i), k < _StrList.size() ? _StrList[k].str : "");
  }
}

bool ztStrManager::_In_Run() const {
  ztObjectManager* om = ztMain::Get_ObjMgr();
  ztGUIManager* gui = om ? om->Get_GUIManager() : nullptr;
  if (!gui) return false;
  ztIFormBase* score = gui->Get_Form(Common::ZT_FORM_SCORE);
  ztIFormBase* dead = gui->Get_Form(Common::ZT_FORM_DEAD);
  return score && score->Get_Active() && !(dead && dead->Get_Active());
}

void ztStrManager::Fixed_Update() {
  if (_In_Run()) return;
  if (_StrList.empty()) return;
  double now = eng::GameTime();
  if (now <= _fTime) return;
  _fTime = static_cast<float>(now + 6.0);
  // One upload at a time: a request still running when the next start comes keeps
  // the server from getting the same document twice.
  if (_iSending) return;
  ztMain* entry = ztMain::Get_Instance();
  eng::Engine* engine = eng::Engine::Current();
  if (!entry || !engine) return;
  _iSending = _StrList.front().id;
  engine->StartTask(_Url_Str(_StrList.front().id, _StrList.front().str), entry);
}

std::string ztStrManager::Save_Url(const std::string& str) {
  return eng::FormatText("{0}json/save?j={1}", {Common::ZT_SERVER_URL(), eng::QueryEncode(str)});
}

eng::Task ztStrManager::_Url_Str(uint64_t id, std::string str) {
  auto request = co_await eng::HttpGet(Save_Url(str));
  ztTraceHttp(*request);
  if (_iSending == id) _iSending = 0;
  if (request->HasError()) {
    eng::LogInfo(request->Error());
    co_return;
  }
  // Delivered, whatever the answer: only this entry goes, wherever it is now.
  auto it =
      std::find_if(_StrList.begin(), _StrList.end(), [id](const Entry& e) { return e.id == id; });
  if (it != _StrList.end()) {
    _StrList.erase(it);
    _Save_Str();
  }
}
