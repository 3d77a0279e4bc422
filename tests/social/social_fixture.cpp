/*
 * Runs the game's social code against a fake SDK, with picture requests sent to the fixture's own
 * server and, on request, a real game server process. SetUp installs the SDK and the renderer;
 * Begin then loads the scene and creates the managers that the accessors and Log_In reach through
 * Om(). Start_Server has to come before Server_Get and Seed_Player, which both use its process. An
 * ASSERT in a helper leaves only that helper, so the calling test runs on unless it checks for the
 * failure.
 */
#include "social_fixture.h"

#include <fstream>
#include <nlohmann/json.hpp>

#include "data/char_data.h"
#include "engine/render/renderer.h"
#include "engine/render/resources.h"
#include "engine/render/texture.h"
#include "engine/ui/widget.h"
#include "engine/util/text.h"
#include "frame/config.h"
#include "game/char_manager.h"
#include "http_client.h"
#include "social/cache_manager.h"
#include "social/fb_manager.h"
#include "social/friend_manager.h"

void SocialTest::SetUp() {
  ScreensTest::SetUp();
  auto& res = eng::ResourceLoader::Global();
  // The loader is global and can still hold the content root from an earlier test, so the root is
  // added only when a known texture does not load.
  if (!res.LoadTexture("Social/no_image")) res.AddRoot(TT_CONTENT_DIR);
  auto sdk = std::make_unique<FakeSdk>();
  // Ownership moves to the SDK registry below; this raw pointer is good only until TearDown
  // replaces the instance.
  sdk_ = sdk.get();
  sdk::social::SetInstance(std::move(sdk));
  ASSERT_EQ(ztConfig::Get().Set("picture_host", server_.BaseUrl() + "graph/"), "");
  renderer_ = eng::Renderer::CreateHeadless();
  ASSERT_NE(renderer_, nullptr);
  engine_->SetService<eng::Renderer>(renderer_.get());
}

void SocialTest::TearDown() {
  // The screens go down first, while the SDK and the renderer they may use still exist; the engine
  // was given only a raw pointer to the renderer.
  ScreensTest::TearDown();
  sdk::social::SetInstance(nullptr);
  sdk_ = nullptr;
  renderer_.reset();
  if (game_server_) game_server_->Stop();
}

void SocialTest::Begin() {
  std::filesystem::path cams = std::filesystem::path(store_dir_.Path()) / "cameras.json";
  nlohmann::json doc = {
      {"version", 1},
      {"objects",
       {{{"name", "Camera"},
         {"components", {{{"type", "Camera"}, {"OrthoSize", 5}, {"Background", "#7ec8f0"}}}}},
        {{"name", "UI_Camera"},
         {"components",
          {{{"type", "Camera"},
            {"OrthoSize", 5},
            {"Depth", 1},
            {"IsUI", true},
            {"Clear", false}}}}}}}};
  {
    // The inner scope closes the stream, so the whole document is on disk before Start reads it.
    std::ofstream f(cams);
    f << doc.dump();
  }
  Start({std::string(TT_CONTENT_DIR) + "/ui/ui_root.json",
         std::string(TT_FIXTURE_DIR) + "/stages.json", cams.string()});
}

void SocialTest::Start_Server() {
  server_dir_ = std::filesystem::path(store_dir_.Path()) / "server";
  std::filesystem::create_directories(server_dir_);
  // The server gets the same check prefix as the game's config, because Seed_Player hashes that
  // prefix into the runs it reports.
  game_server_ = std::make_unique<tt_test::ServerProcess>(
      server_dir_,
      std::vector<std::string>{"--db", (server_dir_ / "server.db").string(), "--check-prefix",
                               ztConfig::Get().check_prefix, "--create-rate", "1000/1000"});
  ASSERT_TRUE(game_server_->Started()) << game_server_->Log();
  base_ = "http://127.0.0.1:" + std::to_string(game_server_->Port()) + "/";
  ASSERT_EQ(ztConfig::Get().Set("server_url", base_), "");
  ASSERT_EQ(ztConfig::Get().Set("log_server_url", server_.BaseUrl()), "");
}

