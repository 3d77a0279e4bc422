/*
 * Draws scenes through SDL, either into a window or into a memory surface with the software
 * renderer. A draw gathers the live cameras and renderables, sorts both, and lets each camera draw
 * the items that belong to it; those items call back into DrawQuad, which turns world units into
 * pixels. The SDL render target is shared state, so code that redirects it puts the old one back.
 * On the software renderer, scaled copies of textures are cached and aged by a draw counter. The
 * window side also turns SDL events into engine events and presents finished frames.
 */
#include "engine/render/renderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/trace.h"
#include "engine/loop/engine.h"
#include "engine/loop/interpolation.h"
#include "engine/render/renderable.h"

namespace eng {
namespace {

uint8_t Byte(float v) {
  // Adding 0.5 rounds to nearest: 0.5 becomes 128. Clamping first keeps values outside 0..1 from
  // wrapping round.
  return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

Image ReadTarget(SDL_Renderer* r, int w, int h) {
  Image img(w, h);
  // Reads whatever target is current, so callers set it beforehand. The pitch w * 4 matches
  // Image's unpadded rows.
  if (SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_RGBA32, img.rgba.data(), w * 4) != 0) {
    LogError(std::string("Read pixels: ") + SDL_GetError());
    return {};
  }
  return img;
}

// The camera a renderer draws with: its nearest ancestor camera, else the main one.
const Camera* CameraOf(const Object* o, const Camera* main) {
  for (; o; o = o->Parent())
    if (auto* c = o->Get<Camera>()) return c;
  return main;
}

}  // namespace

RenderTexture::RenderTexture(Renderer& renderer, int width, int height)
    : renderer_(renderer), width_(width), height_(height) {
  // The texture belongs to the renderer's SDL_Renderer, so a RenderTexture must be destroyed
  // before its Renderer.
  texture_ = SDL_CreateTexture(renderer.Sdl(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                               width, height);
  if (!texture_) LogError(std::string("Render texture: ") + SDL_GetError());
}

RenderTexture::~RenderTexture() {
  if (texture_) SDL_DestroyTexture(texture_);
}

void RenderTexture::Clear(Color c) {
  if (!texture_) return;
  // The old target is restored below, so this can be called in the middle of drawing to something
  // else.
  SDL_Texture* old = SDL_GetRenderTarget(renderer_.Sdl());
  SDL_SetRenderTarget(renderer_.Sdl(), texture_);
  SDL_SetRenderDrawColor(renderer_.Sdl(), Byte(c.r), Byte(c.g), Byte(c.b), Byte(c.a));
  SDL_RenderClear(renderer_.Sdl());
  SDL_SetRenderTarget(renderer_.Sdl(), old);
}

Image RenderTexture::Read() {
  if (!texture_) return {};
  SDL_Texture* old = SDL_GetRenderTarget(renderer_.Sdl());
  SDL_SetRenderTarget(renderer_.Sdl(), texture_);
  Image img = ReadTarget(renderer_.Sdl(), width_, height_);
  SDL_SetRenderTarget(renderer_.Sdl(), old);
  return img;
}

std::unique_ptr<Renderer> Renderer::CreateHeadless(int width, int height) {
  std::unique_ptr<Renderer> r(new Renderer());
  r->width_ = width;
  r->height_ = height;
  r->surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
  // The software renderer draws straight into surface_ and needs no window. If a step fails, the
  // destructor frees what was already made.
  if (r->surface_) r->sdl_ = SDL_CreateSoftwareRenderer(r->surface_);
  if (!r->sdl_) {
    LogError(std::string("Headless renderer: ") + SDL_GetError());
    return nullptr;
  }
  SDL_SetRenderDrawBlendMode(r->sdl_, SDL_BLENDMODE_BLEND);
  r->software_ = true;
  return r;
}

bool Renderer::StartVideo(std::string& error) {
  // SDL counts the starts of a subsystem, so each success here needs its own StopVideo; a window
  // holds a separate count.
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
  error = std::string("no video: ") + SDL_GetError();
  return false;
}

void Renderer::StopVideo() {
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::unique_ptr<Renderer> Renderer::CreateWindow(const WindowOptions& o) {
  std::unique_ptr<Renderer> r(new Renderer());
  r->width_ = o.width;
  r->height_ = o.height;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    LogError(std::string("Window: no video: ") + SDL_GetError());
    return nullptr;
  }
  // Set only after the start succeeded, so the destructor gives back exactly the count taken here,
  // on the failure paths below too.
  r->video_ = true;
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (o.hidden) flags |= SDL_WINDOW_HIDDEN;
  r->window_ = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                o.width, o.height, flags);
  if (!r->window_) {
    LogError(std::string("Window: ") + SDL_GetError());
    return nullptr;
  }
  // Flags 0 lets SDL pick its default driver and fall back to software; asking for
  // acceleration fails outright where no driver offers it.
  r->sdl_ = SDL_CreateRenderer(r->window_, -1, o.vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
  if (!r->sdl_) {
    LogError(std::string("Window renderer: ") + SDL_GetError());
    return nullptr;
  }
  SDL_RenderSetLogicalSize(r->sdl_, o.width, o.height);  // letterbox, never stretch
  SDL_SetRenderDrawBlendMode(r->sdl_, SDL_BLENDMODE_BLEND);
  // Asked of the driver SDL really chose, since it may have fallen back to software; the flag
  // turns on the scaled copies in DrawQuad.
  r->software_ = r->DeviceName() == "software";
  return r;
}

Renderer::~Renderer() {
  // Order matters: textures go before their renderer, the renderer before the surface or window it
  // draws to, and the video subsystem last.
  for (auto& [k, v] : scaled_) SDL_DestroyTexture(v.texture);
  if (sdl_) {
    Texture::ForgetRenderer(sdl_);
    SDL_DestroyRenderer(sdl_);
  }
  if (surface_) SDL_FreeSurface(surface_);
  if (window_) SDL_DestroyWindow(window_);
  if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::string Renderer::DeviceName() const {
  SDL_RendererInfo info;
  if (!sdl_ || SDL_GetRendererInfo(sdl_, &info) != 0) return "none";
  return info.name;
}

// An empty `only` draws all live cameras. Otherwise just those named draw, but the main camera and
// the owner of each item are still worked out from the whole scene, so a single camera shows the
// same items as in a full draw.
void Renderer::DrawCameras(Scene& scene, const std::vector<const Camera*>& only, int width,
                           int height) {
  std::vector<const Camera*> cameras;
  const Camera* main = nullptr;
  struct Item {
    Renderable* r;
    const Camera* camera;
    int layer, order;
    float z;
    size_t seq;
  };
  // Rebuilt on each call, because layer, order, z and liveness can change without the component
  // list changing.
  std::vector<Item> items;
  // The scene's cameras and renderables, found again only when its components change.
  if (&scene != listed_scene_ || scene.ComponentsVersion() != listed_version_) {
    // The cached pointers are usable only while ComponentsVersion stands still. The index i is
    // kept as the last tie-breaker between items.
    listed_scene_ = &scene;
    listed_version_ = scene.ComponentsVersion();
    listed_.clear();
    const auto& all = scene.AllComponents();
    for (size_t i = 0; i < all.size(); i++) {
      if (auto* cam = dynamic_cast<Camera*>(all[i]))
        listed_.push_back({cam, nullptr, i});
      else if (auto* r = dynamic_cast<Renderable*>(all[i]))
        listed_.push_back({nullptr, r, i});
    }
  }
  for (const Listed& l : listed_) {
    if (l.camera) {
      if (l.camera->IsLive()) cameras.push_back(l.camera);
    } else if (l.r->IsLive()) {
      items.push_back({l.r, nullptr, SortingLayerIndex(l.r->SortingLayer()), l.r->Order(),
                       l.r->GetObject()->Z(), l.seq});
    }
  }
  // Lower depth draws first and so ends up underneath; cameras of equal depth keep their load
  // order.
  std::stable_sort(cameras.begin(), cameras.end(),
                   [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
  // The main camera is the lowest non-UI one: with a UI camera at -1 and others at 0 and 5, it is
  // the one at 0. If there are only UI cameras, the lowest of them serves.
  for (auto* cam : cameras)
    if (!cam->is_ui) {
      main = cam;
      break;
    }
  if (!main && !cameras.empty()) main = cameras.front();
  // The ancestor search does not ask whether a camera is live, so an item under a camera that is
  // not live is drawn by none.
  for (auto& it : items) it.camera = CameraOf(it.r->GetObject(), main);
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    // Layer outranks order: layer 1 with order 5 is drawn before layer 2 with order 0. A larger z
    // is drawn later, on top.
    if (a.layer != b.layer) return a.layer < b.layer;
    if (a.order != b.order) return a.order < b.order;
    if (a.z != b.z) return a.z < b.z;
    return a.seq < b.seq;
  });

  if (cameras.empty() && only.empty()) {
    // No camera: draw everything with the default projection so nothing silently vanishes.
    SDL_SetRenderDrawColor(sdl_, 0, 0, 0, 255);
    SDL_RenderClear(sdl_);
    View v;
    v.width = width;
    v.height = height;
    // Ten world units fill the height, so a target 800 pixels high gets 80 pixels per unit.
    v.pixels_per_unit = height / 10.0f;
    for (auto& it : items) it.r->Draw(*this, v);
    return;
  }
  // Without an engine or this service, objects are drawn exactly where they stand.
  const Interpolation* smooth =
      scene.GetEngine() ? scene.GetEngine()->Service<Interpolation>() : nullptr;
  for (const Camera* cam : cameras) {
    if (!only.empty() && std::find(only.begin(), only.end(), cam) == only.end()) continue;
    if (cam->clear) {
      // A fill, not a clear: a clear would paint the letterbox bars as well.
      const Color& b = cam->background;
      SDL_FRect all{0, 0, static_cast<float>(width), static_cast<float>(height)};
      // Without blending the background replaces the pixels, alpha included; blending would let
      // earlier content show through a translucent one. The mode is put back for the drawing that
      // follows.
      SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_NONE);
      SDL_SetRenderDrawColor(sdl_, Byte(b.r), Byte(b.g), Byte(b.b), Byte(b.a));
      SDL_RenderFillRectF(sdl_, &all);
      SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_BLEND);
    }
    View v = cam->ViewFor(width, height);
    for (auto& it : items) {
      if (it.camera != cam) continue;
      // Bodies and scrolled maps are drawn between their last two physics states.
      Vec2 off = smooth ? smooth->DrawOffset(it.r->GetObject()) : Vec2{};
      if (off.x == 0 && off.y == 0) {
        it.r->Draw(*this, v);
        continue;
      }
      View shifted = v;
      // Moving the view back moves the object forward: with the center at 5 and an offset of 0.25
      // the center becomes 4.75, so an object at 5 appears 0.25 to the right.
      shifted.center = {v.center.x - off.x, v.center.y - off.y};
      it.r->Draw(*this, shifted);
    }
  }
}

void Renderer::DrawScene(Scene& scene) {
  // Comes before any drawing, so no copy is destroyed while this frame is using it. RenderCamera
  // does not pass through here and leaves the draw counter alone.
  SweepPrescaled();
  // Only the window itself has bars; while Capture has its own target set, this is skipped.
  if (window_ && !SDL_GetRenderTarget(sdl_)) {
    SDL_SetRenderDrawColor(sdl_, 0, 0, 0, 255);  // the letterbox bars
    SDL_RenderClear(sdl_);
  }
  DrawCameras(scene, {}, width_, height_);
}

size_t Renderer::ScaledHash::operator()(const ScaledKey& k) const {
  // Multiplying after each XOR makes the order of the parts count, so copies of 10 by 20 and 20 by
  // 10 normally land in different places.
  uint64_t h = k.texture * 0x9E3779B97F4A7C15ull ^ k.version;
  for (int v : {k.x, k.y, k.w, k.h, k.out_w, k.out_h})
    h = (h ^ static_cast<uint32_t>(v)) * 0x100000001B3ull;
  return static_cast<size_t>(h);
}

void Renderer::SweepPrescaled() {
  draws_++;
  // Copies not drawn for a second's worth of frames go (tweened sizes change every frame).
  constexpr uint64_t kKeepFrames = 60;
  constexpr size_t kMaxCopies = 2048;
  // A sweep normally runs on every 60th draw, but on every draw while the cache is full.
  if (draws_ % kKeepFrames != 0 && scaled_.size() < kMaxCopies) return;
  // At draw 120 the limit is 60, so copies last used at 59 or earlier go. With a full cache at
  // draw 500 it is 499, so only copies used in the previous draw survive.
  uint64_t keep_after =
      scaled_.size() >= kMaxCopies ? draws_ - 1 : draws_ - std::min(draws_, kKeepFrames);
  for (auto it = scaled_.begin(); it != scaled_.end();) {
    if (it->second.used < keep_after) {
      SDL_DestroyTexture(it->second.texture);
      it = scaled_.erase(it);
    } else {
      ++it;
    }
  }
}

SDL_Texture* Renderer::Prescaled(Texture& texture, const RectI& src, int w, int h) {
  // The version is part of the key, so changed pixels get a new copy and the outdated one ages out
  // unused.
  ScaledKey key{texture.Id(), texture.Version(), src.x, src.y, src.w, src.h, w, h};
  if (auto it = scaled_.find(key); it != scaled_.end()) {
    it->second.used = draws_;
    return it->second.texture;
  }
  const Image& img = texture.Pixels();
  // A source rectangle reaching outside the pixels gives null, and DrawQuad then draws from the
  // uploaded texture instead.
  if (src.x < 0 || src.y < 0 || src.x + src.w > img.width || src.y + src.h > img.height)
    return nullptr;
  // This surface only borrows the texture's pixels. Both surfaces share one format because
  // SDL_SoftStretch requires it.
  SDL_Surface* from =
      SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(img.rgba.data()), img.width,
                                         img.height, 32, img.width * 4, SDL_PIXELFORMAT_RGBA32);
  SDL_Surface* to = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_Texture* t = nullptr;
  SDL_Rect from_rect{src.x, src.y, src.w, src.h};
  if (from && to && SDL_SoftStretch(from, &from_rect, to, nullptr) == 0)
    t = SDL_CreateTextureFromSurface(sdl_, to);
  if (from) SDL_FreeSurface(from);
  if (to) SDL_FreeSurface(to);
  if (!t) return nullptr;
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  // The cache owns the copy: callers must not destroy it or keep the pointer past the next sweep.
  // Failures are not stored, so they are tried again.
  scaled_[key] = {t, draws_};
  return t;
}

