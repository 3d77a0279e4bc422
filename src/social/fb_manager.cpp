/*
 * Chains the social actions through SDK callbacks. Init() leads to _CB_Init() and, when the SDK
 * holds no usable id, on to _Login() and _CB_Login(); both paths meet in _On_LoggedIn(), which
 * updates the progress record, asks for the friend list and runs the action remembered in _iMode.
 * The flags _bIniting, _bLoggingIn and _bPosting keep a step from being started twice while its
 * answer is out. A share keeps its form in _wForm across the login, and its outcome goes to the
 * screens through _Action().
 */
#include "social/fb_manager.h"

#include <nlohmann/json.hpp>

#include "data/char_data.h"
#include "data/json_object.h"
#include "data/setting.h"
#include "data/str_manager.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/trace.h"
#include "engine/loop/engine.h"
#include "engine/net/http.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "frame/common.h"
#include "frame/events.h"
#include "frame/main_behaviour.h"
#include "frame/object_manager.h"
#include "game/char_manager.h"
#include "screens/gui_manager.h"
#include "sdk/social/social_sdk.h"
#include "social/friend_manager.h"
#include "social/social_id.h"

namespace {

using sdk::social::Result;

constexpr const char* kShareMessage =
    "Tumbleton.  The latest and best flappy game release in 2017!";

// A callback that does nothing once the manager has gone away.
template <class Fn>
sdk::social::Callback Guard(const std::shared_ptr<bool>& alive, Fn fn) {
  // fn holds a raw pointer to the manager, so it may run only while _Alive exists. A shared
  // pointer captured here would keep the flag alive after the manager is destroyed, and the test
  // would not fail.
  std::weak_ptr<bool> weak = alive;
  return [weak, fn](const Result& r) {
    if (weak.lock()) fn(r);
  };
}

// The text of the result for reports: the network's answer, else the SDK's error.
std::string Report_Text(const Result& r) {
  return r.text.empty() && r.error ? *r.error : r.text;
}

ztObjectManager* Om() {
  return ztMain::Get_ObjMgr();
}

ztCharData* Progress() {
  ztObjectManager* om = Om();
  return om && om->Get_CharManager() ? om->Get_CharManager()->Get_PData() : nullptr;
}

// The id of a standard JSON reading of a field: strings as they are, integers written out.
std::string Id_Text(const nlohmann::json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer()) return std::to_string(v.get<long long>());
  return "";
}

}  // namespace

// Defined here, where the SDK header is included: the class header only declares Form, and
// unique_ptr needs the full type to delete it.
ztFBManager::ztFBManager() = default;
ztFBManager::~ztFBManager() = default;

void ztFBManager::_Action(int iTypeID, int dwDa1) {
  if (ztObjectManager* om = Om())
    if (om->Get_GUIManager()) om->Get_GUIManager()->On_Action(iTypeID, dwDa1, nullptr);
}

void ztFBManager::Init() {
  eng::Trace::Event("social", {{"op", "Init"}});
  // The first call only starts the SDK; the login follows from _CB_Init(). Calls made meanwhile
  // return at once, and an action waiting in _iMode is still picked up by that login.
  if (!_bInit) {
    if (_bIniting) return;
    _bIniting = true;
    std::weak_ptr<bool> weak = _Alive;
    sdk::social::Instance().Init([this, weak] {
      if (weak.lock()) _CB_Init();
    });
    return;
  }
  if (_stFBID.empty()) _Login();
}

void ztFBManager::_CB_Init() {
  _bIniting = false;
  // Set before _On_LoggedIn() below, because List_Friends() does nothing while _bInit is false.
  _bInit = true;
  std::string id = sdk::social::Instance().UserId();
  if (!id.empty() && !ztCheck_SocialID(id)) {
    eng::LogWarning("Social id dropped (not letters, digits, - or _): SDK user");
    id.clear();
  }
  if (id.empty()) {
    _Login();
    return;
  }
  // The SDK still holds a login: taken up silently, unless it is another account.
  ztCharData* data = Progress();
  _On_LoggedIn(id, data && data->Get_FB() != id);
}

void ztFBManager::_Login() {
  if (_bLoggingIn) return;
  // After a refused login only the player's own action opens the dialog again.
  if (_bLoginFailed && _iMode == 0) return;
  _bLoggingIn = true;
  sdk::social::Instance().LogIn(kPermissions,
                                Guard(_Alive, [this](const Result& r) { _CB_Login(r); }));
}

void ztFBManager::_CB_Login(const Result& r) {
  _bLoggingIn = false;
  ztObjectManager* om = Om();
  if (r.error) {
    if (om) om->Error_Log("CB_Login error Response : " + *r.error);
    _Login_Failed();
    return;
  }
  std::string id;
  // With exceptions turned off, a malformed text gives a discarded value, which is not an object,
  // so id stays empty and the no-user path below is taken.
  auto doc = nlohmann::json::parse(r.text, nullptr, false);
  if (doc.is_object() && doc.contains("user_id")) id = Id_Text(doc["user_id"]);
  if (!id.empty() && !ztCheck_SocialID(id)) {
    eng::LogWarning("Social id dropped (not letters, digits, - or _): login");
    id.clear();
  }
  if (!id.empty()) {
    _On_LoggedIn(id, true);
    return;
  }
  // No user: counts as a logout for the progress record.
  _stFBID.clear();
  if (ztCharData* data = Progress()) data->Set_FB("");
  _Login_Failed();
  _Action(Common::ZTA_RF_FACEBOOK);
}

