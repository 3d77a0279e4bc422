// Runs the real game executable in a temporary folder, as the tests that drive it do.
#pragma once

#include <string>

#include "support/temp_dir.h"

namespace tt {

struct GameRun {
  int code = -1;  // exit code; -1 when it did not exit normally
  std::string out, err;
};

// Runs `prefix 'binary' args` (args and prefix are shell words) inside `dir`, with its
// standard output and error captured into files there.
GameRun RunGame(const std::string& binary, const TempDir& dir, const std::string& args,
                const std::string& prefix = "");

// The whole file; "" when it cannot be read.
std::string ReadFile(const std::string& path);

// "xvfb-run -a" starting its display search at a number of this process's own, so that
// tests running at once do not race for the same display.
std::string XvfbRun();

}  // namespace tt
