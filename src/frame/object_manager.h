// Owns the device profile, the settings and the thirteen managers for the life of the
// process, drives the managers in a fixed order and offers the shared services: the
// accessors, a millisecond clock, error reports to the log server, lookups by name and
// the choice of rewarded-ad provider. Reached through ztMain::Get_ObjMgr().
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/object.h"

class ztMain;
class ztProfile;
class ztSetting;
class ztIManager;
class ztIAdsManager;
class ztCBManager;
class ztFBManager;
class ztGUIManager;
class ztStrManager;
class ztMapManager;
class ztCharManager;
class ztSkinManager;
class ztSoundManager;
class ztCacheManager;
class ztUAdsManager;
class ztAdMobManager;
class ztFriendManager;
class ztRecordManager;

// Milliseconds of real time as the loop measures it (the real frame times handed to the
// engine), so headless runs are reproducible. Follows the current engine; when the
// engine changes it carries on from where it was, never going back.
class ztStopWatch {
 public:
  void Start();
  int64_t Elapsed_Ms();

 private:
  bool _bRunning = false;
  const void* _pEngine = nullptr;
  double _fLastMs = 0;
  double _fElapsedMs = 0;
};

class ztObjectManager {
 public:
  // Made by the first entry behaviour; starts the settings download on it.
  explicit ztObjectManager(ztMain* entry);
  ~ztObjectManager();
  ztObjectManager(const ztObjectManager&) = delete;
  ztObjectManager& operator=(const ztObjectManager&) = delete;

  ztProfile* Get_Profile() const { return _Profile.get(); }
  ztSetting* Get_Setting() const { return _Setting.get(); }
  ztCBManager* Get_CBManager() const { return _CBManager.get(); }
  ztFBManager* Get_FBManager() const { return _FBManager.get(); }
  ztGUIManager* Get_GUIManager() const { return _GUIManager.get(); }
  ztStrManager* Get_StrManager() const { return _StrManager.get(); }
  ztMapManager* Get_MapManager() const { return _MapManager.get(); }
  ztCharManager* Get_CharManager() const { return _CharManager.get(); }
  ztSkinManager* Get_SkinManager() const { return _SkinManager.get(); }
  ztCacheManager* Get_CacheManager() const { return _CacheManager.get(); }
  ztSoundManager* Get_SoundManager() const { return _SoundManager.get(); }
  ztAdMobManager* Get_AdMobManager() const { return _AdMobManager.get(); }
  ztFriendManager* Get_FriendManager() const { return _FriendManager.get(); }
  ztRecordManager* Get_RecordManager() const { return _RecordManager.get(); }

  // Loads the profile, runs every manager's Create in list order, starts the title music
  // and (Mode not 0) shows the title screen and hides the score bar.
  void Create();
  void Update();
  void Fixed_Update();

  // Whole milliseconds since this object manager was made.
  int64_t Get_TickCount();

  void Log(std::string_view) {}
  // Information / error line to the engine log, and a report to the log server.
  void Url_Log(std::string_view str);
  void Error_Log(std::string_view str);

  // First loaded object (active or not, templates included) with exactly this name that
  // carries a component of `kind`; any object of that name when kind is empty.
  eng::Object* Find(std::string_view name, std::string_view kind = {}) const;
  // The component T of the first object with that name that has one.
  template <class T>
  T* Find(std::string_view name) const {
    if (eng::Object* o = Find(name, T::kKind)) return o->Get<T>();
    return nullptr;
  }
  // p itself, a direct child, then depth first below each child; null when absent.
  eng::Object* FindEx(std::string_view Name, eng::Object* p) const;

  // The rewarded-ad provider to use now (see iAdsType of the settings).
  ztIAdsManager* Get_AdsManager();
  // 0 continue mode, 1 warp mode; ad SDK B first, then ad SDK A.
  void Set_AdsMode(int iMode);

  // The managers in driving order, and their names (trace, tests).
  const std::vector<ztIManager*>& Get_ManagerList() const { return _ManagerList; }
  const std::vector<std::string>& Get_ManagerNames() const { return _ManagerNames; }

 private:
  void _Report(int iType, std::string_view str);
  void _Add(ztIManager* m, const char* name);

  std::unique_ptr<ztProfile> _Profile;
  std::unique_ptr<ztSetting> _Setting;
  std::unique_ptr<ztCBManager> _CBManager;
  std::unique_ptr<ztFBManager> _FBManager;
  std::unique_ptr<ztGUIManager> _GUIManager;
  std::unique_ptr<ztStrManager> _StrManager;
  std::unique_ptr<ztMapManager> _MapManager;
  std::unique_ptr<ztCharManager> _CharManager;
  std::unique_ptr<ztSkinManager> _SkinManager;
  std::unique_ptr<ztSoundManager> _SoundManager;
  std::unique_ptr<ztCacheManager> _CacheManager;
  std::unique_ptr<ztUAdsManager> _UAdsManager;
  std::unique_ptr<ztAdMobManager> _AdMobManager;
  std::unique_ptr<ztFriendManager> _FriendManager;
  std::unique_ptr<ztRecordManager> _RecordManager;
  ztStopWatch _StopWatch;
  std::vector<ztIManager*> _ManagerList;
  std::vector<std::string> _ManagerNames;
  bool _bDriveTraced = false, _bFixedTraced = false;
};
