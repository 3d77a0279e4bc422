/*
 * Renders text into a white texture and draws it as one tinted quad. The size getters and Draw
 * call Refresh first, which renders again only when the text, font or size differs from the last
 * attempt. Pivot, colour and pixels per unit shape only the quad, so changing them keeps the
 * texture.
 */
#include "engine/render/text_renderer.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include "engine/core/fields.h"
#include "engine/core/object.h"
#include "engine/render/renderer.h"
#include "engine/render/resources.h"

namespace eng {

// The render state is left at its defaults, so a copy renders its own texture on first use. A new
// field must be added to this list by hand or copies lose it.
TextRenderer::TextRenderer(const TextRenderer& o)
    : ComponentOf<TextRenderer, Renderable>(o),
      pivot(o.pivot),
      text_(o.text_),
      font_(o.font_),
      font_size_(o.font_size_),
      ppu_(o.ppu_) {}

void TextRenderer::Describe(FieldVisitor& v) {
  Renderable::Describe(v);
  v.Field("Text", text_);
  v.Field("Font", font_);
  v.Field("FontSize", font_size_);
  // Glyphs are rendered at this size into one texture.
  if (font_size_ < 1 || font_size_ > 512) {
    v.Reject("FontSize", "expected 1 to 512");
    font_size_ = 24;
  }
  v.Field("Pivot", pivot);
  v.Field("PixelsPerUnit", ppu_);
}

void TextRenderer::Refresh() {
  if (rendered_ && got_text_ == text_ && got_font_ == font_ && got_size_ == font_size_) return;
  // Set before rendering, so a missing font is not tried again on every draw.
  rendered_ = true;
  got_text_ = text_;
  got_font_ = font_;
  got_size_ = font_size_;
  texture_.reset();
  if (text_.empty() || font_size_ <= 0) return;
  TTF_Font* font = ResourceLoader::Global().LoadFont(font_, font_size_);
  if (!font) return;
  // White glyphs; the colour is a draw-time modulation.
  SDL_Surface* s = TTF_RenderUTF8_Blended_Wrapped(font, text_.c_str(), {255, 255, 255, 255}, 0);
  if (!s) return;
  SDL_Surface* conv = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(s);
  if (!conv) return;
  Image img(conv->w, conv->h);
  // Rows are copied one by one because the surface may pad them: 13 pixels take 52 bytes in the
  // image, but the surface's pitch can be larger.
  for (int y = 0; y < conv->h; y++)
    SDL_memcpy(&img.rgba[static_cast<size_t>(y) * conv->w * 4],
               static_cast<const uint8_t*>(conv->pixels) + static_cast<size_t>(y) * conv->pitch,
               static_cast<size_t>(conv->w) * 4);
  SDL_FreeSurface(conv);
  texture_ = std::make_shared<Texture>(std::move(img), "text");
}

int TextRenderer::PixelWidth() {
  Refresh();
  return texture_ ? texture_->Width() : 0;
}

int TextRenderer::PixelHeight() {
  Refresh();
  return texture_ ? texture_->Height() : 0;
}

void TextRenderer::Draw(Renderer& renderer, const View& view) {
  Refresh();
  if (!texture_) return;
  const Object* o = GetObject();
  Vec2 scale = o->LossyScale();
  float ppu = ppu_ > 0 ? ppu_ : 80;
  Quad q;
  q.texture = texture_.get();
  q.src = {0, 0, texture_->Width(), texture_->Height()};
  q.position = o->Position();
  q.size = {texture_->Width() / ppu * scale.x, texture_->Height() / ppu * scale.y};
  q.pivot = pivot;
  q.rotation = o->Rotation();
  q.color = color_;
  renderer.DrawQuad(view, q);
}

}  // namespace eng
