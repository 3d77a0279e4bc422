// Drawing of the widget tree under a UI root.
#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/core/object.h"
#include "engine/render/renderer.h"
#include "engine/render/resources.h"
#include "engine/ui/markup.h"
#include "engine/ui/ui_root.h"
#include "engine/ui/widget.h"

namespace eng {
namespace {

// The texture is built on the first call and kept in a function static, so later calls share one
// object. Fill stretches this single pixel and tints it to paint plain rectangles.
std::shared_ptr<Texture> WhitePixel() {
  static std::shared_ptr<Texture> white = [] {
    Image img(1, 1);
    img.Set(0, 0, 0xffffffffu);
    return std::make_shared<Texture>(std::move(img), "white");
  }();
  return white;
}

// A rendered text: a rectangle of a shared page texture (white glyphs, tinted when drawn).
// Texts share pages so that a screen of labels draws from one texture.
struct TextRef {
  // Shared ownership matters here: a layout that still holds this reference keeps its page alive
  // after TextCache has dropped the page. It stays null when nothing was rendered.
  std::shared_ptr<Texture> page;
  RectI rect;
  explicit operator bool() const { return page != nullptr; }
};

class TextCache {
 public:
  // Side of a page in pixels. Place keeps a pixel free on both sides of a text, so the largest
  // text that goes into a page is 1022 by 1022.
  static constexpr int kPage = 1024;
  static constexpr size_t kMaxPages = 4;

  static TextCache& Get() {
    static TextCache cache;
    return cache;
  }
  // Changes when the pages were cleared: layouts holding older rectangles must be redone.
  uint64_t Generation() const { return generation_; }

  TextRef Render(const std::string& font_name, int size, int outline, const std::string& text) {
    // The separator keeps the parts of the key apart. Without it, size 12 with outline 1 and size
    // 1 with outline 21 would both read "121" and share one entry.
    std::string key = font_name + "\x1f" + std::to_string(size) + "\x1f" + std::to_string(outline) +
                      "\x1f" + text;
    if (auto it = map_.find(key); it != map_.end()) return it->second;
    TextRef ref;
    TTF_Font* font = ResourceLoader::Global().LoadFont(font_name, size);
    if (font && !text.empty()) {
      // The outline is a state of the font itself, so it is set back to 0 right after rendering.
      // Left in place, it would widen what Width measures on the same font and shift later
      // layouts.
      TTF_SetFontOutline(font, outline);
      SDL_Surface* s = TTF_RenderUTF8_Blended(font, text.c_str(), {255, 255, 255, 255});
      TTF_SetFontOutline(font, 0);
      // RGBA32 fixes the byte order in memory as R, G, B, A on both little and big endian
      // machines, which is the order the pixel reader in Place relies on.
      SDL_Surface* conv = s ? SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0) : nullptr;
      if (s) SDL_FreeSurface(s);
      if (conv) {
        ref = Place(conv);
        SDL_FreeSurface(conv);
      }
    }
    // Stored after Place, because Place may clear the map when the pages are full. A failed or
    // empty rendering is stored too, as an empty reference, so it is not tried again for this key
    // until then.
    map_[key] = ref;
    return ref;
  }
  // Measures without rendering, so layout can try line breaks without filling pages. A missing
  // font or empty text measures 0.
  int Width(const std::string& font_name, int size, const std::string& text) {
    TTF_Font* font = ResourceLoader::Global().LoadFont(font_name, size);
    int w = 0, h = 0;
    if (font && !text.empty()) TTF_SizeUTF8(font, text.c_str(), &w, &h);
    return w;
  }
  // Distance from one line to the next. Without a font the size itself stands in, so a layout
  // still gets a usable height.
  int LineHeight(const std::string& font_name, int size) {
    TTF_Font* font = ResourceLoader::Global().LoadFont(font_name, size);
    return font ? TTF_FontLineSkip(font) : size;
  }

 private:
  struct Page {
    std::shared_ptr<Texture> texture;
    int x = 0, y = 0, row_h = 0;  // shelf packing: the current row and its height
  };

