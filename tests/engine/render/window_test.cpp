// The fixture scene in a real window on SDL's default renderer, when a display is there
// (xvfb-run -a). Its own executable because the X11, GL and D-Bus libraries that SDL
// loads keep a few allocations past their unloading, where no suppression can name them:
// this binary alone runs without the leak check (address and undefined checks stay on).
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/core/scene.h"
#include "engine/render/demo_scenes.h"
#include "engine/render/render_fixture.h"

extern "C" const char* __asan_default_options() {
  return "detect_leaks=0";
}

namespace {

std::string GoldenPath() {
  return render_test::FixtureDir() + "/golden_scene.png";
}
std::string OutPath(const char* name) {
  return render_test::BinaryDir() + "/" + name;
}

// Runs only with a display: SDL's default (GL) renderer in a real window.
class WindowTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY (run under xvfb-run -a)";
    setenv("SDL_VIDEODRIVER", "x11", 1);
    render_test::UseFixtureContent();
    window = eng::Renderer::CreateWindow();
    ASSERT_NE(window, nullptr);
    eng::BuildFixtureScene(scene);
  }
  void TearDown() override {
    window.reset();
    SDL_Quit();
    setenv("SDL_VIDEODRIVER", "dummy", 1);
  }
  // Pumps until the window reports its new size (the X server answers in its own time).
  bool ResizeTo(int w, int h) {
    SDL_SetWindowSize(window->Window(), w, h);
    for (int i = 0; i < 200; i++) {
      for (auto& e : window->PollEvents())
        if (e.type == eng::WindowEvent::Type::Resized && e.width == w && e.height == h) return true;
      SDL_Delay(5);
    }
    return false;
  }
  std::unique_ptr<eng::Renderer> window;
  eng::Scene scene;
};

// Its output differs from the software renderer in many edge pixels, so it is compared
// loosely; both images are written to the build folder for a look.
TEST_F(WindowTest, FixtureSceneOpensInAWindow) {
  EXPECT_TRUE(window->IsWindow());
  for (int i = 0; i < 3; i++) {
    window->PollEvents();
    window->DrawScene(scene);
    if (i == 2) {
      eng::Image back = window->ReadPixels();
      EXPECT_GE(back.width, 480);
      eng::SavePNG(back, OutPath("window_backbuffer.png"));
    }
    window->Present();
  }
  eng::Image shot = window->Capture(scene);
  ASSERT_EQ(shot.width, 480);
  ASSERT_EQ(shot.height, 800);
  eng::SavePNG(shot, OutPath("window_capture.png"));
  eng::Image golden = eng::LoadImageFile(GoldenPath());
  eng::ImageDiff d = eng::CompareImages(shot, golden, 48);
  EXPECT_LT(d.fraction, 0.05) << window->DeviceName() << ": " << d.differing << " pixels differ";
  RecordProperty("device", window->DeviceName());
}

// A wide window shows the design area in the middle with bars on both sides, and pointer
// positions come out in design pixels.
TEST_F(WindowTest, LetterboxAndEventsInDesignPixels) {
  ASSERT_TRUE(ResizeTo(960, 800));
  // GL picks up the new drawable size with the next buffer swap.
  window->DrawScene(scene);
  window->Present();
  window->DrawScene(scene);
  eng::Image back = window->ReadPixels();
  window->Present();
  ASSERT_EQ(back.width, 960);
  eng::SavePNG(back, OutPath("window_letterbox.png"));
  EXPECT_EQ(back.At(100, 400), 0x000000ffu) << "bar";
  EXPECT_EQ(back.At(860, 400), 0x000000ffu) << "bar";
  EXPECT_NE(back.At(480, 300), 0x000000ffu) << "scene";

  Uint32 id = SDL_GetWindowID(window->Window());
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.windowID = id;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = SDL_PRESSED;
  e.button.x = 240 + 100;
  e.button.y = 300;
  SDL_PushEvent(&e);
  e = {};
  e.type = SDL_KEYDOWN;
  e.key.windowID = id;
  e.key.keysym.sym = SDLK_SPACE;
  SDL_PushEvent(&e);
  e = {};
  e.type = SDL_FINGERDOWN;
  e.tfinger.windowID = id;
  e.tfinger.fingerId = 7;
  e.tfinger.x = (240 + 120) / 960.0f;
  e.tfinger.y = 0.5f;
  SDL_PushEvent(&e);
  e = {};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);

  using T = eng::WindowEvent::Type;
  std::vector<eng::WindowEvent> got;
  for (auto& w : window->PollEvents())
    if (w.type != T::MouseMove && w.type != T::FocusGained && w.type != T::FocusLost &&
        w.type != T::Resized)
      got.push_back(w);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].type, T::MouseDown);
  EXPECT_EQ(got[0].position, (eng::Vec2{100, 300}));
  EXPECT_EQ(got[0].button, 1);
  EXPECT_EQ(got[1].type, T::KeyDown);
  EXPECT_EQ(got[1].key, "Space");
  EXPECT_EQ(got[2].type, T::TouchDown);
  EXPECT_EQ(got[2].finger, 7);
  EXPECT_NEAR(got[2].position.x, 120, 0.5);
  EXPECT_NEAR(got[2].position.y, 400, 0.5);
  EXPECT_EQ(got[3].type, T::Quit);
}

}  // namespace
