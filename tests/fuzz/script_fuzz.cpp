// libFuzzer target: input scripts (--input). Events come out sorted by time, each from a
// line of the script.
#include <cstdlib>

#include "engine/input/script.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  eng::InputScript script = eng::ParseInputScript(fuzz::Text(data, size));
  for (size_t i = 1; i < script.events.size(); i++)
    if (script.events[i].seconds < script.events[i - 1].seconds) std::abort();
  (void)script.DurationSeconds();
  return 0;
}