void Renderer::RenderCamera(Scene& scene, const Camera& camera, RenderTexture& target) {
  if (!target.Valid()) return;
  SDL_Texture* old = SDL_GetRenderTarget(sdl_);
  SDL_SetRenderTarget(sdl_, target.Sdl());
  // Only this camera draws, at the target's size. If it is not live, the target keeps its old
  // content.
  DrawCameras(scene, {&camera}, target.Width(), target.Height());
  SDL_SetRenderTarget(sdl_, old);
}

Image Renderer::Capture(Scene& scene) {
  RenderTexture rt(*this, width_, height_);
  if (!rt.Valid()) return {};
  // A new target texture has undefined content, and a camera need not clear, so it starts as
  // opaque black.
  rt.Clear({0, 0, 0, 1});
  SDL_Texture* old = SDL_GetRenderTarget(sdl_);
  SDL_SetRenderTarget(sdl_, rt.Sdl());
  DrawScene(scene);
  SDL_SetRenderTarget(sdl_, old);
  return rt.Read();
}

Image Renderer::ReadPixels() {
  int w = width_, h = height_;
  if (window_) {
    // The back buffer at its real size, letterbox bars included.
    SDL_GetRendererOutputSize(sdl_, &w, &h);
    // With a logical size set, SDL would read only the area inside the bars, so it is switched off
    // for the read and then restored.
    SDL_RenderSetLogicalSize(sdl_, 0, 0);
    Image img = ReadTarget(sdl_, w, h);
    SDL_RenderSetLogicalSize(sdl_, width_, height_);
    return img;
  }
  return ReadTarget(sdl_, w, h);
}

