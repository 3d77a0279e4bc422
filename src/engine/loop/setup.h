// The engine as the game, its pilots and the benchmarks run it, set up in one call: where
// content lives, and the systems every run of the game's scene needs. Drawing is not part
// of it (a window, a headless renderer or none is the caller's choice).
// Main thread only; it calls nothing back.
#pragma once

#include <string>

namespace eng {

class Engine;

struct SetupOptions {
  // Animation and the UI, with input handed to the UI first; off for a bare physics run.
  bool presentation = true;
};

// Main thread, before the first frame. Points the content folder (ContentPath) and the
// resource loader's search at `content_dir`, registers the engine's component kinds, and
// adds the systems, which the engine keeps as long as it lives.
void SetUp(Engine& engine, const std::string& content_dir, SetupOptions options = {});

}  // namespace eng
