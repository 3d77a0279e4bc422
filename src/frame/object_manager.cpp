/*
 * Builds the profile, settings and managers, then drives the managers through one list whose order
 * is that of the _Add calls. The constructor makes the objects and starts the settings load;
 * Create, called later by the entry behaviour, loads the profile before it sets up the managers.
 * Url_Log and Error_Log write locally, then go through _Report, which starts a Send_Report task on
 * the entry behaviour. Two counters shared by all reports limit how many run together and count
 * those dropped. The clock adds up time differences between calls, which lets it outlive an
 * engine.
 */
#include "frame/object_manager.h"

#include <cmath>
#include <utility>

#include "ads/admob_manager.h"
#include "ads/uads_manager.h"
#include "assets/skin_manager.h"
#include "assets/sound_manager.h"
#include "data/profile.h"
#include "data/record_manager.h"
#include "data/setting.h"
#include "data/str_manager.h"
#include "engine/core/log.h"
#include "engine/core/trace.h"
#include "engine/loop/engine.h"
#include "engine/net/http.h"
#include "engine/util/text.h"
#include "frame/cb_manager.h"
#include "frame/common.h"
#include "frame/events.h"
#include "frame/main_behaviour.h"
#include "game/char_manager.h"
#include "game/map_manager.h"
#include "screens/gui_manager.h"
#include "social/cache_manager.h"
#include "social/fb_manager.h"
#include "social/friend_manager.h"

namespace {

// {0} is the log server's base address, {1} the user id, {2} the encoded text and {3} the encoded
// version.
constexpr const char* kInfoFormat = "{0}error?type=1&user_id={1}&error={2}&ver={3}";
constexpr const char* kErrorFormat = "{0}error?type=2&user_id={1}&error={2}&ver={3}";

eng::Engine* EngineOf(ztMain* m) {
  if (m && m->GetScene() && m->GetScene()->GetEngine()) return m->GetScene()->GetEngine();
  return eng::Engine::Current();
}

// One report: the request is released when the task ends; a failure only logs.
// Reports in flight at once; past this, reports are dropped (and counted) until one ends,
// so a fault that repeats every frame cannot flood the log server or the memory.
constexpr int kMaxReportsInFlight = 8;
int g_reports_in_flight = 0;
int g_reports_dropped = 0;

// Holds one place among the reports in flight for as long as its task lives (a task
// destroyed before it ends gives the place back too).
class Report_Slot {
 public:
  Report_Slot() { g_reports_in_flight++; }
  // The place moves with the object: the source stops holding it, so moving a slot into the
  // coroutine's frame leaves the count unchanged and one destructor gives it back.
  Report_Slot(Report_Slot&& o) noexcept : _bHeld(std::exchange(o._bHeld, false)) {}
  Report_Slot(const Report_Slot&) = delete;
  Report_Slot& operator=(const Report_Slot&) = delete;
  Report_Slot& operator=(Report_Slot&&) = delete;
  ~Report_Slot() {
    if (_bHeld) g_reports_in_flight--;
  }

 private:
  bool _bHeld = true;
};

// Both parameters are taken by value so that they live in the coroutine's frame: the address must
// last through the wait, and the slot is freed with the frame. A failure is logged through the
// engine and not Error_Log, which would start another report.
eng::Task Send_Report(std::string url, [[maybe_unused]] Report_Slot slot) {
  auto request = co_await eng::HttpGet(url);
  ztTraceHttp(*request);
  if (request->HasError()) eng::LogInfo(request->Error());
}

}  // namespace

void ztStopWatch::Start() {
  _bRunning = true;
  _fElapsedMs = 0;
  eng::Engine* e = eng::Engine::Current();
  _pEngine = e;
  _fLastMs = e ? e->RealTimeMs() : 0;
}

