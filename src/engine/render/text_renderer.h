// Draws a line (or lines, split at '\n') of text with SDL2_ttf. The text is rendered
// into a texture once and kept until the text, font or size changes; the colour is
// applied when drawing, so recolouring costs nothing.
// Main thread only; it calls nothing back.
#pragma once

#include <memory>
#include <string>

#include "engine/render/renderable.h"
#include "engine/render/texture.h"

namespace eng {

class TextRenderer : public ComponentOf<TextRenderer, Renderable> {
 public:
  static constexpr const char* kKind = "TextRenderer";

  // Fields: "Text", "Font" (fonts/NAME.ttf, default "DejaVuSans"), "FontSize" (pixels),
  // "Pivot" (fraction from the left and bottom of the text box, default centre),
  // "PixelsPerUnit" (default 80: one text pixel is one design pixel under a camera of
  // size 5), and the common "Color", "SortingLayer", "Order".
  void Describe(FieldVisitor& v) override;

  const std::string& Text() const { return text_; }
  void SetText(std::string text) { text_ = std::move(text); }
  void SetFont(std::string font, int size) {
    font_ = std::move(font);
    font_size_ = size;
  }
  // Size of the rendered text in pixels (0, 0 when empty or the font is missing).
  int PixelWidth();
  int PixelHeight();

  Vec2 pivot{0.5f, 0.5f};

  void Draw(Renderer& renderer, const View& view) override;
  // Copies drop the cached texture (it would be shared otherwise).
  TextRenderer() = default;
  TextRenderer(const TextRenderer& o);

 private:
  void Refresh();
  std::string text_, font_ = "DejaVuSans";
  int font_size_ = 24;
  float ppu_ = 80;
  std::string got_text_, got_font_;
  int got_size_ = 0;
  bool rendered_ = false;
  std::shared_ptr<Texture> texture_;
};

}  // namespace eng
