// Tiled maps parsed ahead on one worker thread, so a map group that becomes live later
// only has to build its objects. What a caller gets never depends on timing: Take hands
// over the finished parse, waits for one under way, or parses on the spot one that has
// not begun (or was never queued).
//
// Off (SetEnabled(false)) no thread is started and Take parses on the caller's thread:
// for runs that fork or save and restore their own memory, where a second thread must
// not exist. Turning it off stops the worker and drops what was queued.
// Held (SetHeld(true)), the worker does not start: queued maps wait, and Take parses a
// map not begun on the spot as ever. A window start holds it until its first frame is
// shown, so the start-up has the machine to itself.
// Queue and Take: one thread at a time (the loop's, or a start-up worker while the loop
// waits for it); the worker only parses into its own results.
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
  ~MapPrefetch();

  static void SetEnabled(bool on);
  static bool Enabled();
  static void SetHeld(bool held);

  // Starts parsing `file` (a full path) on the worker when it is not parsed or queued.
  void Queue(const std::string& file);
  // The parse of `file`: the queued one (waited for), else one made now.
  ParsedMap Take(const std::string& file);
  // Drops what is queued and waits for the parse under way (if any).
  void Stop();

 private:
  struct Impl;
  Impl& Get();
  std::unique_ptr<Impl> impl_;
};

ParsedMap ParseMapFile(const std::string& file);

}  // namespace eng