void Renderer::Present() {
  // Headless there is nothing to show; the pixels stay in the surface for ReadPixels.
  if (!window_) return;
  SDL_RenderPresent(sdl_);
  // Game controllers come and go while the window is open (see PollEvents). Looking for
  // them (udev, HID devices) is slow, so it waits until the first frame is shown; those
  // plugged in already are reported then as if plugged in.
  if (!controllers_) {
    // Set before the attempt, so a failure is logged once and not tried again on each frame.
    controllers_ = true;
    if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER) && SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
      LogWarning(std::string("Window: no game controllers: ") + SDL_GetError());
  }
}

bool Renderer::SetFullscreen(bool on) {
  // The desktop variant keeps the screen's mode, and the logical size scales the picture to it.
  // Headless gives false.
  return window_ && SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
}

bool Renderer::IsFullscreen() const {
  // The desktop fullscreen flag contains this bit, so both kinds of fullscreen are found.
  return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
}

std::vector<WindowEvent> Renderer::PollEvents() {
  std::vector<WindowEvent> out;
  if (!window_) return out;
  SDL_Event e;
  using T = WindowEvent::Type;
  // Empties the queue in one call. A `continue` below drops an event that has no engine
  // counterpart; a `break` leads to the push at the end.
  while (SDL_PollEvent(&e)) {
    WindowEvent w;
    switch (e.type) {
      case SDL_QUIT:
        w.type = T::Quit;
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          w.type = T::Resized;
          w.width = e.window.data1;
          w.height = e.window.data2;
        } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
          w.type = T::FocusGained;
        } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
          w.type = T::FocusLost;
        } else {
          continue;
        }
        break;
      // SDL's renderer already maps mouse coordinates into the logical (design) size.
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID) continue;  // touches come as touches
        w.type = e.type == SDL_MOUSEBUTTONDOWN ? T::MouseDown : T::MouseUp;
        w.position = {static_cast<float>(e.button.x), static_cast<float>(e.button.y)};
        w.button = e.button.button;
        break;
      case SDL_MOUSEMOTION:
        // Without this a dragged finger would report a mouse move besides its touch move.
        if (e.motion.which == SDL_TOUCH_MOUSEID) continue;
        w.type = T::MouseMove;
        w.position = {static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)};
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        w.type = e.type == SDL_KEYDOWN ? T::KeyDown : T::KeyUp;
        // Named by the symbol in the current layout, not by the key's position; a key SDL has no
        // name for gives an empty string.
        w.key = SDL_GetKeyName(e.key.keysym.sym);
        w.repeat = e.key.repeat != 0;
        break;
      // Game controllers: opened as they are plugged in (SDL reports those present at
      // start the same way); their buttons are keys named "gamepad_a", "gamepad_start",
      // "gamepad_dpup", ...
      case SDL_CONTROLLERDEVICEADDED:
        // Here `which` is a device index, but in the removal event it is an instance id, hence the
        // different lookups. A controller must be open to send button events.
        if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which)) {
          std::string name = SDL_GameControllerName(c) ? SDL_GameControllerName(c) : "?";
          LogInfo("Game controller: " + name);
          Trace::Event("gamepad", {{"op", "added"}, {"name", name}});
        }
        continue;
      case SDL_CONTROLLERDEVICEREMOVED:
        if (SDL_GameController* c = SDL_GameControllerFromInstanceID(e.cdevice.which)) {
          SDL_GameControllerClose(c);
          Trace::Event("gamepad", {{"op", "removed"}});
        }
        continue;
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP: {
        const char* name = SDL_GameControllerGetStringForButton(
            static_cast<SDL_GameControllerButton>(e.cbutton.button));
        if (!name) continue;
        w.type = e.type == SDL_CONTROLLERBUTTONDOWN ? T::KeyDown : T::KeyUp;
        w.key = std::string("gamepad_") + name;
        break;
      }
      // Finger positions arrive normalised to the logical area.
      case SDL_FINGERDOWN:
      case SDL_FINGERUP:
      case SDL_FINGERMOTION:
        w.type = e.type == SDL_FINGERDOWN ? T::TouchDown
                 : e.type == SDL_FINGERUP ? T::TouchUp
                                          : T::TouchMove;
        // A finger at x 0.5 with a design width of 480 gives 240, the same units as the mouse
        // positions.
        w.position = {e.tfinger.x * width_, e.tfinger.y * height_};
        w.finger = e.tfinger.fingerId;
        break;
      default:
        continue;
    }
    out.push_back(std::move(w));
  }
  return out;
}

