// Base of every manager. The object manager drives Create, Update and Fixed_Update;
// the other hooks are for managers that want them. All do nothing here.
#pragma once

class ztIManager {
 public:
  virtual ~ztIManager() = default;
  virtual void Create() {}
  virtual void ReLoad() {}
  virtual void On_Invoke() {}
  virtual void Update() {}
  virtual void Fixed_Update() {}
  virtual void On_Login() {}
  virtual void On_ReLogin() {}
};