  // Copies the glyphs into a page (a texture of their own when larger than a page).
  TextRef Place(SDL_Surface* conv) {
    int w = conv->w, h = conv->h;
    auto pixel = [conv](int x, int y) {
      // Rows are found through the pitch, as a surface may pad its rows beyond w * 4 bytes. The
      // result is packed with red in the top byte: bytes 255, 255, 255, 128 become 0xffffff80.
      const uint8_t* p = static_cast<const uint8_t*>(conv->pixels) +
                         static_cast<size_t>(y) * conv->pitch + static_cast<size_t>(x) * 4;
      return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    };
    // A text 1023 wide needs 1025 with its border and gets its own texture. Such textures do not
    // count towards kMaxPages; the map entry and the layouts that use them keep them alive.
    if (w + 2 > kPage || h + 2 > kPage) {
      auto own = std::make_shared<Texture>(w, h, "text");
      for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) own->SetPixel(x, y, pixel(x, y));
      own->Apply();
      return {own, {0, 0, w, h}};
    }
    if (pages_.empty() || !Fits(pages_.back(), w, h)) {
      if (!pages_.empty()) {
        // Closes the current row and tries again below it. With a row at y 0 whose tallest text is
        // 30, the next row starts at y 32. Space left at the end of the closed row is not used
        // again.
        Page& last = pages_.back();
        last.x = 0;
        last.y += last.row_h + 2;
        last.row_h = 0;
      }
      if (pages_.empty() || !Fits(pages_.back(), w, h)) {
        if (pages_.size() == kMaxPages) {
          // Full: start over; labels lay themselves out again on their next draw.
          pages_.clear();
          // The map has to go with the pages: its entries would otherwise hold the old textures in
          // memory and keep handing out their rectangles.
          map_.clear();
          // Layout compares this number with the one it stored, which is how labels find out that
          // their pieces are outdated.
          generation_++;
        }
        pages_.push_back({std::make_shared<Texture>(kPage, kPage, "text page")});
      }
    }
    Page& page = pages_.back();
    // One transparent pixel around each text keeps filtering from bleeding neighbours in.
    int px = page.x + 1, py = page.y + 1;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) page.texture->SetPixel(px + x, py + y, pixel(x, y));
    // Applies just the new rectangle, so adding a short label does not cost a pass over the whole
    // page.
    page.texture->ApplyRect(px, py, w, h);
    page.x += w + 2;
    page.row_h = std::max(page.row_h, h);
    return {page.texture, {px, py, w, h}};
  }
  static bool Fits(const Page& p, int w, int h) {
    // Uses the taller of the row so far and the new text, since the text may raise the row. The
    // limit is inclusive: at x 1000 a text 22 wide ends exactly at 1024 and fits.
    return p.x + w + 2 <= kPage && p.y + std::max(p.row_h, h + 2) <= kPage;
  }

  std::vector<Page> pages_;
  std::unordered_map<std::string, TextRef> map_;
  uint64_t generation_ = 0;
};

// A label laid out into coloured pieces, kept until something that shapes it changes.
struct LabelLayout : Widget::DrawCache {
  // The text and its outline are separate renderings of the same string, so they can be tinted
  // differently when drawn.
  struct Piece {
    TextRef text, outline;
    Color color;
    float x = 0, y = 0;  // top-left of the piece, UI pixels from the rect's top-left
  };
  // These fields down to the base colour, together with the generation, are the key that Layout
  // compares with the label. A new label property that changes the pieces or their positions must
  // be added here and to that comparison.
  std::string text, font;
  int size = 0, outline_px = 0;
  float width = 0;
  bool wrap = false;
  std::string align;
  Color base;
  std::vector<Piece> pieces;
  float height = 0;
  uint64_t generation = 0;
};

// Remembers the last lookup of a widget, including one that found nothing, so drawing does not
// search an atlas by name on each frame.
struct SpriteCache : Widget::DrawCache {
  std::string atlas, name;
  std::shared_ptr<Sprite> sprite;
};

// Looks a sprite up again only when the atlas or the name differs from the last call. A button
// that switches to its pressed picture therefore triggers one lookup on the press and one on the
// release. May return null.
std::shared_ptr<Sprite> ResolveSprite(Widget& w, const std::string& atlas,
                                      const std::string& name) {
  // The draw_cache slot is shared by the different kinds of cache, so the cast also tells whether
  // the present one belongs to a sprite; if not, it is replaced.
  auto* cache = dynamic_cast<SpriteCache*>(w.draw_cache.get());
  if (!cache) {
    w.draw_cache = std::make_shared<SpriteCache>();
    cache = static_cast<SpriteCache*>(w.draw_cache.get());
    // A marker that differs from an empty atlas name. Without it, a first call with both names
    // empty would look like a hit on the fresh cache.
    cache->atlas = "\x01";
  }
  if (cache->atlas != atlas || cache->name != name) {
    cache->atlas = atlas;
    cache->name = name;
    cache->sprite = nullptr;
    auto& loader = ResourceLoader::Global();
    if (!atlas.empty()) {
      if (auto a = loader.LoadAtlas(atlas)) cache->sprite = a->Find(name);
    } else if (!name.empty()) {
      cache->sprite = loader.FindLoadedSprite(name);
    }
  }
  return cache->sprite;
}