namespace {
// 16,777,216 pixels, or 64 MB at 4 bytes each.
constexpr double kMaxQuadPixels = 4096.0 * 4096.0;
}  // namespace

// Maps the quad to a pixel rectangle around its pivot, drops what cannot be seen, then picks the
// texture to draw from and copies it. A negative size mirrors that axis.
void Renderer::DrawQuad(const View& view, const Quad& q) {
  if (!q.texture || q.color.a <= 0) return;
  float w = std::fabs(q.size.x) * view.pixels_per_unit;
  float h = std::fabs(q.size.y) * view.pixels_per_unit;
  if (w <= 0 || h <= 0) return;
  Vec2 p = view.ToPixels(q.position);
  // Cheap rejection of quads wholly outside the target (the bounding circle).
  float reach = w + h;
  // With the pivot inside the quad, no corner is farther from it than the diagonal, which is
  // shorter than w + h: 30 by 40 has a diagonal of 50 and a reach of 70. This holds at any
  // rotation.
  if (p.x + reach < 0 || p.y + reach < 0 || p.x - reach > view.width || p.y - reach > view.height)
    return;
  // The software renderer scales through a scratch surface of the whole destination: a
  // quad thousands of screens wide would ask for gigabytes.
  if (static_cast<double>(w) * h > kMaxQuadPixels) return;
  SDL_Texture* t = q.texture->Upload(sdl_);
  if (!t) return;
  bool mx = q.size.x < 0, my = q.size.y < 0;
  // Mirroring moves the pivot to the other side of the rectangle: 0.25 becomes 0.75, so the same
  // point of the picture stays on the position.
  float px = mx ? 1 - q.pivot.x : q.pivot.x;
  float py = my ? 1 - q.pivot.y : q.pivot.y;
  // The pivot's y counts from the bottom while pixels count from the top. With p.y 100, h 40 and
  // py 0.25 the top is at 100 - 0.75 * 40 = 70.
  SDL_FRect dst{p.x - px * w, p.y - (1 - py) * h, w, h};
  float angle = NormalizeDegrees(q.rotation);
  if (angle == 0) {
    // Snap the edges, not the origin and size, so quads that meet (nine slices, tiles)
    // leave no seam between them.
    float x0 = std::round(dst.x), y0 = std::round(dst.y);
    // A quad from 10.4 to 15.7 covers 10 to 16, and its neighbour starting at 15.7 begins at 16.
    // One whose edges round to the same pixel is skipped.
    dst = {x0, y0, std::round(dst.x + dst.w) - x0, std::round(dst.y + dst.h) - y0};
    if (dst.w <= 0 || dst.h <= 0) return;
  }
  SDL_Rect src{q.src.x, q.src.y, q.src.w, q.src.h};
  int out_w = static_cast<int>(std::lround(dst.w)), out_h = static_cast<int>(std::lround(dst.h));
  // Scaling once and reusing the copy spares the software renderer from scaling on each draw.
  // Copies stop at 1024 * 1024 pixels, 4 MB each, to bound the cache; larger quads are scaled as
  // they are drawn.
  if (software_ && (out_w != q.src.w || out_h != q.src.h) && out_w > 0 && out_h > 0 &&
      int64_t{out_w} * out_h <= 1024 * 1024) {
    if (SDL_Texture* scaled = Prescaled(*q.texture, q.src, out_w, out_h)) {
      t = scaled;
      src = {0, 0, out_w, out_h};
      // A rotated quad was not snapped, so it takes the copy's whole size here and SDL need not
      // scale it again.
      if (angle != 0)
        dst = {p.x - px * out_w, p.y - (1 - py) * out_h, static_cast<float>(out_w),
               static_cast<float>(out_h)};
    }
  }
  // The tint and alpha stay on the texture, which other quads share, so they are set before each
  // copy.
  SDL_SetTextureColorMod(t, Byte(q.color.r), Byte(q.color.g), Byte(q.color.b));
  SDL_SetTextureAlphaMod(t, Byte(q.color.a));
  int flip = (mx ? SDL_FLIP_HORIZONTAL : 0) | (my ? SDL_FLIP_VERTICAL : 0);
  if (angle == 0 && flip == 0) {
    SDL_RenderCopyF(sdl_, t, &src, &dst);
  } else {
    // The center is relative to dst and falls on the pivot, so the quad turns about its position.
    SDL_FPoint center{px * dst.w, (1 - py) * dst.h};
    // SDL turns clockwise on a y-down screen; scene rotation is counter-clockwise.
    SDL_RenderCopyExF(sdl_, t, &src, &dst, -angle, &center, static_cast<SDL_RendererFlip>(flip));
  }
  // Counts only quads handed to SDL, not those rejected above.
  quads_++;
}

}  // namespace eng