int64_t ztStopWatch::Elapsed_Ms() {
  if (!_bRunning) return 0;
  eng::Engine* e = eng::Engine::Current();
  if (e) {
    double now = e->RealTimeMs();
    // A reading from another engine, or one below the last, adds nothing and just becomes the new
    // base. If the total is 200 and a new engine reads 16, the total stays 200; at 116 it is 300.
    if (e == _pEngine && now >= _fLastMs) _fElapsedMs += now - _fLastMs;
    _pEngine = e;
    _fLastMs = now;
  }
  // Frame times such as 1/60 s do not sum to whole milliseconds exactly.
  return static_cast<int64_t>(std::floor(_fElapsedMs + 1e-6));
}

ztObjectManager::ztObjectManager(ztMain* entry) {
  _StopWatch.Start();

  _Setting = std::make_unique<ztSetting>();
  // The load runs on the ztSetting object, so that exists first. The task is owned by entry, which
  // lets ztMain::Shutdown cancel it before the object goes.
  if (eng::Engine* e = EngineOf(entry)) e->StartTask(_Setting->Load_Data(), entry);
  _Profile = std::make_unique<ztProfile>();

  _CBManager = std::make_unique<ztCBManager>();
  _FBManager = std::make_unique<ztFBManager>();
  _GUIManager = std::make_unique<ztGUIManager>();
  _StrManager = std::make_unique<ztStrManager>();
  _MapManager = std::make_unique<ztMapManager>();
  _CharManager = std::make_unique<ztCharManager>();
  _SkinManager = std::make_unique<ztSkinManager>();
  _SoundManager = std::make_unique<ztSoundManager>();
  _CacheManager = std::make_unique<ztCacheManager>();
  _UAdsManager = std::make_unique<ztUAdsManager>();
  _AdMobManager = std::make_unique<ztAdMobManager>();
  _FriendManager = std::make_unique<ztFriendManager>();
  _RecordManager = std::make_unique<ztRecordManager>();

  _Add(_CBManager.get(), "ztCBManager");
  _Add(_FBManager.get(), "ztFBManager");
  _Add(_GUIManager.get(), "ztGUIManager");
  _Add(_StrManager.get(), "ztStrManager");
  _Add(_MapManager.get(), "ztMapManager");
  _Add(_CharManager.get(), "ztCharManager");
  _Add(_SkinManager.get(), "ztSkinManager");
  _Add(_SoundManager.get(), "ztSoundManager");
  _Add(_CacheManager.get(), "ztCacheManager");
  _Add(_UAdsManager.get(), "ztUAdsManager");
  _Add(_AdMobManager.get(), "ztAdMobManager");
  _Add(_FriendManager.get(), "ztFriendManager");
  _Add(_RecordManager.get(), "ztRecordManager");
}

// Defined here, where the manager types are complete; unique_ptr cannot delete the types the
// header only declares.
ztObjectManager::~ztObjectManager() = default;

// The list does not own the managers, the unique_ptr members do. List and names grow together, so
// one index serves both.
void ztObjectManager::_Add(ztIManager* m, const char* name) {
  eng::Trace::Event("manager_created", {{"name", name}, {"index", _ManagerList.size()}});
  _ManagerList.push_back(m);
  _ManagerNames.emplace_back(name);
}

void ztObjectManager::Create() {
  _Profile->Load();
  for (size_t i = 0; i < _ManagerList.size(); i++) {
    eng::Trace::Event("create", {{"name", _ManagerNames[i]}, {"index", i}});
    _ManagerList[i]->Create();
  }
  _SoundManager->Play_Music(1);
  ztMain* entry = ztMain::Get_Instance();
  if (entry && entry->Mode != 0) {
    _GUIManager->Display(Common::ZT_FORM_MENU, true, true);
    _GUIManager->Display(Common::ZT_FORM_SCORE, false, false);
  }
  // Lets the driving order be traced once more after each Create.
  _bDriveTraced = _bFixedTraced = false;
}

