// The device profile: a random device key made once per installation, and the numeric
// user id the game server gives for it. Both live in the key-value store ("devicekey",
// "uid"). Load (called by the object manager before the managers create their state)
// starts the account-creation request while the device has no id.
#pragma once

#include <string>

#include "engine/loop/task.h"

class ztProfile {
 public:
  int Get_UID() const { return _iUID; }
  const std::string& Get_DeviceKey() const { return _stDeviceKey; }
  const std::string& Get_DeviceModel() const { return _stDeviceModel; }
  void Set_DeviceKey(const std::string& s) { _stDeviceKey = s; }  // memory only

  // The platform code of this build (ZT_ANDROID).
  int Get_Platform() const;
  // Development switch other code consults; false in the game as built.
  bool Check_Editor() const { return _bEditor; }
  void Set_Editor(bool bEditor) { _bEditor = bEditor; }
  // A fresh random number from 1 to 1e9 in the JSON float form ("4.351234E+08").
  std::string Get_Unique() const;
  // MD5 of the UTF-8 bytes as 32 lower-case hex digits.
  static std::string Md5(const std::string& strToEncrypt);

  // Reads the key and id; makes and stores a key on the first start; starts the
  // account-creation task while the id is 0.
  void Load();
  // The same with the device model name given (Load asks the platform).
  void Load(const std::string& stDeviceModel);
  // Stores "devicekey" and "uid".
  bool Save();

  // The account-creation request; on an answer it stores "uid" and tells the screens.
  eng::Task _Save_Account();

 private:
  void _Set_Bool(const std::string& Key, bool bValue);
  std::string _Make_DeviceKey(const std::string& model) const;
  void _Start_Account();

  bool _bEditor = false;
  int _iUID = 0;
  std::string _stDeviceKey;
  std::string _stDeviceModel;
};
