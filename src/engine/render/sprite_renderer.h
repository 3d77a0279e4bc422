// Draws one sprite at its object's scene transform: by atlas and sprite name, by texture
// path (the whole texture), or a sprite handed over in code.
// Main thread only; it calls nothing back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/render/renderable.h"
#include "engine/render/texture.h"

namespace eng {

class SpriteRenderer : public ComponentOf<SpriteRenderer, Renderable> {
 public:
  static constexpr const char* kKind = "SpriteRenderer";

  // Fields: "Atlas", "Sprite" (a name in that atlas, or in any loaded atlas when no atlas
  // is given), "Texture" (resource path, whole texture; wins over "Sprite"),
  // "PixelsPerUnit" (0, the default: the sprite's own, 80 for a texture; a UI drawn
  // in pixel units sets 1), "FlipX", "FlipY", and the common "Color",
  // "SortingLayer", "Order".
  void Describe(FieldVisitor& v) override;

  // The sprite drawn now (resolved from the fields on first use); null when none.
  std::shared_ptr<Sprite> GetSprite();
  void SetSprite(std::shared_ptr<Sprite> sprite);
  // A sprite of the same atlas by name; false (and nothing drawn) when it has none.
  bool SetSpriteName(const std::string& name);
  const std::string& SpriteName() const { return sprite_name_; }
  const std::string& AtlasName() const { return atlas_; }
  const std::string& TexturePath() const { return texture_path_; }
  void SetAtlas(std::string atlas) { atlas_ = std::move(atlas); }
  void SetTexturePath(std::string path) { texture_path_ = std::move(path); }

  bool flip_x = false, flip_y = false;
  void SetPixelsPerUnit(float ppu) { ppu_ = ppu; }
  // Size of the sprite in scene units before the object's scale.
  Vec2 Size();

  void Draw(Renderer& renderer, const View& view) override;

 private:
  void Resolve();
  std::string atlas_, sprite_name_, texture_path_;
  float ppu_ = 0;
  // What `sprite_` was resolved from; the fields may be rewritten by scene data.
  std::string got_atlas_, got_name_, got_texture_;
  bool resolved_ = false;
  std::shared_ptr<Sprite> sprite_;
  std::shared_ptr<SpriteAtlas> atlas_ptr_;  // atlas_ as loaded in atlas_generation_
  uint64_t atlas_generation_ = 0;
};

}  // namespace eng