void ztObjectManager::Update() {
  // The flag is set only when tracing is on, so tracing switched on later still gets the order.
  if (!_bDriveTraced && eng::Trace::Enabled()) {
    eng::Trace::Event("drive", {{"op", "Update"}, {"order", _ManagerNames}});
    _bDriveTraced = true;
  }
  for (size_t i = 0; i < _ManagerList.size(); i++) _ManagerList[i]->Update();
}

void ztObjectManager::Fixed_Update() {
  if (!_bFixedTraced && eng::Trace::Enabled()) {
    eng::Trace::Event("drive", {{"op", "Fixed_Update"}, {"order", _ManagerNames}});
    _bFixedTraced = true;
  }
  for (size_t i = 0; i < _ManagerList.size(); i++) _ManagerList[i]->Fixed_Update();
}

int64_t ztObjectManager::Get_TickCount() {
  return _StopWatch.Elapsed_Ms();
}

void ztObjectManager::Url_Log(std::string_view str) {
  eng::LogInfo(str);
  _Report(1, str);
}

void ztObjectManager::Error_Log(std::string_view str) {
  eng::LogError(str);
  _Report(2, str);
}

void ztObjectManager::_Report(int iType, std::string_view str) {
  eng::Trace::Event(iType == 2 ? "error" : "info", {{"text", str}});
  // Encoding keeps an & or a space in the text from breaking the query.
  std::string url = eng::FormatText(
      iType == 2 ? kErrorFormat : kInfoFormat,
      {Common::ZT_LOG_URL(), "0", eng::QueryEncode(str), eng::QueryEncode(Common::ZT_VERSION)});
  ztMain* entry = ztMain::Get_Instance();
  eng::Engine* e = EngineOf(entry);
  // Without an entry behaviour the task would have no owner, so the report stays in the log and
  // the trace.
  if (!entry || !e) return;
  if (g_reports_in_flight >= kMaxReportsInFlight) {
    // One line when dropping starts; the log file keeps every report either way.
    if (g_reports_dropped++ == 0)
      eng::LogWarning("reports: " + std::to_string(kMaxReportsInFlight) +
                      " in flight; further reports are not sent until one ends");
    return;
  }
  // With 8 in flight, 5 more reports give one warning; the next report to find a place logs that 5
  // were not sent, then goes out itself.
  if (g_reports_dropped > 0) {
    eng::LogWarning("reports: " + std::to_string(g_reports_dropped) + " were not sent");
    g_reports_dropped = 0;
  }
  e->StartTask(Send_Report(std::move(url), Report_Slot()), entry);
}

eng::Object* ztObjectManager::Find(std::string_view name, std::string_view kind) const {
  eng::Scene* s = ztGameScene();
  if (!s) return nullptr;
  return kind.empty() ? s->Find(name) : s->FindWithKind(name, kind);
}

// Direct children are checked before descending, so one of them wins over a deeper match under an
// earlier sibling.
eng::Object* ztObjectManager::FindEx(std::string_view Name, eng::Object* p) const {
  if (!p) return nullptr;
  if (p->Name() == Name) return p;
  if (eng::Object* c = p->Child(Name)) return c;
  for (eng::Object* ch : p->Children())
    if (eng::Object* r = FindEx(Name, ch)) return r;
  return nullptr;
}

// A non-zero iAdsType prefers a, zero prefers b. When the preferred one is not ready the other is
// returned, so with neither ready the caller gets an unready provider, not null.
ztIAdsManager* ztObjectManager::Get_AdsManager() {
  ztIAdsManager* a = _AdMobManager.get();
  ztIAdsManager* b = _UAdsManager.get();
  // The fallback is handed back unasked; the caller checks its readiness.
  if (_Setting->iAdsType != 0) return a->Get_Ready() ? a : b;
  return b->Get_Ready() ? b : a;
}

void ztObjectManager::Set_AdsMode(int iMode) {
  _UAdsManager->Set_Mode(iMode);
  _AdMobManager->Set_Mode(iMode);
}