std::string SocialTest::Server_Get(const std::string& target) {
  tt_test::Reply r = tt_test::Get(game_server_->Port(), target);
  return r.status == 200 ? r.body : "";
}

int SocialTest::Seed_Player(const std::string& fb, int score, int stage_m, int stage_s) {
  // Counts on across the tests of one process, so each call has its own device key: the 26th is 30
  // zeros and "1a".
  static int next = 0;
  char key[33];
  std::snprintf(key, sizeof key, "%032x", ++next);
  // With exceptions turned off, a failed request's empty body parses to a discarded value, which
  // is no object, and the result is uid 0.
  auto created = nlohmann::json::parse(
      Server_Get(std::string("/character/create?device=") + key + "&sn=1&ver=1&platform=1"),
      nullptr, false);
  if (!created.is_object() || !created.contains("uid")) return 0;
  int uid = created["uid"].get<int>();
  if (!fb.empty()) {
    nlohmann::json link = {{"type", "save_fb"}, {"uid", uid}, {"fb", fb}, {"fb_name", fb}};
    if (Server_Get("/json/save?j=" + tt_test::Enc(link.dump())) != "ok") return 0;
  }
  if (score > 0) {
    // The "0" and the score run together, as do the two stage numbers: uid 7, score 120, stage 2
    // and 3 give the prefix followed by "7,0120,23".
    std::string check = ztConfig::Get().check_prefix + std::to_string(uid) + "," + "0" +
                        std::to_string(score) + "," + std::to_string(stage_m) +
                        std::to_string(stage_s);
    nlohmann::json log = {{"type", "log_play"},     {"uid", uid},         {"point", 0},
                          {"score", score},         {"stage_m", stage_m}, {"stage_s", stage_s},
                          {"m", eng::Md5Hex(check)}};
    if (Server_Get("/json/save?j=" + tt_test::Enc(log.dump())) != "ok") return 0;
  }
  return uid;
}

ztFBManager& SocialTest::Fb() {
  return *Om().Get_FBManager();
}
ztFriendManager& SocialTest::Friends() {
  return *Om().Get_FriendManager();
}
ztCacheManager& SocialTest::Cache() {
  return *Om().Get_CacheManager();
}
ztCharData& SocialTest::Data() {
  return *Om().Get_CharManager()->Get_PData();
}
eng::Label* SocialTest::Label(const std::string& name) {
  eng::Object* o = Obj(name);
  return o ? o->Get<eng::Label>() : nullptr;
}
eng::Button* SocialTest::Button(const std::string& name) {
  eng::Object* o = Obj(name);
  return o ? o->Get<eng::Button>() : nullptr;
}
eng::TextureWidget* SocialTest::Texture(const std::string& name) {
  eng::Object* o = Obj(name);
  return o ? o->Get<eng::TextureWidget>() : nullptr;
}

void SocialTest::Log_In(const std::string& id) {
  Fb().Init();
  ASSERT_TRUE(sdk_->Answer("init"));
  // Login can be answered only once the init answer has made the game ask for it. The id is pasted
  // into the JSON unescaped, so it must hold no quotes or backslashes.
  ASSERT_TRUE(sdk_->Answer("login", FakeSdk::Ok(R"({"user_id":")" + id + R"("})")));
  ASSERT_EQ(Fb().Get_FBID(), id);
}

int SocialTest::Requests(const std::string& part) const {
  int n = 0;
  for (auto& e : Events("http"))
    if (e["url"].get<std::string>().find(part) != std::string::npos) n++;
  return n;
}

std::string SocialTest::Png(int w, int h, uint32_t rgba) {
  eng::Image img(w, h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) img.Set(x, y, rgba);
  return eng::EncodePNG(img);
}

std::shared_ptr<eng::Texture> SocialTest::NoImage() const {
  return ztCacheManager::Get_NoImage();
}
