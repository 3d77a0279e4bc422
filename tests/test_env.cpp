// Linked into every test: defaults for the environment that tests and the engine read,
// so a test binary run by hand behaves as under ctest.
#include <cstdlib>

namespace {
struct TestEnvironment {
  TestEnvironment() {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("TT_SOURCE_DIR", TT_SOURCE_DIR, 0);
    setenv("TT_BINARY_DIR", TT_BINARY_DIR, 0);
  }
} const environment;
}  // namespace
