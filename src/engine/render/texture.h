// Textures keep their pixels on the CPU (so the game can read and rewrite a whole sheet)
// and upload them to whichever SDL renderer draws them; sprites are rectangles of a
// texture with a pivot; atlases are named sprites cut from one texture.
// Main thread only; Parse calls its texture loader during the call only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/image.h"

struct SDL_Renderer;
struct SDL_Texture;

namespace eng {

class Texture {
 public:
  explicit Texture(Image image, std::string name = {});
  Texture(int width, int height, std::string name = {});  // transparent
  ~Texture();
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  // PNG (or JPEG) bytes, e.g. a downloaded picture; null and an error line on bad data.
  static std::shared_ptr<Texture> Decode(std::string_view bytes, std::string name = "decoded");

  const std::string& Name() const { return name_; }
  int Width() const { return image_.width; }
  int Height() const { return image_.height; }

  // Pixels as RGBA bytes, top row first. Writes show once Apply() is called.
  const Image& Pixels() const { return image_; }
  uint32_t GetPixel(int x, int y) const { return image_.At(x, y); }  // 0xRRGGBBAA
  void SetPixel(int x, int y, uint32_t rgba) { image_.Set(x, y, rgba); }
  // Replaces every pixel; false and an error line when the size differs.
  bool SetPixels(const Image& pixels);
  // Commits pixel writes: the next draw uploads them.
  void Apply() {
    dirty_ = true;
    version_++;
  }
  // Commits writes inside one rectangle only (texture pixels): the next draw uploads just
  // that part (text pages grow a line at a time).
  void ApplyRect(int x, int y, int w, int h);
  // Unique over the process for this texture's current pixels: (id, version) changes
  // whenever what is drawn would change (renderer caches key on it).
  uint64_t Id() const { return id_; }
  uint64_t Version() const { return version_; }
  std::string EncodePNG() const { return eng::EncodePNG(image_); }

  // The renderer's copy, uploaded when missing or after Apply (renderer internal).
  SDL_Texture* Upload(SDL_Renderer* renderer);
  // Drops the GPU copies made by `renderer` (it is going away).
  static void ForgetRenderer(SDL_Renderer* renderer);

 private:
  void DropGpu();
  std::string name_;
  Image image_;
  SDL_Renderer* gpu_owner_ = nullptr;
  SDL_Texture* gpu_ = nullptr;
  bool dirty_ = true;
  int dirty_x0_ = 0, dirty_y0_ = 0, dirty_x1_ = 0, dirty_y1_ = 0;  // empty when x1 <= x0
  uint64_t id_, version_ = 0;
};

struct RectI {
  int x = 0, y = 0, w = 0, h = 0;  // pixels, from the texture's top-left corner
  bool operator==(const RectI&) const = default;
};

struct Sprite {
  std::string name;
  std::shared_ptr<Texture> texture;
  RectI rect;
  // Fraction of the rect from its left and bottom edges that sits on the object's position.
  Vec2 pivot{0.5f, 0.5f};
  float pixels_per_unit = 80;
  // Size in scene units.
  Vec2 Size() const { return {rect.w / pixels_per_unit, rect.h / pixels_per_unit}; }
};

// Named sprites cut from one texture. File format (content/atlases/NAME.json):
//   {"version": 1, "texture": "Pig/pig_sheet", "pixels_per_unit": 80,
//    "sprites": [{"name": "pig_1_1", "rect": [x, y, w, h], "pivot": [0.5, 0.5]}, ...]}
// rect in pixels from the top-left corner; pivot optional (default centre).
class SpriteAtlas {
 public:
  SpriteAtlas(std::string name, std::shared_ptr<Texture> texture)
      : name_(std::move(name)), texture_(std::move(texture)) {}
  // Parses the JSON text; `load_texture` resolves the texture path. Null and error lines
  // on malformed data (bad entries are reported and skipped).
  static std::shared_ptr<SpriteAtlas> Parse(
      std::string name, std::string_view json,
      const std::function<std::shared_ptr<Texture>(const std::string&)>& load_texture);

  const std::string& Name() const { return name_; }
  const std::shared_ptr<Texture>& GetTexture() const { return texture_; }
  // Null when the atlas has no sprite of that name.
  std::shared_ptr<Sprite> Find(std::string_view name) const;
  const std::vector<std::shared_ptr<Sprite>>& Sprites() const { return sprites_; }
  void Add(std::shared_ptr<Sprite> sprite) { sprites_.push_back(std::move(sprite)); }

 private:
  std::string name_;
  std::shared_ptr<Texture> texture_;
  std::vector<std::shared_ptr<Sprite>> sprites_;
};

// A sprite covering a whole texture.
std::shared_ptr<Sprite> WholeSprite(std::shared_ptr<Texture> texture, float pixels_per_unit = 80);

}  // namespace eng
