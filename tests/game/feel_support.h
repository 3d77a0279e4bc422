// Shared by the feel tests that run the real executable: its trace read back, events
// found in order, the fixtures, and the keys-only way through the game.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace feel {

using nlohmann::json;

inline std::vector<json> ReadTrace(const std::string& path) {
  std::vector<json> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) out.push_back(json::parse(line));
  return out;
}

// Index of the first event at or after `from` with every field of `want`; npos: none.
inline size_t Find(const std::vector<json>& trace, const json& want, size_t from = 0) {
  if (from == std::string::npos) return from;
  for (size_t i = from; i < trace.size(); i++) {
    bool ok = true;
    for (auto& [k, v] : want.items()) ok = ok && trace[i].contains(k) && trace[i][k] == v;
    if (ok) return i;
  }
  return std::string::npos;
}

inline std::string Fixture(const std::string& name) {
  return std::string(TT_SOURCE_DIR) + "/tests/fixtures/feel/" + name;
}

// Each step is found after the one before it.
inline void ExpectSteps(const std::vector<json>& trace, const std::vector<json>& steps) {
  size_t at = 0;
  for (const json& step : steps) {
    at = Find(trace, step, at);
    ASSERT_NE(at, std::string::npos) << "missing " << step.dump();
    at++;
  }
}

// keys.txt and gamepad.txt: from the title through a death, a restart, a pause and its
// resume, another death, back to the title, and the settings opened and closed there.
inline std::vector<json> KeySteps() {
  return {
      {{"ev", "click"}, {"id", 1}},                // Enter: start
      {{"ev", "click"}, {"id", 1102}},             // Space: the ready card
      {{"ev", "jump"}},                            // Up
      {{"ev", "display"}, {"form", 10100}},        // game over
      {{"ev", "ui_focus"}, {"name", "BU_10103"}},  // Tab: the focus on restart
      {{"ev", "ui_focus"}, {"name", "BU_10105"}},  // Right: menu
      {{"ev", "ui_focus"}, {"name", "BU_10103"}},  // Left: restart
      {{"ev", "click"}, {"id", 10103}},            // Enter
      {{"ev", "click"}, {"id", 1102}},             // Space
      {{"ev", "jump"}},                            // Space again
      {{"ev", "click"}, {"id", 1001}},             // Escape: pause
      {{"ev", "click"}, {"id", 1200}},             // Escape: resume
      {{"ev", "display"}, {"form", 10100}},        // game over
      {{"ev", "ui_focus"}, {"name", "BU_10105"}},  // the focus came back on restart; Right
      {{"ev", "click"}, {"id", 10105}},            // Enter: menu
      {{"ev", "display"}, {"form", 0}},            // the title
      {{"ev", "ui_focus"}, {"name", "BU_00007"}},  // Up: from start to the gear
      {{"ev", "click"}, {"id", 7}},                // Enter: the settings
      {{"ev", "click"}, {"id", 10701}},            // Escape: closed, back on the title
  };
}

}  // namespace feel
