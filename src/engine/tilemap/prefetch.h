// Tiled maps parsed ahead on the engine's work-ahead thread (engine/core/work_ahead.h),
// so a map group that becomes live later only has to build its objects. What a caller
// gets never depends on timing: Take hands over the finished parse, or parses on the spot
// one not finished (after a moment's wait for one under way) or never queued.
//
// Off (SetEnabled(false), which turns off all work ahead) Take parses on the caller's
// thread: for runs that fork or save and restore their own memory, where a second thread
// must not exist. Turning it off stops the worker and drops what was queued.
// Queue and Take: one thread at a time (see work_ahead.h); the worker only parses.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/tilemap/tiled.h"

namespace eng {

struct ParsedMap {
  bool ok = false;
  std::shared_ptr<tiled::Map> map;
  std::vector<std::string> errors;
};

class MapPrefetch {
 public:
  static MapPrefetch& Global();

  static void SetEnabled(bool on);
  static bool Enabled();
  // Holds all work ahead back (WorkAhead::SetHeld): a window start until its first frame.
  static void SetHeld(bool held);

  // Starts parsing `file` (a full path) on the worker when it is not parsed or queued.
  void Queue(const std::string& file);
  // The parse of `file`: the queued one (briefly waited for), else one made now.
  ParsedMap Take(const std::string& file);
  // Drops what is queued and waits for the parse under way (if any).
  void Stop();
};

ParsedMap ParseMapFile(const std::string& file);

}  // namespace eng
