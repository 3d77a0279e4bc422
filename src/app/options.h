// Command-line flags of the game executable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct AppOptions {
  bool headless = false;
  std::optional<int64_t> frames;  // stop after this many frames
  std::optional<uint64_t> seed;
  std::string data_dir;     // empty: the user's data folder
  std::string trace;        // JSON-lines trace file
  std::string frame_times;  // each frame's main-thread time, and when the first was shown
  std::string scene;        // empty: <content>/scenes/game.json
  std::string content_dir;  // empty: the built-in content folder
  std::string config;       // empty: <content>/config.json
  // Build settings from flags, as (config key, value), applied over the config file.
  std::vector<std::pair<std::string, std::string>> settings;
  // The ad stand-ins' settings from --ads KEY=VALUE, applied over the file's "ads" block.
  std::vector<std::pair<std::string, std::string>> ads;
  // "FILE@SECONDS": save a PNG of the frame drawn at that real time (several allowed).
  std::vector<std::string> screenshots;
  std::string input;     // a timed input script to play
  std::string record;    // write the run to this replay file
  std::string replay;    // play this replay file back
  bool check = false;    // search for a way through the directly played section
  std::string solution;  // --check: write the found way here as a replay
  int beam = 24;         // --check: live paths kept at each decision point
  std::string direct;    // a section to play at once without screens ("Tilemap1_3")
  std::vector<std::string> social_calls;  // SDK calls to make at start (app/social_calls.h)
  bool help = false;
};

// Reads argv[1..]; "--flag value" and "--flag=value" both work. Returns "" or the one
// line to print ("tumbleton: unknown flag --x").
std::string ParseOptions(int argc, const char* const* argv, AppOptions& out);

// The usage text for --help.
const char* UsageText();
