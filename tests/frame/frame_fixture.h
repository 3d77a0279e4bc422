// A real engine with a scene holding the entry behaviour, a local server standing in for
// the game and log servers, the trace and the log captured.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/trace.h"
#include "engine/loop/engine.h"
#include "frame/main_behaviour.h"
#include "frame/object_manager.h"
#include "support/ads_fakes.h"
#include "support/local_http_server.h"
#include "support/temp_dir.h"

class FrameTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Loads a scene with one object "Main" carrying ztMain with that Mode; returns it.
  ztMain* Load(int mode = 1, const std::string& name = "Main");
  // Runs frames of `dt` seconds (0.02: one physics tick each, the clock +20 ms).
  void Frames(int n, double dt = 0.02);
  // Runs frames, letting real time pass, until `done` or about five seconds went by.
  bool PumpUntil(const std::function<bool()>& done);
  ztObjectManager& Om() { return *ztMain::Get_ObjMgr(); }

  // The events of one kind, and one field of each.
  std::vector<nlohmann::json> Events(const std::string& ev) const;
  std::vector<std::string> Names(const std::string& ev) const;
  // The last finished HTTP request whose URL contains `part` (null json when none).
  nlohmann::json Http(const std::string& part) const;

  // Ad SDKs that never fill unless a test says so (made first, gone last).
  tt::AdsFakes ads_;
  tt::LocalHttpServer server_;
  tt::TempDir store_dir_;  // the key-value store of the game, fresh for each test
  eng::LogCapture log_;
  std::unique_ptr<eng::Engine> engine_;
  std::vector<nlohmann::json> events_;
};

// The managers in the order they are made and driven.
extern const std::vector<std::string> kManagerOrder;