// Turns rectangles in UI space into quads and holds the stack of clips. It lives for one
// UIRoot::Draw and keeps references to the renderer and the view, so it must not outlast them.
class Painter {
 public:
  Painter(Renderer& r, const View& v, const Object* root) : r_(r), v_(v), root_(root) {
    Vec2 s = root->LossyScale();
    // UI units are turned into scene units by the scale of the root: at 1/80, a quad 40 units wide
    // is 0.5 scene units wide.
    unit_ = {s.x, s.y};
  }

  // Draws `src` of `tex` into the UI rectangle (left, bottom, w, h).
  void Quad(Texture* tex, RectI src, float x, float y, float w, float h, Color c) {
    // A zero side or a nearly transparent colour draws nothing. Negative sides pass, as they
    // mirror the quad.
    if (!tex || w == 0 || h == 0 || c.a <= 0.001f) return;
    if (Outside({x, y, w, h})) return;
    eng::Quad q;
    q.texture = tex;
    q.src = src;
    q.position = root_->LocalToScene({x, y});
    q.size = {w * unit_.x, h * unit_.y};
    // The pivot is the lower left corner because x and y name that corner; a rotated root
    // therefore turns the quad around the same point that was just transformed.
    q.pivot = {0, 0};
    q.rotation = root_->Rotation();
    q.color = c;
    r_.DrawQuad(v_, q);
  }
  void Fill(float x, float y, float w, float h, Color c) {
    auto white = WhitePixel();
    Quad(white.get(), {0, 0, 1, 1}, x, y, w, h, c);
  }

  void Sprite(const eng::Sprite& sp, const std::string& type, float border, float fill,
              const Widget::Rect& r, Color c) {
    Texture* tex = sp.texture.get();
    RectI s = sp.rect;
    if (type == "filled") {
      float f = std::clamp(fill, 0.0f, 1.0f);
      // Source and target are cut by the same share, so the picture is uncovered rather than
      // squeezed. A sprite 50 wide at fill 0.5 shows its left 25 pixels on the left half of the
      // widget; at 0.005 the count rounds to 0 and nothing is drawn.
      int sw = static_cast<int>(std::round(s.w * f));
      if (sw <= 0) return;
      Quad(tex, {s.x, s.y, sw, s.h}, r.x, r.y, r.w * f, r.h, c);
      return;
    }
    if (type != "sliced" || border <= 0) {
      Quad(tex, s, r.x, r.y, r.w, r.h, c);
      return;
    }
    // Nine slices: corners keep their size (shrunk when the widget is smaller).
    int b = static_cast<int>(border);
    // Opposite borders may not overlap in the sprite. A border of 20 on a sprite 30 by 64 becomes
    // 15; the middle column is then 0 wide and is skipped below.
    b = std::min({b, s.w / 2, s.h / 2});
    // The same limit on screen, but per axis: with b at 15 and a widget 24 wide, the corners are
    // drawn 12 wide while their height can stay 15.
    float bx = std::min<float>(b, r.w / 2), by = std::min<float>(b, r.h / 2);
    int sx[4] = {s.x, s.x + b, s.x + s.w - b, s.x + s.w};
    int sy[4] = {s.y, s.y + b, s.y + s.h - b, s.y + s.h};  // top to bottom in the texture
    float dx[4] = {r.x, r.x + bx, r.x + r.w - bx, r.x + r.w};
    float dy[4] = {r.y + r.h, r.y + r.h - by, r.y + by, r.y};  // top to bottom on screen
    for (int row = 0; row < 3; row++)
      for (int col = 0; col < 3; col++) {
        RectI src{sx[col], sy[row], sx[col + 1] - sx[col], sy[row + 1] - sy[row]};
        if (src.w <= 0 || src.h <= 0) continue;
        // Texture rows run downwards and UI space upwards, so the lower edge of a row on screen is
        // dy[row + 1]; that is the corner Quad expects.
        Quad(tex, src, dx[col], dy[row + 1], dx[col + 1] - dx[col], dy[row] - dy[row + 1], c);
      }
  }

