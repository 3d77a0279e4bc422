// A real engine with physics and animators, a scene built from JSON (the entry object, a
// pig with its body, collider and animator, ground and "sky"), the trace collected and
// the log captured. Each test builds the rest of the scene it needs.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/loop/engine.h"
#include "support/temp_dir.h"

namespace eng {
class Object;
class Rigidbody2D;
}  // namespace eng
class ztObjectManager;
class ztPlayer;
class ztCharData;
class ztMapManager;

namespace game_test {

using nlohmann::json;

// Scene objects as the scene loader reads them.
json Object(const std::string& name, json components = json::array(), json children = json::array(),
            json position = {0, 0});
// The pig: dynamic body, circle collider, animator with the pig's states, ztPlayer.
json Pig(json player_fields = json::object(), float gravity_scale = 1);
// A static solid box; "sky" is the ceiling the pig ignores.
json Solid(const std::string& name, float x, float y, float w, float h);
// A trigger box under a parent object (for barriers: parent "barrier").
json Trigger(const std::string& name, float x, float y, float w, float h,
             json components = json::array());
// Stage_1 .. Stage_n, each with Tilemap{k}_1 .. _{sections} (+ _B) under it.
json Stages(int n, int sections, bool with_canvas = true);

class GameTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Loads "Main" (ztMain with the mode), the ground (top at y -4), "sky" (bottom at 5)
  // and the given objects; runs no frame.
  void Load(int mode, json objects, float ground_top = -4);
  // Runs frames of 0.02 s: one physics tick each.
  void Ticks(int n);
  // Runs ticks until `done` or `max` ticks; true when done.
  bool TicksUntil(const std::function<bool()>& done, int max = 2000);
  // A tap that falls on no widget, seen by the next frame.
  void Tap();
  // Ensures the stage table exists (the download has not run in tests).
  void Stage_Table(std::vector<int> sections);

  ztObjectManager& Om();
  ztPlayer& Pig();
  eng::Rigidbody2D& Body();
  ztCharData& Data();
  ztMapManager& Map();
  eng::Object* Find(const std::string& name);

  // Trace events of one kind; count of events of a kind matching a field.
  std::vector<json> Events(const std::string& ev) const;
  int Count(const std::string& ev, const std::string& key = {}, const json& value = {}) const;
  int Sounds(int index) const { return Count("sound", "index", index); }
  int Displays(int form) const { return Count("display", "form", form); }

  tt::TempDir dir_;
  eng::LogCapture log_;
  std::unique_ptr<eng::Engine> engine_;
  std::vector<json> events_;
};

}  // namespace game_test
