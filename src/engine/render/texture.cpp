/*
 * Keeps each image in CPU memory and copies it to the GPU only when Upload asks for it. Pixel
 * writes change the CPU copy alone; Apply or ApplyRect then marks what Upload must send, the whole
 * image or one rectangle. A set of live textures lets ForgetRenderer find the copies a renderer
 * made. SpriteAtlas::Parse cuts checked rectangles out of one texture that its sprites share.
 */
#include "engine/render/texture.h"

#include <SDL.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <unordered_set>

#include "engine/core/json_read.h"
#include "engine/core/log.h"

namespace eng {
namespace {
// Live textures, so a renderer that goes away can drop their GPU copies.
// Never destroyed: textures held by other statics (the resource cache) go away after it.
std::unordered_set<Texture*>& Live() {
  static auto* live = new std::unordered_set<Texture*>;
  return *live;
}
uint64_t g_next_id = 1;
}  // namespace

Texture::Texture(Image image, std::string name)
    : name_(std::move(name)), image_(std::move(image)), id_(g_next_id++) {
  Live().insert(this);
}

Texture::Texture(int width, int height, std::string name)
    : Texture(Image(width, height), std::move(name)) {}

Texture::~Texture() {
  DropGpu();
  Live().erase(this);
}

std::shared_ptr<Texture> Texture::Decode(std::string_view bytes, std::string name) {
  Image img = DecodeImage(bytes, name);
  if (img.Empty()) return nullptr;
  return std::make_shared<Texture>(std::move(img), std::move(name));
}

// Marks nothing dirty, so the caller still has to call Apply before a draw shows the new pixels.
bool Texture::SetPixels(const Image& pixels) {
  if (pixels.width != image_.width || pixels.height != image_.height) {
    LogError("Texture '" + name_ + "': SetPixels of " + std::to_string(pixels.width) + "x" +
             std::to_string(pixels.height) + " into " + std::to_string(image_.width) + "x" +
             std::to_string(image_.height));
    return false;
  }
  image_.rgba = pixels.rgba;
  return true;
}

// Setting dirty_ matters because the next SDL texture starts without these pixels and needs the
// full image, not just a pending rectangle.
void Texture::DropGpu() {
  if (gpu_) SDL_DestroyTexture(gpu_);
  gpu_ = nullptr;
  gpu_owner_ = nullptr;
  dirty_ = true;
}

SDL_Texture* Texture::Upload(SDL_Renderer* renderer) {
  if (image_.Empty()) return nullptr;
  if (gpu_owner_ != renderer) DropGpu();
  if (!gpu_) {
    gpu_ = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                             image_.width, image_.height);
    if (!gpu_) {
      LogError("Texture '" + name_ + "': " + SDL_GetError());
      return nullptr;
    }
    SDL_SetTextureBlendMode(gpu_, SDL_BLENDMODE_BLEND);
    gpu_owner_ = renderer;
    dirty_ = true;
  }
  // A full upload covers a pending rectangle too, so the rectangle is sent only when dirty_ is
  // off, and is cleared below in both cases.
  if (dirty_) {
    SDL_UpdateTexture(gpu_, nullptr, image_.rgba.data(), image_.width * 4);
    dirty_ = false;
  } else if (dirty_x1_ > dirty_x0_ && dirty_y1_ > dirty_y0_) {
    SDL_Rect r{dirty_x0_, dirty_y0_, dirty_x1_ - dirty_x0_, dirty_y1_ - dirty_y0_};
    // Byte offset of the rectangle's first pixel: in an image 10 wide, x 3 and y 2 give (2 * 10 +
    // 3) * 4 = 92. The pitch stays that of the whole image, so SDL steps over the rest of each
    // row.
    const uint8_t* first = image_.rgba.data() + (static_cast<size_t>(r.y) * image_.width + r.x) * 4;
    SDL_UpdateTexture(gpu_, &r, first, image_.width * 4);
  }
  dirty_x0_ = dirty_x1_ = dirty_y0_ = dirty_y1_ = 0;
  return gpu_;
}

void Texture::ApplyRect(int x, int y, int w, int h) {
  // The far edges are taken before x and y are clamped: x -5 with w 10 ends at 5, where clamping
  // first would give 10.
  int x1 = std::min(x + w, image_.width), y1 = std::min(y + h, image_.height);
  x = std::max(x, 0);
  y = std::max(y, 0);
  if (x1 <= x || y1 <= y) return;
  // Testing x alone is enough, since an empty rectangle is never stored. The union may take in
  // untouched pixels: 0..4 joined with 10..12 sends 0..12.
  if (dirty_x1_ > dirty_x0_) {
    dirty_x0_ = std::min(dirty_x0_, x);
    dirty_y0_ = std::min(dirty_y0_, y);
    dirty_x1_ = std::max(dirty_x1_, x1);
    dirty_y1_ = std::max(dirty_y1_, y1);
  } else {
    dirty_x0_ = x;
    dirty_y0_ = y;
    dirty_x1_ = x1;
    dirty_y1_ = y1;
  }
  version_++;
}

