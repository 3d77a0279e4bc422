// Shared set-up of the data tests: the default store on a fresh file in a temp folder,
// a second connection to read what was really written, and a frame pump for tasks.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "engine/core/trace.h"
#include "engine/loop/engine.h"
#include "engine/store/store.h"
#include "frame/config.h"
#include "frame/main_behaviour.h"
#include "frame/object_manager.h"
#include "support/local_http_server.h"
#include "support/temp_dir.h"

class DataTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(eng::Store::Default().Open(StorePath())); }
  void TearDown() override { eng::Store::Default().Close(); }

  std::string StorePath() const { return dir_.File("store.db"); }

  // What the file holds under `key`, read through its own connection.
  std::string RawString(const std::string& key) const {
    eng::Store raw;
    EXPECT_TRUE(raw.Open(StorePath()));
    return raw.GetString(key);
  }
  int RawInt(const std::string& key) const {
    eng::Store raw;
    EXPECT_TRUE(raw.Open(StorePath()));
    return raw.GetInt(key);
  }
  bool RawHas(const std::string& key) const {
    eng::Store raw;
    EXPECT_TRUE(raw.Open(StorePath()));
    return raw.Has(key);
  }
  // Writes as an earlier run of the game would have.
  void RawSetInt(const std::string& key, int value) { eng::Store::Default().SetInt(key, value); }
  void RawSetString(const std::string& key, const std::string& value) {
    eng::Store::Default().SetString(key, value);
  }

  // The next start of the application on the same store file.
  void Restart() {
    eng::Store::Default().Close();
    ASSERT_TRUE(eng::Store::Default().Open(StorePath()));
  }

  // Runs frames of the engine until `done` answers true (false when it never does).
  static bool RunUntil(eng::Engine& engine, const std::function<bool()>& done,
                       int max_frames = 3000) {
    for (int i = 0; i < max_frames; i++) {
      if (done()) return true;
      engine.Frame(1.0 / 60.0);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }

 private:
  tt::TempDir dir_;
};

// The game as it starts: an engine, a scene with the entry behaviour, the real object
// manager. The game server is whatever the test gives; error reports go to a local log
// server of their own.
class GameTest : public DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    saved_config_ = ztConfig::Get();
    ztConfig::Get().log_server_url = log_server_.BaseUrl();
    eng::Trace::SetSink([this](const nlohmann::json& ev) { events_.push_back(ev); });
  }
  void TearDown() override {
    Stop();
    eng::Trace::SetSink(nullptr);
    ztConfig::Get() = saved_config_;
    DataTest::TearDown();
  }

  // Makes the entry behaviour with the game server at `server_url` (which makes the
  // object manager) and, unless told not to, runs the first frame (its Create).
  void StartGame(const std::string& server_url, bool first_frame = true) {
    ztConfig::Get().server_url = server_url;
    engine_ = std::make_unique<eng::Engine>();
    eng::Object* main = engine_->GetScene().NewObject("Main");
    main->Add<ztMain>();
    engine_->GetScene().FinishLoad();
    ASSERT_NE(ztMain::Get_ObjMgr(), nullptr);
    if (first_frame) engine_->Frame(1.0 / 60.0);
  }
  // Ends the process: the object manager and the engine go.
  void Stop() {
    ztMain::Shutdown();
    engine_.reset();
  }
  // Quits and starts the game again on the same store file.
  void RestartGame(const std::string& server_url) {
    Stop();
    Restart();
    StartGame(server_url);
  }

  bool Run(const std::function<bool()>& done) { return RunUntil(*engine_, done); }
  // Runs until the log server or the game server has seen `count` requests.
  bool RunUntilRequests(const tt::LocalHttpServer& server, size_t count) {
    return Run([&] { return server.RequestCount() >= count; });
  }
  // Runs until no request of the game is in flight and no task waits any more.
  bool RunIdle() {
    return Run([&] { return engine_->Tasks().Count() == 0; });
  }

  // Trace events of this kind ("action", "http", ...).
  std::vector<nlohmann::json> Events(const std::string& ev) const {
    std::vector<nlohmann::json> out;
    for (const auto& e : events_)
      if (e.value("ev", "") == ev) out.push_back(e);
    return out;
  }

  ztObjectManager& Om() { return *ztMain::Get_ObjMgr(); }

  tt::LocalHttpServer log_server_;
  std::unique_ptr<eng::Engine> engine_;
  std::vector<nlohmann::json> events_;

 private:
  ztConfig saved_config_;
};
