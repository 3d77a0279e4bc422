/*
 * Builds the game world the screen tests run in: components registered, an animation system on the
 * engine, and a scene document put together in memory and loaded as text. Start has to come before
 * the helpers that go through Om(), because the managers first exist after the frame it runs.
 */
#include "screens_fixture.h"

#include <filesystem>

#include "data/setting.h"
#include "engine/anim/animation.h"
#include "engine/core/scene.h"
#include "engine/scene/loader.h"
#include "engine/scene/registry.h"
#include "engine/ui/tween.h"
#include "engine/ui/ui_root.h"
#include "engine/ui/widget.h"
#include "game/register.h"
#include "screens/form_base.h"
#include "screens/gui_manager.h"

void ScreensTest::SetUp() {
  FrameTest::SetUp();
  RegisterAllComponents(eng::ComponentRegistry::Global());
  anim_ = std::make_unique<eng::AnimSystem>(*engine_);
}

void ScreensTest::TearDown() {
  // The animation system was built on *engine_, so it is dropped before the base class tears down.
  ztMain::Shutdown();
  anim_.reset();
  FrameTest::TearDown();
}

void ScreensTest::Start(const std::vector<std::string>& files, int mode) {
  nlohmann::json objects = nlohmann::json::array();
  // Needs at least one path, since front() on an empty vector is undefined.
  objects.push_back({{"include", files.front()}});
  objects.push_back({{"name", "Main"}, {"components", {{{"type", "ztMain"}, {"Mode", mode}}}}});
  for (size_t i = 1; i < files.size(); i++) objects.push_back({{"include", files[i]}});
  nlohmann::json doc = {{"version", 1}, {"objects", objects}};
  auto r = eng::LoadSceneText(doc.dump(), engine_->GetScene(), "test.json");
  ASSERT_TRUE(r.Ok()) << (r.errors.empty() ? "" : r.errors.front());
  Frames(1);
  // The settings come from the local server's answer or the built-in document.
  ASSERT_TRUE(PumpUntil([this] { return Om().Get_Setting()->StageData.has_value(); }));
}

ztGUIManager& ScreensTest::Gui() {
  return *Om().Get_GUIManager();
}

ztIFormBase& ScreensTest::Form(int id) {
  ztIFormBase* f = Gui().Get_Form(id);
  EXPECT_NE(f, nullptr) << id;
  return *f;
}

eng::Object* ScreensTest::Obj(const std::string& name) {
  return engine_->GetScene().Find(name);
}

void ScreensTest::Click(const std::string& name) {
  ASSERT_TRUE(eng::UISystem::Of(*engine_).ClickObject(name)) << name;
}

void ScreensTest::Wait_Ms(int ms) {
  // The loop ends once the clock is past until + 20, so Wait_Ms(600) takes a little over 620 ms.
  int64_t until = Om().Get_TickCount() + ms;
  while (Om().Get_TickCount() <= until + 20) Frames(1);
}

int ScreensTest::Count(const std::string& ev, const std::string& key,
                       const nlohmann::json& value) const {
  int n = 0;
  // An event that lacks the key is not counted, even for a null value.
  for (auto& e : Events(ev))
    if (e.contains(key) && e[key] == value) n++;
  return n;
}
