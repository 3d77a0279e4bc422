// The game's own screens over a scene with the two cameras, a headless renderer for the
// share screenshot, a FakeSdk as the social network and a picture host on the local
// test server. Tests that need the real game server start it with Start_Server.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "engine/render/renderer.h"
#include "fake_sdk.h"
#include "screens_fixture.h"
#include "server_process.h"

class ztFBManager;
class ztFriendManager;
class ztCacheManager;
class ztCharData;
namespace eng {
class Label;
class Button;
class TextureWidget;
class Texture;
class Image;
}  // namespace eng

class SocialTest : public ScreensTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The game's UI and stage objects, the cameras, every manager created.
  void Begin();
  // The real game server on loopback becomes the game server (reports still go to the
  // local test server).
  void Start_Server();
  // A new account on the real server: its uid. Linked to `fb` and given a run when asked.
  int Seed_Player(const std::string& fb, int score = 0, int stage_m = 0, int stage_s = 0);
  // GET on the real server; the body ("" on failure).
  std::string Server_Get(const std::string& target);

  ztFBManager& Fb();
  ztFriendManager& Friends();
  ztCacheManager& Cache();
  ztCharData& Data();
  eng::Label* Label(const std::string& name);
  eng::Button* Button(const std::string& name);
  eng::TextureWidget* Texture(const std::string& name);
  // Logs in as `id` through an invitation-free Init (SDK set up, login answered).
  void Log_In(const std::string& id);
  // Requests finished so far whose URL holds `part` (from the trace).
  int Requests(const std::string& part) const;

  // PNG bytes of a w x h picture of one colour.
  static std::string Png(int w, int h, uint32_t rgba);
  std::shared_ptr<eng::Texture> NoImage() const;

  FakeSdk* sdk_ = nullptr;
  std::unique_ptr<eng::Renderer> renderer_;
  std::filesystem::path server_dir_;
  std::unique_ptr<tt_test::ServerProcess> game_server_;
  std::string base_;
};
