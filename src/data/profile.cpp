/*
 * Gives the device its key and obtains a user id for it from the server. Load reuses a stored key
 * or makes and saves a new one, then starts the account request if an id is still needed. The
 * answer arrives later in a task, which stores the id and notifies the screens, so the id can
 * still be 0 after Load returns.
 */
#include "data/profile.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "data/json_object.h"
#include "engine/core/log.h"
#include "engine/loop/engine.h"
#include "engine/net/http.h"
#include "engine/platform/device.h"
#include "engine/platform/random.h"
#include "engine/store/store.h"
#include "engine/util/text.h"
#include "frame/common.h"
#include "frame/events.h"
#include "frame/main_behaviour.h"
#include "frame/object_manager.h"
#include "screens/gui_manager.h"

namespace {

eng::Store& ProfileDb() {
  return eng::Store::Default();
}

// A random float from 1 to 1e9, written as the JSON writer writes floats.
std::string RandomFloatText() {
  float v = eng::Random::Global().Range(1.0f, 1000000000.0f);
  return vqJsonObject(v).ToString();
}

}  // namespace

int ztProfile::Get_Platform() const {
  return Common::ZT_ANDROID;
}

std::string ztProfile::Get_Unique() const {
  return RandomFloatText();
}

std::string ztProfile::Md5(const std::string& strToEncrypt) {
  return eng::Md5Hex(strToEncrypt);
}

void ztProfile::_Set_Bool(const std::string& Key, bool bValue) {
  ProfileDb().SetInt(Key, bValue ? 1 : 0);
}

// The model alone would give equal devices equal keys; the random parts and the tick count set
// them apart before hashing.
std::string ztProfile::_Make_DeviceKey(const std::string& model) const {
  std::string seed = model;
  seed += std::to_string(eng::Random::Global().Range(0, 999999));
  seed += RandomFloatText();
  seed += eng::GraphicsDeviceName();
  seed += std::to_string(static_cast<int32_t>(eng::SystemTickMs()));
  return Md5(seed);
}

void ztProfile::Load() {
  Load(eng::DeviceModel());
}

void ztProfile::Load(const std::string& stDeviceModel) {
  std::string model = stDeviceModel;
  _stDeviceKey = ProfileDb().GetString("devicekey");
  if (!_stDeviceKey.empty()) {
    _iUID = ProfileDb().GetInt("uid");
    // A key without an id means that no earlier request brought one, so the same key is sent
    // again.
    if (_iUID == 0) _Start_Account();
  } else {
    _stDeviceKey = _Make_DeviceKey(model);
    _Start_Account();
    Save();
  }
  // Quotes are stripped only from the name that is kept; a new key was already hashed from the
  // model as given.
  model.erase(std::remove(model.begin(), model.end(), '"'), model.end());
  _stDeviceModel = model;
}

bool ztProfile::Save() {
  ProfileDb().SetString("devicekey", _stDeviceKey);
  ProfileDb().SetInt("uid", _iUID);
  return true;
}

void ztProfile::_Start_Account() {
  // The request runs on the entry behaviour, as every request of the game does; it goes
  // away with it.
  ztMain* entry = ztMain::Get_Instance();
  // With no entry behaviour or engine no request starts, and the id keeps its value.
  if (entry == nullptr) return;
  eng::Engine* engine = entry->GetScene() ? entry->GetScene()->GetEngine() : nullptr;
  if (engine == nullptr) engine = eng::Engine::Current();
  if (engine == nullptr) return;
  engine->StartTask(_Save_Account(), entry);
}

eng::Task ztProfile::_Save_Account() {
  // Each value is encoded by itself, so a space or an ampersand in one cannot break the query. The
  // "sn" value is drawn anew for each request.
  std::string url = eng::FormatText(
      "{0}character/create?device={1}&sn={2}&ver={3}&platform={4}",
      {Common::ZT_SERVER_URL(), eng::QueryEncode(_stDeviceKey), eng::QueryEncode(Get_Unique()),
       eng::QueryEncode(Common::ZT_VERSION), eng::QueryEncode(std::to_string(Get_Platform()))});
  auto request = co_await eng::HttpGet(url);
  ztTraceHttp(*request);
  if (request->HasError()) co_return;
  auto j = vqJsonObject::Create(request->Text(), -2, false);
  // An unreadable answer or one without "uid" gives 0, which makes a later Load ask again.
  _iUID = j ? j->Get_Integer("uid", 0) : 0;
  if (_iUID < 0) {
    // No account has a negative number: stay unregistered and ask again next start.
    eng::LogWarning("account: the server gave the negative uid " + std::to_string(_iUID) +
                    "; read as 0");
    _iUID = 0;
  }
  // Writes the id alone: Save would also store a key that Set_DeviceKey changed only in memory.
  ProfileDb().SetInt("uid", _iUID);
  if (ztObjectManager* om = ztMain::Get_ObjMgr())
    if (ztGUIManager* gui = om->Get_GUIManager()) gui->On_Action(Common::ZTA_RF_UID, 0, nullptr);
}