// Must run while the renderer still exists: SDL frees a renderer's textures with it, and a later
// DropGpu would destroy a dangling pointer.
void Texture::ForgetRenderer(SDL_Renderer* renderer) {
  for (Texture* t : Live())
    if (t->gpu_owner_ == renderer) t->DropGpu();
}

std::shared_ptr<Sprite> SpriteAtlas::Find(std::string_view name) const {
  for (auto& s : sprites_)
    if (s->name == name) return s;
  return nullptr;
}

// Null means there is no usable document or texture; a missing sprite list still gives an atlas,
// only an empty one. Duplicate names are all kept, and Find returns the first.
std::shared_ptr<SpriteAtlas> SpriteAtlas::Parse(
    std::string name, std::string_view text,
    const std::function<std::shared_ptr<Texture>(const std::string&)>& load_texture) {
  nlohmann::json doc;
  std::string why;
  if (!ParseJson(text, doc, &why) || !doc.is_object()) {
    LogError("Atlas '" + name + "': not a JSON object" + (why.empty() ? "" : " (" + why + ")"));
    return nullptr;
  }
  if (!doc.contains("texture") || !doc["texture"].is_string()) {
    LogError("Atlas '" + name + "': missing \"texture\"");
    return nullptr;
  }
  auto texture = load_texture(doc["texture"].get<std::string>());
  if (!texture) {
    LogError("Atlas '" + name + "': texture '" + doc["texture"].get<std::string>() + "' not found");
    return nullptr;
  }
  float ppu = 80;
  if (!JsonFloatField(doc, "pixels_per_unit", ppu, 1e6) || !(ppu > 0)) {
    LogError("Atlas '" + name + "': 'pixels_per_unit': expected a number above 0; using 80");
    ppu = 80;
  }
  auto atlas = std::make_shared<SpriteAtlas>(name, texture);
  if (!doc.contains("sprites") || !doc["sprites"].is_array()) {
    LogError("Atlas '" + name + "': missing \"sprites\" list");
    return atlas;
  }
  for (auto& e : doc["sprites"]) {
    auto s = std::make_shared<Sprite>();
    const auto& r = e.is_object() && e.contains("rect") ? e["rect"] : nlohmann::json();
    // Each side within the largest texture, so the sums below cannot overflow.
    int v[4] = {};
    bool ok = e.is_object() && e.contains("name") && e["name"].is_string() && r.is_array() &&
              r.size() == 4 && r[0].is_number_integer() && r[1].is_number_integer() &&
              r[2].is_number_integer() && r[3].is_number_integer();
    for (int i = 0; ok && i < 4; i++) ok = JsonInt(r[i], v[i], -kMaxTextureSide, kMaxTextureSide);
    if (!ok) {
      LogError("Atlas '" + name + "': bad sprite entry " + e.dump());
      continue;
    }
    s->name = e["name"].get<std::string>();
    s->rect = {v[0], v[1], v[2], v[3]};
    // The far edge may touch the border: in a texture 256 wide, x 200 with w 56 passes and w 57 is
    // rejected.
    if (s->rect.x < 0 || s->rect.y < 0 || s->rect.w <= 0 || s->rect.h <= 0 ||
        s->rect.x + s->rect.w > texture->Width() || s->rect.y + s->rect.h > texture->Height()) {
      LogError("Atlas '" + name + "': sprite '" + s->name + "' lies outside its texture");
      continue;
    }
    const auto& pv = e.contains("pivot") ? e["pivot"] : nlohmann::json();
    float px = 0, py = 0;
    // px and py are read aside, so a pivot with one bad number leaves the default centre whole.
    if (pv.is_array() && pv.size() == 2 && JsonFloat(pv[0], px, 1e6) && JsonFloat(pv[1], py, 1e6))
      s->pivot = {px, py};
    s->pixels_per_unit = ppu;
    s->texture = texture;
    atlas->Add(std::move(s));
  }
  return atlas;
}

std::shared_ptr<Sprite> WholeSprite(std::shared_ptr<Texture> texture, float pixels_per_unit) {
  // The name and size are read before the texture is moved into the sprite; the texture must not
  // be null.
  auto s = std::make_shared<Sprite>();
  s->name = texture->Name();
  s->rect = {0, 0, texture->Width(), texture->Height()};
  s->pixels_per_unit = pixels_per_unit;
  s->texture = std::move(texture);
  return s;
}

}  // namespace eng
