// Form base. For now only whether a form is on screen, which the stand-in screen
// manager's Display sets.
#pragma once

class ztIFormBase {
 public:
  explicit ztIFormBase(int iFormID) : _iFormID(iFormID) {}
  virtual ~ztIFormBase() = default;
  int Get_FormID() const { return _iFormID; }
  virtual bool Get_Active() { return _bActive; }
  void Set_Active(bool bActive) { _bActive = bActive; }

 private:
  int _iFormID;
  bool _bActive = false;
};
