// The stand-in SDK in process: callbacks come in a later frame, never inside the call,
// and the dialogs are driven by their buttons' names, against a real tumbleton-social.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "engine/loop/engine.h"
#include "engine/store/store.h"
#include "engine/ui/ui_root.h"
#include "engine/ui/widget.h"
#include "sdk/social/local_social.h"
#include "server/server_process.h"
#include "support/game_process.h"
#include "support/temp_dir.h"

namespace {

using sdk::social::Result;

// Each test gets its own service process, database and store in a temporary directory, and an SDK
// pointed at that service. A test makes an SDK call, then runs frames until the callback has
// changed something the test watches.
class LocalSdkTest : public testing::Test {
 protected:
  void SetUp() override {
    service = std::make_unique<tt_test::ServerProcess>(
        dir.Path(), std::vector<std::string>{"--db", dir.File("social.db"), "--fixtures",
                                             std::string(TT_SOURCE_DIR) + "/content/social"});
    // A fatal failure here makes gtest skip the test body, so no test runs with a null sdk.
    ASSERT_TRUE(service->Started()) << service->Log();
    store.Open(dir.File("store.db"));
    sdk = Make("http://127.0.0.1:" + std::to_string(service->Port()) + "/");
  }
  std::unique_ptr<sdk::social::LocalSdk> Make(const std::string& url) {
    return std::make_unique<sdk::social::LocalSdk>(
        engine, store, sdk::social::LocalSettings{url, "1000000000000001", 5});
  }
  // Runs frames until `done` or 20 s of wall time; clicks `button` when it is live.
  bool Frames(const std::function<bool()>& done, const std::string& button = "") {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      engine.Frame(1.0 / 60);
      // The dialog may not be up yet, so the click is repeated after each frame until the
      // condition holds.
      if (!button.empty()) eng::UISystem::Of(engine).ClickObject(button);
      // Engine time moves 1/60 s a frame however fast the loop spins; the sleep gives the service
      // process real time to answer.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  // Members are destroyed in reverse order: the SDK goes before the store and engine it was built
  // with, and the service before the directory that holds its database.
  tt::TempDir dir;
  std::unique_ptr<tt_test::ServerProcess> service;
  eng::Engine engine;
  eng::Store store;
  std::unique_ptr<sdk::social::LocalSdk> sdk;
};

TEST_F(LocalSdkTest, CallbacksNeverComeInsideTheCall) {
  std::vector<std::string> got;
  auto record = [&](const char* what) {
    return [&got, what](const Result& r) {
      got.push_back(std::string(what) + (r.error ? " error" : " ok"));
    };
  };
  // Nobody is logged in yet, so both calls fail, and the failures too must wait for a frame.
  sdk->Graph("me?fields=name", sdk::social::Method::Get, record("graph"));
  sdk->SendAppRequest({}, record("invite"));
  bool ready = false;
  sdk->Init([&] { ready = true; });
  EXPECT_TRUE(got.empty());
  EXPECT_FALSE(ready);
  engine.Frame(1.0 / 60);
  EXPECT_TRUE(ready);
  EXPECT_EQ(got, (std::vector<std::string>{"graph error", "invite error"}));
  got.clear();
  sdk->LogIn("public_profile,user_friends", record("login"));
  EXPECT_TRUE(got.empty());
  ASSERT_TRUE(Frames([&] { return !got.empty(); }, "SN_LoginContinue"));
  EXPECT_EQ(got, (std::vector<std::string>{"login ok"}));
  EXPECT_EQ(sdk->UserId(), "1000000000000001");
  EXPECT_EQ(store.GetString("sn_user"), "1000000000000001");
  EXPECT_EQ(eng::UISystem::Of(engine).Modal(), nullptr);  // the dialog is down again
}

TEST_F(LocalSdkTest, APhotoPostedThroughTheFormIsStored) {
  bool in = false;
  sdk->LogIn("public_profile,publish_actions", [&](const Result&) { in = true; });
  ASSERT_TRUE(Frames([&] { return in; }, "SN_LoginContinue"));
  sdk::social::Form form;
  std::string png =
      tt::ReadFile(std::string(TT_SOURCE_DIR) + "/content/social/pictures/1000000000000001.png");
  form.AddData("image", png, "screenshot.png", "image/png");
  form.AddText("message", "Tumbleton.  The latest and best flappy game release in 2017!");
  // Stays empty until the callback runs, which tells no answer yet from a failed one.
  std::optional<Result> posted;
  sdk->Graph(
      "me/photos", sdk::social::Method::Post, [&](const Result& r) { posted = r; }, &form);
  ASSERT_TRUE(Frames([&] { return posted.has_value(); }));
  ASSERT_FALSE(posted->error) << *posted->error;
  auto j = nlohmann::json::parse(posted->text);
  EXPECT_TRUE(j["post_id"].is_string());
}

TEST_F(LocalSdkTest, ASecondDialogWhileOneIsUpFails) {
  std::vector<std::string> got;
  sdk->LogIn("public_profile", [&](const Result& r) { got.push_back(r.error ? *r.error : "ok"); });
  // Refused because the first login is still pending. This error arrives first, since the first
  // call waits for the cancel click and then adds "ok".
  sdk->LogIn("public_profile", [&](const Result& r) { got.push_back(r.error ? *r.error : "ok"); });
  ASSERT_TRUE(Frames([&] { return got.size() == 2; }, "SN_LoginCancel"));
  EXPECT_EQ(got, (std::vector<std::string>{"a dialog is already open", "ok"}));
  // A cancelled login reports no error, so the user id is what shows that nobody was logged in.
  EXPECT_EQ(sdk->UserId(), "");
}

}  // namespace
