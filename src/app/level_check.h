// The level checker: searches for a tap sequence that completes the section the scene
// plays directly (Mode 0), by running the real loop without drawing. Breadth first over
// decision points (tap or no tap every few frames); each live path is a saved state of
// this process (app/check/page_states.h), so no path is ever simulated twice. Builds whose
// allocator the store cannot follow (sanitizers), or TT_CHECK_FORK=1 in the environment,
// keep each path as a forked process paused at its decision point instead.
// Paths that end in nearly the same pig state (position, speed, hearts, grace) are merged,
// and at most `beam` of them go on at each point.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace eng {
class Engine;
}

struct Level_Check_Options {
  int beam = 24;             // live paths kept at each decision point
  int decision_frames = 6;   // frames between decision points (0.1 s at 60 fps)
  double max_seconds = 240;  // game time after which a path that lives on counts as lost
  double frame_seconds = 1.0 / 60;
  std::string solution;   // write the found path here as a replay file
  nlohmann::json header;  // replay header fields (seed, content, scene, settings...)
};

// Runs the search on the loaded scene (no frame run yet). Prints one JSON line with the
// verdict and figures to stdout. Returns 0 when passable, 1 when not, 2 on a failure to
// search.
int Run_Level_Check(eng::Engine& engine, const Level_Check_Options& options);