void ztFBManager::_On_LoggedIn(const std::string& id, bool bTell) {
  _stFBID = id;
  _bLoginFailed = false;
  ztCharData* data = Progress();
  if (data && !data->Get_FB().empty() && data->Get_FB() != id) {
    // Another account: its name is not on the server yet, and the old friends are not
    // this player's.
    data->Set_FB("");
    if (ztObjectManager* om = Om()) om->Get_FriendManager()->Clear_Friends();
  }
  // Get_FBSave() is 1 once the game server has taken the name, so a repeated login of one account
  // skips the request. Emptying the id above resets it to 0: with "10203" stored and a login as
  // "555", the name is asked for again.
  if (data && data->Get_FBSave() == 0)
    sdk::social::Instance().Graph("me?fields=name", sdk::social::Method::Get,
                                  Guard(_Alive, [this](const Result& r) { _CB_Name(r); }));
  List_Friends();
  _Run_Mode();
  if (data) data->Set_FB(_stFBID);
  if (bTell) _Action(Common::ZTA_RF_FACEBOOK);
}

void ztFBManager::_Login_Failed() {
  _bLoginFailed = true;
  // Taken out and cleared before the screens are told, so an action they start in answer is not
  // wiped out.
  int mode = _iMode;
  _iMode = 0;
  if (mode == 2 && _bPosting) {
    _bPosting = false;
    _Action(Common::ZTA_RF_FB_SHARE, 0);
  }
}

void ztFBManager::_Run_Mode() {
  int mode = _iMode;
  _iMode = 0;
  if (mode == 1) App_Request();
  if (mode == 2) _Post_Image();
}

void ztFBManager::_CB_Name(const Result& r) {
  ztObjectManager* om = Om();
  if (r.error) {
    if (om) om->Error_Log("CB_Name Error Response : " + Report_Text(r));
    return;
  }
  vqJsonObject doc(r.text, -2, false);
  _stFBName = doc.Get_String("name", std::string()).value_or("");
  vqJsonObject j;
  j.Set_Field("type", "save_fb");
  j.Set_Field("uid", om ? om->Get_CharManager()->Get_UID() : 0);
  j.Set_Field("fb", _stFBID);
  j.Set_Field("fb_name", _stFBName);
  ztMain* entry = ztMain::Get_Instance();
  eng::Engine* engine = eng::Engine::Current();
  if (entry && engine) engine->StartTask(_Url_Str(j.ToString()), entry);
}

eng::Task ztFBManager::_Url_Str(std::string str) {
  // Copied before the await: another login may change _stFBName while the request is out, and the
  // name stored must be the one that was sent. str is a value because the coroutine outlives the
  // caller's string.
  std::string name = _stFBName;
  auto request = co_await eng::HttpGet(ztStrManager::Save_Url(str));
  ztTraceHttp(*request);
  if (request->HasError()) {
    eng::LogInfo(request->Error());
    co_return;
  }
  // Set_FBName() also marks the name as saved. Another answer leaves the mark off, so a later
  // login sends the name again.
  if (request->Text() == "ok")
    if (ztCharData* data = Progress()) data->Set_FBName(name);
}

void ztFBManager::List_Friends() {
  if (!_bInit || _stFBID.empty()) return;
  sdk::social::Instance().Graph("me?fields=friends.fields(name,id)", sdk::social::Method::Get,
                                Guard(_Alive, [this](const Result& r) { _CB_ListFriends(r); }));
}

void ztFBManager::_CB_ListFriends(const Result& r) {
  ztObjectManager* om = Om();
  if (!om) return;
  if (r.error) {
    om->Url_Log("Error Response : " + Report_Text(r));
    return;
  }
  ztFriendManager* friends = om->Get_FriendManager();
  auto doc = nlohmann::json::parse(r.text, nullptr, false);
  if (doc.is_object() && doc.contains("friends") && doc["friends"].is_object()) {
    const auto& f = doc["friends"];
    if (f.contains("data") && f["data"].is_array())
      for (const auto& e : f["data"]) {
        if (!e.is_object()) continue;
        // A missing or unusable id becomes empty, which Add_Friend() skips, so one bad entry does
        // not cost the rest of the list.
        std::string id = e.contains("id") ? Id_Text(e["id"]) : "";
        std::string name =
            e.contains("name") && e["name"].is_string() ? e["name"].get<std::string>() : "";
        friends->Add_Friend(id, name);
      }
  }
  friends->Start_Load_FriendData();
}

