// Delayed one-shot callbacks, fired on the first physics tick after they fall due. Due
// times are on the object manager's millisecond clock (real time, so a paused game holds
// them back and fires them on the first physics tick after the pause).
#pragma once

#include <cstdint>
#include <vector>

#include "frame/delegate.h"
#include "frame/manager.h"

struct ztCB {
  int64_t iTick = 0;  // due time, ms of Get_TickCount
  ztDelegate d;       // none once fired
};

class ztCBManager : public ztIManager {
 public:
  // Runs d iTick ms from now (negative: due at once); a none d is ignored.
  void Add_CallBack(int iTick, ztDelegate d);
  // Drops every pending callback without running it (a callback may call it too).
  void Clear() {
    _CbList.clear();
    _iClears++;
  }
  // Fires what is due, the last added first; callbacks added meanwhile wait a tick.
  void Fixed_Update() override;

  size_t Count() const { return _CbList.size(); }

 private:
  std::vector<ztCB> _CbList;
  uint64_t _iClears = 0;  // bumped by Clear: the walk's indexes are stale after one
};
