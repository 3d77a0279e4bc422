// Shared pieces of the pilots that fly the game headless to write tap scripts: a
// section's good line, and an offline store and server set-up.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/loop/engine.h"
#include "engine/loop/setup.h"
#include "engine/platform/random.h"
#include "engine/scene/loader.h"
#include "engine/scene/registry.h"
#include "engine/store/store.h"
#include "frame/config.h"
#include "game/direct_play.h"
#include "game/register.h"

namespace pilot {

constexpr double kFrame = 1.0 / 60.0;

// The good line of a section (maps/NAME.line.json, written by build_levels.py): points
// (x, y) in map units, followed by the coins.
struct Line {
  std::vector<std::pair<float, float>> points;
  float Length() const { return points.empty() ? 0 : points.back().first; }
  // Height of the line at map x (linear between points, flat past the ends).
  float At(float x) const {
    if (points.empty()) return 0.5f;
    if (x <= points.front().first) return points.front().second;
    for (size_t i = 1; i < points.size(); i++) {
      auto [x0, y0] = points[i - 1];
      auto [x1, y1] = points[i];
      if (x <= x1) return x1 > x0 ? y0 + (y1 - y0) * (x - x0) / (x1 - x0) : y1;
    }
    return points.back().second;
  }
};

// False when the section has no line file or it is not a JSON object.
inline bool ReadLine(const std::string& content, const std::string& section, Line& line) {
  std::ifstream in(content + "/maps/" + section + ".line.json");
  if (!in) return false;
  auto j = nlohmann::json::parse(in, nullptr, false);
  if (!j.is_object()) return false;
  for (auto& p : j["points"]) line.points.emplace_back(p[0].get<float>(), p[1].get<float>());
  return true;
}

// "TOOL SECTION OUT.txt [--seed N] [--content DIR]"; false (after the usage line) when
// the words are off.
struct Args {
  std::string section, out;
  std::string content;
  uint64_t seed = 1;
};
inline bool ParseArgs(int argc, char** argv, const char* tool, const std::string& content,
                      Args& a) {
  a.content = content;
  bool ok = argc >= 3;
  if (ok) {
    a.section = argv[1];
    a.out = argv[2];
  }
  for (int i = 3; ok && i < argc; i += 2) {
    std::string f = argv[i];
    if (i + 1 >= argc)
      ok = false;
    else if (f == "--seed")
      a.seed = std::stoull(argv[i + 1]);
    else if (f == "--content")
      a.content = argv[i + 1];
    else
      ok = false;
  }
  if (!ok) std::fprintf(stderr, "usage: %s SECTION OUT.txt [--seed N] [--content DIR]\n", tool);
  return ok;
}

// A fresh store in a temporary folder of that name, and server addresses that nothing
// answers, so a pilot's run neither reads nor changes the player's data.
inline void UseOfflineStore(const std::string& name) {
  namespace fs = std::filesystem;
  fs::path data = fs::temp_directory_path() / name;
  fs::remove_all(data);
  fs::create_directories(data);
  eng::Store::Default().Open((data / "store.db").string());
  ztConfig::Get().Set("server_url", "http://127.0.0.1:9/");
  ztConfig::Get().Set("log_server_url", "http://127.0.0.1:9/");
}

// The game scene in headless direct play of one section, set up as the executable does.
struct DirectPlay {
  eng::Engine engine;

  // "" when the section plays, else the line to print.
  std::string Start(const std::string& content, const std::string& section, uint64_t seed) {
    eng::Random::Global().Seed(seed);
    eng::SetUp(engine, content);
    RegisterAllComponents(eng::ComponentRegistry::Global());
    auto loaded = eng::LoadSceneFile(content + "/scenes/game.json", engine.GetScene());
    if (!loaded.read) return "cannot read the game scene";
    return ztDirect_Play(engine.GetScene(), section);
  }
};

}  // namespace pilot