void ztFBManager::App_Request() {
  // Leaves _iMode alone, so a pending invitation still runs from _Run_Mode() after the login.
  if (_stFBID.empty()) return;
  if (_iMode == 1) _iMode = 0;  // asked for and done: a later login does not ask again
  sdk::social::AppRequest req;
  req.message = "Facebook message !";
  auto filters = nlohmann::json::parse(R"(["app_non_users"])");
  for (const auto& f : filters) req.filters.push_back(f.get<std::string>());
  req.title = "Tumbleton";
  sdk::social::Instance().SendAppRequest(
      req, Guard(_Alive, [this](const Result& r) { _CB_AppRequest(r); }));
}

void ztFBManager::_CB_AppRequest(const Result& r) {
  ztObjectManager* om = Om();
  if (!om) return;
  if (r.error) {
    om->Url_Log("CB_AppRequest Error = " + Report_Text(r));
    return;
  }
  vqJsonObject doc(r.text, -2, false);
  if (doc.HasField("cancelled")) {
    om->Log("Request cancelled");
    return;
  }
  if (!doc.HasField("request")) {
    om->Error_Log("CB_AppRequest = " + r.text);
    return;
  }
  vqJsonPtr to = doc.Get_Object("to");
  if (!to || to->Count() <= 0) return;
  ztFriendManager* friends = om->Get_FriendManager();
  for (int i = 0; i < to->Count(); i++) {
    vqJsonPtr e = (*to)[i];
    if (!e) continue;
    if (e->str)
      friends->Add_Clump(*e->str);
    else if (e->IsInteger())
      friends->Add_Clump(std::to_string(e->n));
  }
  // Saved once after the loop, since Add_Clump() changes only the list in memory, and before the
  // screens are told.
  friends->Save_Clump();
  om->Get_CharManager()->FB_Clump();
  _Action(Common::ZTA_RF_CLUMP);
}

bool ztFBManager::FB_Post() {
  eng::Trace::Event("social", {{"op", "FB_Post"}});
  // Also protects _wForm: the post that is out was given a raw pointer to it, and storing a new
  // form would destroy the old one.
  if (_bPosting) return false;
  ztObjectManager* om = Om();
  eng::Engine* engine = eng::Engine::Current();
  if (!om || !engine) return false;
  eng::Camera* ui = om->Find<eng::Camera>("UI_Camera");
  eng::Camera* game = om->Find<eng::Camera>("Camera");
  eng::Renderer* renderer = engine->Service<eng::Renderer>();
  if (!ui || !game || !renderer) return false;
  // The picture is taken before a login starts, so it shows the screen as it was when the share
  // was asked for. The failures up to the encoding return before _iMode and _bPosting change.
  eng::RenderTexture target(*renderer, renderer->Width(), renderer->Height());
  if (!target.Valid()) return false;
  // The interface is drawn over the scene, as on screen.
  renderer->RenderCamera(engine->GetScene(), *game, target);
  renderer->RenderCamera(engine->GetScene(), *ui, target);
  std::string png = eng::EncodePNG(target.Read());
  if (png.empty()) return false;
  _wForm = std::make_unique<sdk::social::Form>();
  _wForm->AddData("image", png, "tumbleton.png", "image/png");
  const std::string& msg = om->Get_Setting()->stFBMsg;
  _wForm->AddText("message", msg.empty() ? kShareMessage : msg);
  // Set before Init(): after a failed login _Login() opens the dialog again only when _iMode is
  // not 0, and _Run_Mode() needs the 2 to post once logged in.
  _iMode = 2;
  _bPosting = true;
  if (!_stFBID.empty() && _stFBID != "0") {
    _Post_Image();
    return true;
  }
  Init();
  if (_bIniting || _bLoggingIn) return true;
  // Nothing will answer (an id the network does not log in with): no post is out.
  _bPosting = false;
  _iMode = 0;
  return false;
}

void ztFBManager::_Post_Image() {
  if (!_wForm) {
    if (ztObjectManager* om = Om()) om->Error_Log("Post_Image wForm == null");
    _bPosting = false;
    return;
  }
  // A direct call from FB_Post() still has mode 2 here; left set, the next login would post the
  // picture a second time.
  if (_iMode == 2) _iMode = 0;
  _bPosting = true;
  sdk::social::Instance().Graph("me/photos", sdk::social::Method::Post,
                                Guard(_Alive, [this](const Result& r) { _CB_Post(r); }),
                                _wForm.get());
}

void ztFBManager::_CB_Post(const Result& r) {
  // Cleared before the screens hear of it, so FB_Post() does not refuse a share they start in
  // answer.
  _bPosting = false;
  _Action(Common::ZTA_RF_FB_SHARE, r.error ? 0 : 1);
  if (r.error)
    if (ztObjectManager* om = Om()) om->Error_Log("CB_Post error Response : " + Report_Text(r));
}

void ztFBManager::Logout() {
  if (_bInit) {
    // The next Init() then sets up the SDK again instead of going straight to _Login(). The id in
    // the progress record is not touched here.
    _bInit = false;
    sdk::social::Instance().LogOut();
  }
  _stFBID.clear();
}
