/*
 * Runs map parsing as a job of the shared WorkAhead queue. Queue and Take build the same key from
 * the path, which is how Take finds a queued parse, and both pass ParseMapFile, so the result does
 * not depend on which one started it.
 */
#include "engine/tilemap/prefetch.h"

#include "engine/core/work_ahead.h"

namespace eng {
namespace {
std::string Key(const std::string& file) {
  return "map:" + file;
}
}  // namespace

ParsedMap ParseMapFile(const std::string& file) {
  ParsedMap out;
  out.map = std::make_shared<tiled::Map>();
  out.ok = tiled::LoadMapFile(file, *out.map, out.errors);
  return out;
}

MapPrefetch& MapPrefetch::Global() {
  static MapPrefetch prefetch;
  return prefetch;
}

void MapPrefetch::SetEnabled(bool on) {
  WorkAhead::SetEnabled(on);
}

bool MapPrefetch::Enabled() {
  return WorkAhead::Enabled();
}

void MapPrefetch::SetHeld(bool held) {
  WorkAhead::SetHeld(held);
}

void MapPrefetch::Queue(const std::string& file) {
  // The path is captured by value because the job may run after this call has returned.
  WorkAhead::Global().QueueOf<ParsedMap>(Key(file), [file] { return ParseMapFile(file); });
}

ParsedMap MapPrefetch::Take(const std::string& file) {
  return WorkAhead::Global().TakeOf<ParsedMap>(Key(file), [&file] { return ParseMapFile(file); });
}

void MapPrefetch::Stop() {
  WorkAhead::Global().Stop();
}

}  // namespace eng
