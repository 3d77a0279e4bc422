// The game frame with a pig in the scene, the settings loaded (the built-in document:
// the test server answers "ok" to "server.txt") and easy reach of the game flow.
#pragma once

#include <cstdio>
#include <initializer_list>

#include "data/char_data.h"
#include "data/setting.h"
#include "engine/store/store.h"
#include "engine/ui/widget.h"
#include "frame/common.h"
#include "frame_fixture.h"
#include "game/char_manager.h"
#include "game/map_manager.h"
#include "game/player.h"

class FlowTest : public FrameTest {
 protected:
  // Stored values as an earlier run of the game left them (call before Start).
  void Stored(const std::string& key, int value) { eng::Store::Default().SetInt(key, value); }
  // An installation that already has its account.
  void Account(int uid) {
    eng::Store::Default().SetString("devicekey", "test-device");
    Stored("uid", uid);
  }

  // Entry behaviour with that Mode, the pig, every manager created, settings loaded.
  void Start(int mode = 1) {
    Load(mode);
    eng::Object* pig = engine_->GetScene().NewObject("Player");
    pig->Add<ztPlayer>();
    Panels(engine_->GetScene(), {Common::ZT_FORM_SCORE, Common::ZT_FORM_DEAD});
    Populate(engine_->GetScene());
    engine_->GetScene().FinishLoad();
    Frames(1);
    ASSERT_TRUE(PumpUntil([&] { return Om().Get_Setting()->StageData.has_value(); }));
    player_ = Cm().Get_Player();
    ASSERT_NE(player_, nullptr);
    player_->GetObject()->SetActive(true);  // as the first section load does
    Frames(1);
    ASSERT_EQ(player_->Get_PData(), Cm().Get_PData());
  }
  // Bare panels for these screens (inactive), so the screen manager can show them.
  static void Panels(eng::Scene& scene, std::initializer_list<int> forms) {
    for (int id : forms) {
      char name[16];
      std::snprintf(name, sizeof name, "IT_%05d", id);
      eng::Object* o = scene.NewObject(name);
      o->Add<eng::Panel>();
      o->SetActive(false);
    }
  }
  // More scene objects, made before the first frame.
  virtual void Populate(eng::Scene&) {}
  ztCharManager& Cm() { return *Om().Get_CharManager(); }
  ztCharData& Data() { return *Cm().Get_PData(); }
  // Runs frames of 20 ms (one physics tick each) for `ms` milliseconds.
  void RunMs(int ms) { Frames(ms / 20); }

  ztPlayer* player_ = nullptr;
};
