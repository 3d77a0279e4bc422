/*
 * Builds small scenes as JSON text and runs the game on them frame by frame, without a real
 * server. The free functions return scene nodes, which Load wraps between a fixed entry object,
 * ground and sky and passes to the scene loader. SetUp has to come first, then Load, and only then
 * the accessors, since they go through objects the scene creates. Trace events collect in events_
 * during the whole test, where Events and Count search them.
 */
#include "game_fixture.h"

#include "data/char_data.h"
#include "data/setting.h"
#include "engine/anim/anim_system.h"
#include "engine/core/object.h"
#include "engine/core/trace.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/world.h"
#include "engine/scene/loader.h"
#include "engine/scene/registry.h"
#include "engine/store/store.h"
#include "engine/ui/ui_root.h"
#include "frame/config.h"
#include "frame/main_behaviour.h"
#include "frame/object_manager.h"
#include "game/char_manager.h"
#include "game/map_manager.h"
#include "game/player.h"
#include "game/register.h"

namespace game_test {

json Object(const std::string& name, json components, json children, json position) {
  return {{"name", name},
          {"position", position},
          {"components", std::move(components)},
          {"children", std::move(children)}};
}

// The hurt and revive clips last 0.5 s, or 25 ticks of 0.02 s, and then pass to pig_run by
// themselves. pig_dead neither loops nor has a transition, so the animator does not leave it on
// its own.
json Pig(json player_fields, float gravity_scale) {
  json animator = {
      {"type", "Animator"},
      {"Data",
       {{"version", 1},
        {"default", "pig_idle"},
        {"states", json::array({{{"name", "pig_idle"}, {"length", 1}},
                                {{"name", "pig_run"}, {"length", 1}},
                                {{"name", "pig_hurt"}, {"length", 0.5}, {"loop", false}},
                                {{"name", "pig_dead"}, {"length", 1}, {"loop", false}},
                                {{"name", "pig_revive"}, {"length", 0.5}, {"loop", false}}})},
        {"transitions",
         json::array({{{"from", "pig_hurt"}, {"to", "pig_run"}, {"at_end", true}},
                      {{"from", "pig_revive"}, {"to", "pig_run"}, {"at_end", true}}})}}}};
  json player = {{"type", "ztPlayer"}};
  // Merges the caller's fields over the component, so an equal key replaces the one here; a value
  // that is not an object, such as null, is ignored.
  if (player_fields.is_object()) player.update(player_fields);
  return Object("Player", json::array({{{"type", "Rigidbody2D"},
                                        {"BodyType", "dynamic"},
                                        {"GravityScale", gravity_scale},
                                        {"FixedRotation", true}},
                                       {{"type", "CircleCollider2D"}, {"Radius", 0.4}},
                                       animator,
                                       player}));
}

json Solid(const std::string& name, float x, float y, float w, float h) {
  return Object(name, json::array({{{"type", "BoxCollider2D"}, {"Size", {w, h}}}}), json::array(),
                {x, y});
}

// The box is appended after the caller's components, so these must be an array or null, which
// push_back turns into an array.
json Trigger(const std::string& name, float x, float y, float w, float h, json components) {
  components.push_back({{"type", "BoxCollider2D"}, {"Size", {w, h}}, {"IsTrigger", true}});
  return Object(name, std::move(components), json::array(), {x, y});
}

// Stages(1, 3, false) gives Stage_1 with the children Tilemap1_1, Tilemap1_2, Tilemap1_3 and
// Tilemap1_B, in that order.
json Stages(int n, int sections, bool with_canvas) {
  json out = json::array();
  for (int m = 1; m <= n; m++) {
    json kids = json::array();
    for (int s = 1; s <= sections; s++)
      kids.push_back(Object("Tilemap" + std::to_string(m) + "_" + std::to_string(s)));
    kids.push_back(Object("Tilemap" + std::to_string(m) + "_B"));
    if (with_canvas) kids.push_back(Object("Canvas"));
    out.push_back(Object("Stage_" + std::to_string(m), json::array(), kids));
  }
  return out;
}

void GameTest::SetUp() {
  RegisterAllComponents(eng::ComponentRegistry::Global());
  ASSERT_TRUE(eng::Store::Default().Open(dir_.File("store.db")));
  // No settings server in these tests: the download fails at once and the built-in
  // table applies.
  ASSERT_EQ(ztConfig::Get().Set("server_url", "http://127.0.0.1:9/"), "");
  ASSERT_EQ(ztConfig::Get().Set("log_server_url", "http://127.0.0.1:9/"), "");
  // The sink captures this, so TearDown has to remove it before the fixture goes away.
  eng::Trace::SetSink([this](const json& e) { events_.push_back(e); });
  engine_ = std::make_unique<eng::Engine>();
  eng::PhysicsWorld::Of(*engine_);
  engine_->Adopt(std::make_unique<eng::AnimSystem>(*engine_));
  eng::UISystem::Of(*engine_);
}

// The managers shut down while the engine still exists, and the sink goes only after the engine,
// so events traced during its destruction still have a place to land.
void GameTest::TearDown() {
  ztMain::Shutdown();
  engine_.reset();
  eng::Trace::SetSink(nullptr);
  eng::Store::Default().Close();
}

void GameTest::Load(int mode, json objects, float ground_top) {
  json all = json::array();
  all.push_back(Object("Main", json::array({{{"type", "ztMain"}, {"Mode", mode}}})));
  // The position is the centre of the box: with ground_top 0 the centre is at -1 and the height of
  // 2 puts the surface at 0. The sky's underside is likewise at 5.
  all.push_back(Solid("ground", 0, ground_top - 1, 40, 2));
  all.push_back(Solid("sky", 0, 5.5f, 40, 1));
  // objects must be an array even for one node, because iterating a single JSON object would add
  // its field values instead.
  for (auto& o : objects) all.push_back(o);
  json doc = {{"version", 1}, {"objects", all}};
  auto r = eng::LoadSceneText(doc.dump(), engine_->GetScene(), "game_test.json");
  ASSERT_TRUE(r.Ok()) << (r.errors.empty() ? "" : r.errors.front());
  // Has to follow the scene load, since the settings are reached through the ztMain object created
  // there.
  Stage_Table({4, 5, 5, 5});
}

// Replaces the whole table: {4, 5, 5, 5} gives NumStage 4 and a first stage of 4 sections, with
// the other fields at their defaults.
void GameTest::Stage_Table(std::vector<int> sections) {
  ztSetting* s = Om().Get_Setting();
  s->NumStage = static_cast<int>(sections.size());
  std::vector<ztStageData> table(sections.size());
  for (size_t i = 0; i < sections.size(); i++) table[i].NumStageS = sections[i];
  s->StageData = table;
}

void GameTest::Ticks(int n) {
  for (int i = 0; i < n; i++) engine_->Frame(0.02);
}

// Tests before each frame and once more after the last, so max = 0 checks the condition without
// running a frame.
bool GameTest::TicksUntil(const std::function<bool()>& done, int max) {
  for (int i = 0; i < max; i++) {
    if (done()) return true;
    engine_->Frame(0.02);
  }
  return done();
}

// Press and release arrive at the same point with no frame between them.
void GameTest::Tap() {
  eng::UISystem::Of(*engine_).Pointer({eng::UiPointerEvent::Type::Down, {240, 400}});
  eng::UISystem::Of(*engine_).Pointer({eng::UiPointerEvent::Type::Up, {240, 400}});
}

ztObjectManager& GameTest::Om() {
  return *ztMain::Get_ObjMgr();
}

ztPlayer& GameTest::Pig() {
  return *Find("Player")->Get<ztPlayer>();
}

eng::Rigidbody2D& GameTest::Body() {
  return *Pig().GetObject()->Get<eng::Rigidbody2D>();
}

ztCharData& GameTest::Data() {
  return *Om().Get_CharManager()->Get_PData();
}

ztMapManager& GameTest::Map() {
  return *Om().Get_MapManager();
}

eng::Object* GameTest::Find(const std::string& name) {
  return engine_->GetScene().Find(name);
}

std::vector<json> GameTest::Events(const std::string& ev) const {
  std::vector<json> out;
  for (auto& e : events_)
    if (e["ev"] == ev) out.push_back(e);
  return out;
}

// An empty key counts every event of that name. Otherwise contains must come first, because
// reading an absent key from a const json is undefined.
int GameTest::Count(const std::string& ev, const std::string& key, const json& value) const {
  int n = 0;
  for (auto& e : events_)
    if (e["ev"] == ev && (key.empty() || (e.contains(key) && e[key] == value))) n++;
  return n;
}

}  // namespace game_test
