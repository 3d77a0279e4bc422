// The renderer service: a real window on SDL's default renderer (480x800 design size,
// resizable, letterboxed, high-DPI aware, vsync), or a headless software renderer into an
// SDL surface for tests and screenshots. Both draw the same scene the same way.
//
// Headless needs no display; the window needs SDL video (set SDL_VIDEODRIVER=dummy before
// making anything SDL when no display is wanted).
// Main thread only; it calls nothing back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/camera.h"
#include "engine/render/image.h"
#include "engine/render/texture.h"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
struct SDL_Window;

namespace eng {

class Scene;
class Renderable;
class Renderer;

// What the window reports, for the input module (no dependency on it here).
struct WindowEvent {
  enum class Type {
    Quit,
    Resized,
    FocusGained,
    FocusLost,
    MouseDown,
    MouseUp,
    MouseMove,
    KeyDown,
    KeyUp,
    TouchDown,
    TouchMove,
    TouchUp,
  };
  Type type = Type::Quit;
  Vec2 position;              // mouse and touch: design pixels from the top-left corner
  int button = 0;             // mouse: 1 left, 2 middle, 3 right
  int64_t finger = 0;         // touch: finger id
  std::string key;            // keys: SDL key name ("Space", "Escape", "A")
  bool repeat = false;        // keys: auto-repeat
  int width = 0, height = 0;  // resized: window size in screen points
};

struct WindowOptions {
  std::string title = "Tumbleton";
  int width = 480, height = 800;  // design size, also the first window size
  bool vsync = true;
  bool hidden = false;
};

// An offscreen target of its own size; cameras render into it and it reads back.
class RenderTexture {
 public:
  RenderTexture(Renderer& renderer, int width, int height);
  ~RenderTexture();
  RenderTexture(const RenderTexture&) = delete;
  RenderTexture& operator=(const RenderTexture&) = delete;

  bool Valid() const { return texture_ != nullptr; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // Fills with a colour (alpha included).
  void Clear(Color c);
  // Reads the pixels back (RGBA).
  Image Read();
  SDL_Texture* Sdl() const { return texture_; }

 private:
  Renderer& renderer_;
  SDL_Texture* texture_ = nullptr;
  int width_, height_;
};

// One textured rectangle in scene units.
struct Quad {
  Texture* texture = nullptr;
  RectI src;               // texture pixels
  Vec2 position;           // scene point where the pivot sits
  Vec2 size;               // units; a negative side mirrors the quad around the pivot
  Vec2 pivot{0.5f, 0.5f};  // fraction from the left and bottom edges
  float rotation = 0;      // degrees, counter-clockwise
  Color color;             // multiplies the texture, alpha included
};

class Renderer {
 public:
  // Null and an error line when SDL cannot make it.
  static std::unique_ptr<Renderer> CreateHeadless(int width = 480, int height = 800);
  static std::unique_ptr<Renderer> CreateWindow(const WindowOptions& options = {});
  // SDL's video start-up on its own: the display connection and, on desktops, the desktop
  // bus, whose library may fork a helper that runs code in the copy. Call it before any
  // thread starts, so that copy finds no lock held; CreateWindow then finds it done. Each
  // successful call is paired with StopVideo. False with an error line.
  static bool StartVideo(std::string& error);
  static void StopVideo();
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  bool IsWindow() const { return window_ != nullptr; }
  // Design size in pixels (the window is letterboxed to it).
  int Width() const { return width_; }
  int Height() const { return height_; }
  // The graphics device's name as SDL reports it ("software", "opengl", ...).
  std::string DeviceName() const;
  SDL_Renderer* Sdl() const { return sdl_; }
  SDL_Window* Window() const { return window_; }

  // Draws every live camera of the scene, in depth order, into the frame.
  void DrawScene(Scene& scene);
  // Draws one camera's renderers into a render texture (clearing when the camera clears).
  void RenderCamera(Scene& scene, const Camera& camera, RenderTexture& target);
  // Draws the scene into a render texture of the design size and reads it back: the
  // screenshot, the same on both backends.
  Image Capture(Scene& scene);
  // Pixels of the frame drawn so far (headless: the surface; window: the back buffer at
  // its real size). Call before Present.
  Image ReadPixels();
  // Shows the frame (window only). After the first, the game controllers start.
  void Present();
  // Window only: fills the screen (letterboxed as ever) or goes back to a window; false
  // headless or when the display refuses.
  bool SetFullscreen(bool on);
  // The window's own flag, as SDL reports it (false without a window).
  bool IsFullscreen() const;

  // Window events since the last call (headless: none). Mouse and touch positions are
  // mapped into the design size through the letterbox.
  std::vector<WindowEvent> PollEvents();

  // Draws one quad with the view's projection (renderables call this).
  void DrawQuad(const View& view, const Quad& quad);
  // Number of quads drawn since the renderer was made.
  uint64_t QuadCount() const { return quads_; }

 private:
  struct Listed {
    Camera* camera;
    Renderable* r;
    size_t seq;  // place among the scene's components: the draw order's last key
  };

  Renderer() = default;
  void DrawCameras(Scene& scene, const std::vector<const Camera*>& only, int width, int height);
  const Scene* listed_scene_ = nullptr;
  uint64_t listed_version_ = 0;
  std::vector<Listed> listed_;

  SDL_Texture* Prescaled(Texture& texture, const RectI& src, int w, int h);
  void SweepPrescaled();

  // The software renderer blends unscaled copies several times faster than scaled ones,
  // so it draws scaled sprites from copies stretched once to their on-screen size.
  struct ScaledKey {
    uint64_t texture, version;
    int x, y, w, h, out_w, out_h;
    bool operator==(const ScaledKey&) const = default;
  };
  struct ScaledHash {
    size_t operator()(const ScaledKey& k) const;
  };
  struct Scaled {
    SDL_Texture* texture;
    uint64_t used;
  };
  std::unordered_map<ScaledKey, Scaled, ScaledHash> scaled_;
  bool software_ = false;
  uint64_t draws_ = 0;

  SDL_Window* window_ = nullptr;
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* sdl_ = nullptr;
  int width_ = 480, height_ = 800;
  uint64_t quads_ = 0;
  bool video_ = false;
  bool controllers_ = false;  // game controllers started (after the first frame shown)
};

}  // namespace eng
