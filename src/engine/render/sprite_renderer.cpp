/*
 * Resolves a sprite from the fields and hands it to the renderer as one quad. GetSprite, Size and
 * Draw go through Resolve first, which returns at once while the fields match the copies taken
 * last time. The setters can therefore just store values, and a change takes effect at the next
 * use.
 */
#include "engine/render/sprite_renderer.h"

#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/render/renderer.h"
#include "engine/render/resources.h"

namespace eng {

void SpriteRenderer::Describe(FieldVisitor& v) {
  Renderable::Describe(v);
  v.Field("Atlas", atlas_);
  v.Field("Sprite", sprite_name_);
  v.Field("Texture", texture_path_);
  v.Field("PixelsPerUnit", ppu_);
  v.Field("FlipX", flip_x);
  v.Field("FlipY", flip_y);
}

void SpriteRenderer::Resolve() {
  if (resolved_ && got_atlas_ == atlas_ && got_name_ == sprite_name_ &&
      got_texture_ == texture_path_)
    return;
  // The copies are taken before the lookup, so a failed one warns once and is not retried until a
  // field changes.
  resolved_ = true;
  got_atlas_ = atlas_;
  got_name_ = sprite_name_;
  got_texture_ = texture_path_;
  sprite_.reset();
  auto& res = ResourceLoader::Global();
  // The path only for a warning: animators re-resolve on every frame change.
  auto where = [this] { return GetObject() ? GetObject()->Path() : std::string("?"); };
  if (!texture_path_.empty()) {
    if (auto tex = res.LoadTexture(texture_path_))
      sprite_ = WholeSprite(tex);
    else
      LogWarning("SpriteRenderer " + where() + ": texture '" + texture_path_ + "' not found");
    return;
  }
  if (sprite_name_.empty()) return;
  if (!atlas_.empty()) {
    // Animators change the name many times a second within one atlas: keep the atlas
    // until the name or the loader's cache changes.
    if (!atlas_ptr_ || atlas_ptr_->Name() != atlas_ || atlas_generation_ != res.Generation()) {
      atlas_ptr_ = res.LoadAtlas(atlas_);
      atlas_generation_ = res.Generation();
    }
    if (atlas_ptr_) sprite_ = atlas_ptr_->Find(sprite_name_);
  } else {
    sprite_ = res.FindLoadedSprite(sprite_name_);
  }
  if (!sprite_)
    LogWarning("SpriteRenderer " + where() + ": no sprite '" + sprite_name_ + "' in atlas '" +
               atlas_ + "'");
}

std::shared_ptr<Sprite> SpriteRenderer::GetSprite() {
  Resolve();
  return sprite_;
}

void SpriteRenderer::SetSprite(std::shared_ptr<Sprite> sprite) {
  sprite_ = std::move(sprite);
  sprite_name_ = sprite_ ? sprite_->name : std::string();
  texture_path_.clear();
  // Recording the current fields as resolved makes the next Resolve keep this sprite; otherwise it
  // would look the name up in the atlas.
  resolved_ = true;
  got_atlas_ = atlas_;
  got_name_ = sprite_name_;
  got_texture_.clear();
}

bool SpriteRenderer::SetSpriteName(const std::string& name) {
  // A texture path left in place would win over the new name.
  if (name != sprite_name_ || !texture_path_.empty()) {
    sprite_name_ = name;
    texture_path_.clear();
  }
  Resolve();
  return sprite_ != nullptr;
}

Vec2 SpriteRenderer::Size() {
  Resolve();
  if (!sprite_) return {};
  // A sprite 160 pixels wide is 2 units at 80 pixels per unit, and 160 units when the field is 1.
  float ppu = ppu_ > 0 ? ppu_ : sprite_->pixels_per_unit;
  return {sprite_->rect.w / ppu, sprite_->rect.h / ppu};
}

void SpriteRenderer::Draw(Renderer& renderer, const View& view) {
  Resolve();
  if (!sprite_ || !sprite_->texture) return;
  const Object* o = GetObject();
  Vec2 scale = o->LossyScale();
  Vec2 size = Size();
  Quad q;
  q.texture = sprite_->texture.get();
  q.src = sprite_->rect;
  q.position = o->Position();
  // A flip and a negative scale cancel out: 2 units at scale -1.5, flipped, gives 3.
  q.size = {size.x * scale.x * (flip_x ? -1.0f : 1.0f), size.y * scale.y * (flip_y ? -1.0f : 1.0f)};
  q.pivot = sprite_->pivot;
  q.rotation = o->Rotation();
  q.color = color_;
  renderer.DrawQuad(view, q);
}

}  // namespace eng
