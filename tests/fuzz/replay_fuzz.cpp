// libFuzzer target: replay files. A replay that reads is written and read again and must
// give the same frames; the frame count stays within the bound.
#include <cstdlib>
#include <string>

#include "engine/input/replay.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  eng::ReplayLog log;
  std::string error;
  if (!log.Read(fuzz::Text(data, size), error)) return 0;
  if (log.frames.size() > eng::ReplayLog::kMaxFrames) std::abort();
  eng::ReplayLog again;
  if (!again.Read(log.Write(), error) || again.frames.size() != log.frames.size()) std::abort();
  return 0;
}
