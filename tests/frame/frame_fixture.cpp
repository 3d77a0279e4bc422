/*
 * Builds a complete engine around each test and takes it down again. The store, the configuration
 * and the trace sink are shared by the whole process, so SetUp prepares them before making the
 * engine, and the engine's first events are already recorded. A test then calls Load, moves time
 * on with Frames or PumpUntil, and reads the results from events_ through Events, Names and Http.
 */
#include "frame_fixture.h"

#include <chrono>
#include <thread>

#include "engine/scene/loader.h"
#include "engine/scene/registry.h"
#include "engine/store/store.h"
#include "frame/config.h"
#include "frame/kinds.h"

const std::vector<std::string> kManagerOrder = {
    "ztCBManager",    "ztFBManager",     "ztGUIManager",   "ztStrManager",   "ztMapManager",
    "ztCharManager",  "ztSkinManager",   "ztSoundManager", "ztCacheManager", "ztUAdsManager",
    "ztAdMobManager", "ztFriendManager", "ztRecordManager"};

void FrameTest::SetUp() {
  ztRegister_Kinds(eng::ComponentRegistry::Global());
  // A failed ASSERT ends SetUp, and GoogleTest then skips the test body but still runs TearDown,
  // where resetting an empty engine_ does nothing.
  ASSERT_TRUE(eng::Store::Default().Open(store_dir_.File("store.db")));
  ztConfig::Get() = ztConfig{};
  ASSERT_EQ(ztConfig::Get().Set("server_url", server_.BaseUrl()), "");
  ASSERT_EQ(ztConfig::Get().Set("log_server_url", ""), "");
  eng::Trace::SetSink([this](const nlohmann::json& e) { events_.push_back(e); });
  engine_ = std::make_unique<eng::Engine>();
}

// The sink holds a pointer to this fixture, so it must be removed before the fixture dies. It goes
// after the engine, so that events sent during its destruction still land in events_.
void FrameTest::TearDown() {
  ztMain::Shutdown();
  engine_.reset();
  eng::Trace::SetSink(nullptr);
  eng::Store::Default().Close();
}

ztMain* FrameTest::Load(int mode, const std::string& name) {
  // The title track's source is there, as in the game's scene: the object manager
  // starts it in Create.
  std::string text = R"({"version":1,"objects":[{"name":"MU_001","components":[{"type":)"
                     R"("AudioSource"}]},{"name":")" +
                     name + R"(","components":[{"type":"ztMain","Mode":)" + std::to_string(mode) +
                     "}]}]}";
  auto r = eng::LoadSceneText(text, engine_->GetScene(), "test.json");
  EXPECT_TRUE(r.Ok());
  // Takes the newest object, which works because the entry is written last in the text above. A
  // second Load in the same test therefore returns the second entry.
  eng::Object* o = engine_->GetScene().Objects().back();
  return o->Get<ztMain>();
}

void FrameTest::Frames(int n, double dt) {
  for (int i = 0; i < n; i++) engine_->Frame(dt);
}

// Each round moves the game clock by 20 ms and sleeps 10 ms so that network work can proceed; 500
// rounds make at least 5 s of real time. The last call catches a condition met by the final frame.
bool FrameTest::PumpUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 500; i++) {
    if (done()) return true;
    engine_->Frame(0.02);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

std::vector<nlohmann::json> FrameTest::Events(const std::string& ev) const {
  std::vector<nlohmann::json> out;
  for (auto& e : events_)
    if (e["ev"] == ev) out.push_back(e);
  return out;
}

std::vector<std::string> FrameTest::Names(const std::string& ev) const {
  std::vector<std::string> out;
  for (auto& e : Events(ev)) out.push_back(e.value("name", ""));
  return out;
}

// Each match overwrites the one before, so the last one wins.
nlohmann::json FrameTest::Http(const std::string& part) const {
  nlohmann::json found;
  for (auto& e : Events("http"))
    if (e["url"].get<std::string>().find(part) != std::string::npos) found = e;
  return found;
}
