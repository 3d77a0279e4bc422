#include "frame/cb_manager.h"

#include <exception>
#include <string>

#include "engine/core/trace.h"
#include "frame/main_behaviour.h"
#include "frame/object_manager.h"

namespace {
int64_t Now() {
  ztObjectManager* om = ztMain::Get_ObjMgr();
  return om ? om->Get_TickCount() : 0;
}
}  // namespace

void ztCBManager::Add_CallBack(int iTick, ztDelegate d) {
  if (d.Is_None()) return;
  _CbList.push_back({Now() + static_cast<int64_t>(iTick), std::move(d)});
}

void ztCBManager::Fixed_Update() {
  std::string failure;
  try {
    // Walk down from the length at the start: entries appended by a callback wait for
    // the next tick, and removing at i keeps the indexes below valid.
    for (size_t i = _CbList.size(); i-- > 0;) {
      if (i >= _CbList.size() || _CbList[i].d.Is_None()) continue;
      int64_t now = Now();
      if (now <= _CbList[i].iTick) continue;
      int64_t due = _CbList[i].iTick;
      // Move the delegate out first: the callback may add entries and move the list.
      ztDelegate d = std::move(_CbList[i].d);
      _CbList[i].d = ztDelegate();
      uint64_t clears = _iClears;
      d.Invoke();
      eng::Trace::Event("callback_fired", {{"due", due}, {"now", now}});
      // A callback that cleared the list took its own entry with it; whatever it added
      // since is new and waits for the next tick.
      if (_iClears != clears) return;
      _CbList.erase(_CbList.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return;
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "unknown error";
  }
  Clear();
  if (ztObjectManager* om = ztMain::Get_ObjMgr())
    om->Error_Log("CBManager fixed update error : " + failure);
}