  // True when the rectangle (UI space; a negative side mirrors it) lies wholly outside
  // the clip in force: rows of a long scroll list that are scrolled away.
  bool Outside(const Widget::Rect& r) const {
    if (ui_clips_.empty()) return false;
    const Widget::Rect& k = ui_clips_.back();
    // Sorting the two ends makes mirrored rectangles comparable. The tests are strict, so a
    // rectangle that merely touches the clip still counts as visible.
    float x0 = std::min(r.x, r.x + r.w), x1 = std::max(r.x, r.x + r.w);
    float y0 = std::min(r.y, r.y + r.h), y1 = std::max(r.y, r.y + r.h);
    return x1 < k.x || x0 > k.x + k.w || y1 < k.y || y0 > k.y + k.h;
  }

  // Pushes a clip rectangle (UI space), intersected with the one in force.
  void PushClip(const Widget::Rect& r) {
    Widget::Rect u = r;
    if (!ui_clips_.empty()) {
      const Widget::Rect& k = ui_clips_.back();
      float x0 = std::max(u.x, k.x), y0 = std::max(u.y, k.y);
      float x1 = std::min(u.x + u.w, k.x + k.w), y1 = std::min(u.y + u.h, k.y + k.h);
      // Clips that do not meet give a size of 0 instead of a negative one, which Outside would
      // otherwise read as a shifted clip.
      u = {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
    }
    ui_clips_.push_back(u);
    // Pixels count from the top, so the upper left corner in UI space, r.y + r.h, becomes the
    // origin of the pixel rectangle.
    Vec2 a = v_.ToPixels(root_->LocalToScene({r.x, r.y + r.h}));
    Vec2 b = v_.ToPixels(root_->LocalToScene({r.x + r.w, r.y}));
    SDL_Rect rect{static_cast<int>(std::floor(a.x)), static_cast<int>(std::floor(a.y)),
                  static_cast<int>(std::ceil(b.x - a.x)), static_cast<int>(std::ceil(b.y - a.y))};
    if (!clips_.empty()) {
      SDL_Rect out;
      // Without an overlap the clip becomes empty. Keeping the unclipped rectangle instead would
      // let a nested list draw outside its parent.
      if (!SDL_IntersectRect(&rect, &clips_.back(), &out)) out = {0, 0, 0, 0};
      rect = out;
    }
    clips_.push_back(rect);
    SDL_RenderSetClipRect(r_.Sdl(), &rect);
  }
  // Must pair with exactly one PushClip, as both stacks are popped without a check. The outer clip
  // comes back into force, or clipping is switched off when none is left.
  void PopClip() {
    clips_.pop_back();
    ui_clips_.pop_back();
    SDL_RenderSetClipRect(r_.Sdl(), clips_.empty() ? nullptr : &clips_.back());
  }

 private:
  Renderer& r_;
  const View& v_;
  const Object* root_;
  Vec2 unit_;
  std::vector<SDL_Rect> clips_;
  std::vector<Widget::Rect> ui_clips_;  // the same clips in UI space
};

// Returns the stored layout of a label, or builds it anew when its key differs. The reference
// stays valid as long as the label keeps this draw_cache.
LabelLayout& Layout(Label& l) {
  auto* lay = dynamic_cast<LabelLayout*>(l.draw_cache.get());
  // The outline grows with the font: size 36 gives 3 pixels, and size 10 would give 0 but is
  // raised to 1. The outline colour is not part of the key, since DrawLabel reads it afresh.
  int outline_px = l.Outline.a > 0 ? std::max(1, l.FontSize / 12) : 0;
  if (lay && lay->text == l.Text && lay->font == l.Font && lay->size == l.FontSize &&
      lay->width == l.Size.x && lay->wrap == l.Wrap && lay->align == l.Align &&
      lay->base == l.Tint && lay->outline_px == outline_px &&
      lay->generation == TextCache::Get().Generation())
    return *lay;
  auto fresh = std::make_shared<LabelLayout>();
  lay = fresh.get();
  l.draw_cache = fresh;
  lay->text = l.Text;
  lay->font = l.Font;
  lay->size = l.FontSize;
  lay->width = l.Size.x;
  lay->wrap = l.Wrap;
  lay->align = l.Align;
  lay->base = l.Tint;
  lay->outline_px = outline_px;
  // Taken before the texts are rendered. If rendering clears the pages halfway, the stored number
  // is already old and the next draw lays the label out again; until then the pieces keep their
  // textures alive.
  lay->generation = TextCache::Get().Generation();

  auto& cache = TextCache::Get();
  // Words (with their trailing spaces) in their colours, broken into lines.
  struct Word {
    std::string text;
    Color color;
    bool newline = false;
  };
  std::vector<Word> words;
  // The base colour gets alpha 1 here, and DrawLabel multiplies in the widget's alpha later, so a
  // fading label does not need a new layout for that.
  for (const TextRun& run : ParseMarkup(l.Text, Color{l.Tint.r, l.Tint.g, l.Tint.b, 1})) {
    std::string cur;
    for (char ch : run.text) {
      if (ch == '\n') {
        if (!cur.empty()) words.push_back({cur, run.color});
        cur.clear();
        words.push_back({"", run.color, true});
      } else {
        cur.push_back(ch);
        // A space closes the word it follows: "Go on" becomes "Go " and "on". Joining the words of
        // a line again thus gives back its text unchanged.
        if (ch == ' ') {
          words.push_back({cur, run.color});
          cur.clear();
        }
      }
    }
    if (!cur.empty()) words.push_back({cur, run.color});
  }
  struct Line {
    std::vector<Word> words;
    float width = 0;
  };
  std::vector<Line> lines(1);
  for (const Word& w : words) {
    if (w.newline) {
      lines.emplace_back();
      continue;
    }
    float ww = static_cast<float>(cache.Width(l.Font, l.FontSize, w.text));
    // With a width of 100, a line at 70 breaks before a word of 40. The test for an empty line
    // lets a word wider than the label stay where it is, instead of leaving a blank line before
    // it.
    if (l.Wrap && !lines.back().words.empty() && lines.back().width + ww > l.Size.x) {
      lines.emplace_back();
    }
    lines.back().words.push_back(w);
    lines.back().width += ww;
  }
  float line_h = static_cast<float>(cache.LineHeight(l.Font, l.FontSize));
  // There is at least one line, so an empty text still has the height of one line.
  lay->height = line_h * static_cast<float>(lines.size());
  for (size_t li = 0; li < lines.size(); li++) {
    Line& line = lines[li];
    // Trailing spaces do not count for alignment.
    float trimmed = line.width;
    if (!line.words.empty()) {
      std::string last = line.words.back().text;
      // For a word made of spaces alone, find_last_not_of gives npos, and npos + 1 wraps to 0, so
      // the stripped text is empty and measures 0.
      std::string stripped = last.substr(0, last.find_last_not_of(' ') + 1);
      trimmed -= static_cast<float>(cache.Width(l.Font, l.FontSize, last) -
                                    cache.Width(l.Font, l.FontSize, stripped));
    }
    float x = 0;
    // A trimmed line of 120 in a label 200 wide starts at 40. Values other than "center" and
    // "right" leave it at the left edge.
    if (l.Align == "center") x = (l.Size.x - trimmed) / 2;
    if (l.Align == "right") x = l.Size.x - trimmed;
    // Merge neighbouring words of one colour into one piece.
    for (size_t i = 0; i < line.words.size();) {
      std::string text;
      Color c = line.words[i].color;
      size_t j = i;
      while (j < line.words.size() && line.words[j].color == c) text += line.words[j++].text;
      LabelLayout::Piece p;
      p.text = cache.Render(l.Font, l.FontSize, 0, text);
      if (outline_px) p.outline = cache.Render(l.Font, l.FontSize, outline_px, text);
      p.color = c;
      p.x = x;
      p.y = static_cast<float>(li) * line_h;
      lay->pieces.push_back(p);
      x += static_cast<float>(cache.Width(l.Font, l.FontSize, text));
      i = j;
    }
  }
  return *lay;
}

void DrawLabel(Painter& p, Label& l, const Widget::Rect& r, float alpha) {
  LabelLayout& lay = Layout(l);
  // The layout is made for the unscaled Size, and the scale comes in here: a label of width 200
  // shown 100 wide draws its pieces at 0.5. A scaling tween therefore reuses the layout.
  float sx = l.Size.x != 0 ? r.w / l.Size.x : 1;
  float sy = l.Size.y != 0 ? r.h / l.Size.y : 1;
  // With r.y 0, r.h 60, a text height of 40 and no scaling, the top is 30 + 20 = 50. A text taller
  // than its rectangle sticks out equally above and below.
  float top = r.y + r.h / 2 + lay.height * sy / 2;  // block centred vertically
  auto draw = [&](const TextRef& t, float x, float y, Color c, float pad) {
    if (!t) return;
    float w = t.rect.w * sx, h = t.rect.h * sy;
    // Piece positions count down from the top while Quad takes the lower edge, hence the
    // subtraction of h. An outlined rendering is larger by the outline on each side, so pad moves
    // it left and up to line its letters up with the plain ones.
    p.Quad(t.page.get(), t.rect, r.x + (x - pad) * sx, top - (y - pad) * sy - h, w, h, c);
  };
  float pad = static_cast<float>(lay.outline_px);
  for (const auto& piece : lay.pieces) {
    // Back to front within a piece: shadow, outline, then the text. The shadow is the plain
    // rendering, tinted and moved 2 pixels right and down.
    if (l.Shadow.a > 0) {
      Color c = l.Shadow;
      c.a *= alpha;
      draw(piece.text, piece.x + 2, piece.y + 2, c, 0);
    }
    if (piece.outline) {
      Color c = l.Outline;
      c.a *= alpha;
      draw(piece.outline, piece.x, piece.y, c, pad);
    }
    Color c = piece.color;
    c.a *= alpha;
    draw(piece.text, piece.x, piece.y, c, 0);
  }
}

Color Times(Color a, Color b) {
  return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

// Draws one widget without its children, choosing by type; the first matching branch wins. A
// widget that matches none, such as a plain container, paints nothing.
void DrawWidget(Painter& p, Widget& w, double now_ms) {
  Widget::Rect r = w.UiRect();
  float alpha = w.FinalAlpha();
  if (alpha <= 0.001f) return;
  Color tint = w.Tint;
  tint.a *= alpha;
  Object* o = w.GetObject();
  if (auto* l = dynamic_cast<Label*>(&w)) {
    DrawLabel(p, *l, r, alpha);
  } else if (auto* s = dynamic_cast<SpriteWidget*>(&w)) {
    std::string name = s->Sprite;
    Color c = tint;
    // A button on the same object steers its sprite. Disabled goes before pressed and pressed
    // before normal; a state whose own sprite name is empty falls through to the next, and last to
    // the name in the SpriteWidget.
    if (auto* b = o->Get<Button>()) {
      c = Times(c, b->StateTint());
      if (!b->IsEnabled && !b->DisabledSprite.empty())
        name = b->DisabledSprite;
      else if (b->IsPressed() && !b->PressedSprite.empty())
        name = b->PressedSprite;
      else if (!b->NormalSprite.empty())
        name = b->NormalSprite;
    }
    if (auto sp = ResolveSprite(w, s->Atlas, name))
      p.Sprite(*sp, s->Type, s->Border, s->Fill, r, c);
  } else if (auto* t = dynamic_cast<TextureWidget*>(&w)) {
    if (!t->GetTexture() && !t->Path.empty())
      t->SetTexture(ResourceLoader::Global().LoadTexture(t->Path));
    if (auto& tex = t->GetTexture())
      p.Quad(tex.get(), {0, 0, tex->Width(), tex->Height()}, r.x, r.y, r.w, r.h, tint);
  } else if (auto* pb = dynamic_cast<ProgressBar*>(&w)) {
    Color back = pb->Back, front = pb->Front;
    back.a *= alpha;
    front.a *= alpha;
    p.Fill(r.x, r.y, r.w, r.h, back);
    float v = std::clamp(pb->Value, 0.0f, 1.0f);
    // The frame is a sixth of the height, at most 3: a bar 12 high gets 2, one 30 high gets 3. At
    // value 0 the front has no width and Quad skips it.
    float inset = std::min(3.0f, r.h / 6);
    p.Fill(r.x + inset, r.y + inset, (r.w - 2 * inset) * v, r.h - 2 * inset, front);
  } else if (auto* f = dynamic_cast<InputField*>(&w)) {
    p.Fill(r.x, r.y, r.w, r.h, Color{1, 1, 1, 0.92f * alpha});
    // A temporary label borrows the normal text drawing. Its layout is dropped with it and made
    // again on each draw, while the rendered text itself comes from TextCache.
    Label text;
    text.Size = w.Size;
    text.FontSize = f->FontSize;
    text.Align = "left";
    text.Font = "DejaVuSans";
    bool empty = f->Text.empty();
    text.Text = " ";
    text.Text.append(empty ? f->Placeholder : f->Text);
    text.Tint = empty ? Color{0.55f, 0.55f, 0.6f, 1} : Color{0.15f, 0.15f, 0.2f, 1};
    DrawLabel(p, text, r, alpha);
    // The caret blinks with a period of one second: visible from 0 to 499 ms, hidden from 500 to
    // 999.
    if (f->Focused() && static_cast<int64_t>(now_ms / 500) % 2 == 0) {
      float tw = static_cast<float>(TextCache::Get().Width("DejaVuSans", f->FontSize, text.Text));
      float sx = w.Size.x != 0 ? r.w / w.Size.x : 1;
      p.Fill(r.x + (tw + 2) * sx, r.y + r.h * 0.2f, 2, r.h * 0.6f, Color{0.2f, 0.2f, 0.3f, alpha});
    }
  } else if (auto* tg = dynamic_cast<Toggle*>(&w)) {
    // With a SpriteWidget on the same object the check mark is left to DrawTree, which paints it
    // after the components so that the sprite cannot cover it.
    if (tg->Value && !tg->CheckSprite.empty() && !o->Get<SpriteWidget>())
      if (auto sp = ResolveSprite(w, "", tg->CheckSprite)) p.Sprite(*sp, "simple", 0, 1, r, tint);
  }
}

// Scroll views clip in any case, panels only when their Clip is set.
bool Clips(Widget* w) {
  auto* panel = dynamic_cast<Panel*>(w);
  return dynamic_cast<ScrollView*>(w) || (panel && panel->Clip);
}

void DrawTree(Painter& p, Object* o, double now_ms) {
  if (!o->ActiveSelf() || o->Destroyed()) return;
  // A clipping widget outside the clip in force shows nothing of its subtree.
  for (auto& c : o->Components()) {
    auto* w = dynamic_cast<Widget*>(c.get());
    if (w && w->Enabled() && Clips(w)) {
      // Leaves before a clip has been pushed, so the stack stays balanced.
      if (p.Outside(w->UiRect())) return;
      break;
    }
  }
  bool clipped = false;
  for (auto& c : o->Components()) {
    auto* w = dynamic_cast<Widget*>(c.get());
    if (!w || !w->Enabled()) continue;
    DrawWidget(p, *w, now_ms);
    if (!clipped && Clips(w)) {
      // Pushed after the widget has drawn itself, so its own picture is not cut, while later
      // components and the children are. One clip per object at most, matching the single PopClip
      // at the end.
      p.PushClip(w->UiRect());
      clipped = true;
    }
  }
  // Toggles draw their check mark over their own sprite.
  if (auto* tg = o->Get<Toggle>();
      tg && tg->Value && !tg->CheckSprite.empty() && o->Get<SpriteWidget>())
    if (auto sp = ResolveSprite(*tg, "", tg->CheckSprite)) {
      Color c = tg->Tint;
      c.a *= tg->FinalAlpha();
      p.Sprite(*sp, "simple", 0, 1, tg->UiRect(), c);
    }
  std::vector<Object*> kids = o->Children();
  // Sorts a copy, leaving the hierarchy alone. Equal depths keep their child order, and an object
  // without a widget counts as depth 0. Collect in ui_system.cpp sorts the same way; change both
  // together, or presses will land on a widget other than the one seen on top.
  std::stable_sort(kids.begin(), kids.end(), [](Object* a, Object* b) {
    auto* wa = a->Get<Widget>();
    auto* wb = b->Get<Widget>();
    return (wa ? wa->Depth : 0) < (wb ? wb->Depth : 0);
  });
  for (Object* k : kids) DrawTree(p, k, now_ms);
  if (clipped) p.PopClip();
}

}  // namespace

void UIRoot::Draw(Renderer& renderer, const View& view) {
  Painter painter(renderer, view, GetObject());
  Engine* e = Engine::Current();
  // Without a current engine the time is 0, which merely leaves a focused caret in its visible
  // half.
  DrawTree(painter, GetObject(), e ? e->RealTimeMs() : 0);
}

}  // namespace eng
