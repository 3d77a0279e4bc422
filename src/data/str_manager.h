// Play-log upload queue: documents (JSON texts) wait here, the first fifteen mirrored
// in the store under "str1" to "str15" so they survive a restart, and go to the game
// server's save endpoint one at a time, oldest first, at most one start per 6 seconds
// of game time, and never while a run is in progress. An entry leaves the queue only
// when its own upload completed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/loop/task.h"
#include "frame/manager.h"

class ztStrManager : public ztIManager {
 public:
  // Refills the queue from "str1" to "str15" (empty texts skipped), adding only the
  // stored documents it does not hold already.
  void Create() override;
  // Starts the next upload when allowed (see the header comment).
  void Fixed_Update() override;

  // Queues a finished document and rewrites the stored slots.
  void Add_String(const std::string& str);
  // Queues {"type","uid","point","score","data"} in memory only; nothing without a
  // user id.
  void Add_String(const std::string& type, const std::string& str);

  // The pending documents, oldest first.
  std::vector<std::string> Get_StrList() const;
  // True while an upload is in flight.
  bool Is_Sending() const { return _iSending != 0; }

  // Told of every document queued with the untyped Add_String (a run's record rides
  // beside its play log).
  static std::function<void(const std::string&)>& On_Queued();

  // "{0}json/save?j={1}" for one document, the document encoded as a query component.
  static std::string Save_Url(const std::string& str);

 private:
  struct Entry {
    uint64_t id;
    std::string str;
  };
  void _Save_Str();
  bool _In_Run() const;
  eng::Task _Url_Str(uint64_t id, std::string str);

  float _fTime = 0;
  std::vector<Entry> _StrList;
  uint64_t _iNextID = 1;
  uint64_t _iSending = 0;  // id of the entry being uploaded, 0 when none
};
