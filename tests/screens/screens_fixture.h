// The frame's test set-up with a UI: the UI, tween and animation kinds registered, the
// animation system running, and a scene of panels loaded beside the entry behaviour.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/anim/anim_system.h"
#include "frame_fixture.h"

class ztIFormBase;
class ztGUIManager;
namespace eng {
class Object;
}

class ScreensTest : public FrameTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Loads the first scene file, the entry behaviour with that Mode and the other files
  // (so their behaviours start after the entry behaviour), runs one frame so the
  // managers are created, and waits for the settings.
  void Start(const std::vector<std::string>& files, int mode = 1);
  // The game's own UI (content/ui/ui_root.json) over empty stage objects and a pig.
  void Start_Game(int mode = 1) {
    Start({std::string(TT_CONTENT_DIR) + "/ui/ui_root.json",
           std::string(TT_FIXTURE_DIR) + "/stages.json"},
          mode);
  }
  // A fixture under tests/fixtures/screens.
  void Start_Fixture(const std::string& name, int mode = 1) {
    Start({std::string(TT_FIXTURE_DIR) + "/" + name}, mode);
  }

  ztGUIManager& Gui();
  ztIFormBase& Form(int id);
  eng::Object* Obj(const std::string& name);
  // The click the UI package delivers for the button object of that name.
  void Click(const std::string& name);
  // Frames of 20 ms (one physics tick each) until `ms` of the object manager's clock.
  void Wait_Ms(int ms);
  int Errors(const std::string& text) const { return log_.Count(eng::LogLevel::Error, text); }
  // Count of trace events `ev` whose field `key` equals `value`.
  int Count(const std::string& ev, const std::string& key, const nlohmann::json& value) const;

  std::unique_ptr<eng::AnimSystem> anim_;
};
