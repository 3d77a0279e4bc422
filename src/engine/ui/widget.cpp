/*
 * Binds widget fields to a FieldVisitor and computes what drawing and input need: effective alpha
 * and rectangle, button tint, text entry, grid layout and scrolling. Each derived Describe runs
 * its base's first, then visits its own fields. Alpha, grid layout, scrolling and toggle groups
 * work through the owning object's parent or children, so those methods need a widget attached to
 * an object. Scrolling moves the children themselves, and the stored offset records how far.
 */
#include "engine/ui/widget.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/animation.h"
#include "engine/core/object.h"
#include "engine/render/image.h"
#include "engine/scene/registry.h"
#include "engine/ui/ui_root.h"

namespace eng {

// Glyphs are rendered at the font size into textures: bounded like any texture side.
void CheckFontSize(FieldVisitor& f, int& size, int fallback) {
  if (size >= 1 && size <= kMaxFontSize) return;
  f.Reject("FontSize", "expected 1 to " + std::to_string(kMaxFontSize));
  size = fallback;
}

void Widget::Describe(FieldVisitor& f) {
  f.Field("Size", Size);
  // Sizes become pixel counts and texture sizes when drawn.
  if (!(Size.x >= 0 && Size.y >= 0 && Size.x <= kMaxTextureSide && Size.y <= kMaxTextureSide)) {
    // The negated test also brings NaN here, since comparisons with NaN are false.
    f.Reject("Size", "expected sides from 0 to " + std::to_string(kMaxTextureSide));
    Size = {100, 100};
  }
  f.Field("Pivot", Pivot);
  f.Field("Tint", Tint);
  f.Field("Alpha", Alpha);
  f.Field("Depth", Depth);
  f.Field("BlockInput", BlockInput);
}

float Widget::FinalAlpha() const {
  float a = Alpha;
  // A panel's alpha covers every widget on its own object and below it; any other
  // widget's alpha covers the widgets below it.
  if (auto* own = GetObject()->Get<Panel>(); own && own != this) a *= own->Alpha;
  // Each ancestor contributes one factor at most, its panel's if it has one. A label of alpha 0.5
  // beside a panel of 0.8, under a parent of 0.5, ends at 0.2.
  for (Object* o = GetObject()->Parent(); o; o = o->Parent()) {
    if (auto* p = o->Get<Panel>())
      a *= p->Alpha;
    else if (auto* w = o->Get<Widget>())
      a *= w->Alpha;
  }
  return a;
}

Color Widget::FinalColor() const {
  Color c = Tint;
  c.a *= FinalAlpha();
  return c;
}

Widget::Rect Widget::UiRect() const {
  const Object* o = GetObject();
  Vec2 centre = UiPosition(o);
  Vec2 scale = UiScale(o);
  // A mirrored object has a negative scale; without fabs the width would be negative and Contains
  // would match nothing.
  float w = Size.x * std::fabs(scale.x), h = Size.y * std::fabs(scale.y);
  return {centre.x - Pivot.x * w, centre.y - Pivot.y * h, w, h};
}

void Panel::Describe(FieldVisitor& f) {
  Widget::Describe(f);
  f.Field("Opaque", Opaque);
  f.Field("Clip", Clip);
}

void Label::Describe(FieldVisitor& f) {
  Widget::Describe(f);
  f.Field("Text", Text);
  f.Field("Font", Font);
  f.Field("FontSize", FontSize);
  // Has to follow the Field call, so that it checks the value just visited.
  CheckFontSize(f, FontSize, 28);
  f.Field("Align", Align);
  f.Field("Wrap", Wrap);
  f.Field("Outline", Outline);
  f.Field("Shadow", Shadow);
  f.Field("IntValue", iValue);
}

void SpriteWidget::Describe(FieldVisitor& f) {
  Widget::Describe(f);
  f.Field("Atlas", Atlas);
  f.Field("Sprite", Sprite);
  f.Field("Type", Type);
  f.Field("Border", Border);
  f.Field("Fill", Fill);
}

void TextureWidget::Describe(FieldVisitor& f) {
  Widget::Describe(f);
  f.Field("Path", Path);
}

void Button::Describe(FieldVisitor& f) {
  Widget::Describe(f);
  f.Field("IsEnabled", IsEnabled);
  f.Field("Hover", Hover);
  f.Field("Pressed", Pressed);
  f.Field("Disabled", Disabled);
  f.Field("NormalSprite", NormalSprite);
  f.Field("PressedSprite", PressedSprite);
  f.Field("DisabledSprite", DisabledSprite);
  f.Field("HideOnClick", HideOnClick);
  f.Field("Focusable", Focusable);
}

Color Button::StateTint() const {
  // The order ranks the states: disabled beats pressed, and pressed beats hovered.
  if (!IsEnabled) return Disabled;
  if (pressed_) return Pressed;
  if (hovered_) return Hover;
  return Color{};
}

void Toggle::Describe(FieldVisitor& f) {
  Button::Describe(f);
  f.Field("Value", Value);
  f.Field("ToggleGroup", ToggleGroup);
  f.Field("CheckSprite", CheckSprite);
}

void Toggle::Set(bool on) {
  Value = on;
  // Exclusion covers direct siblings only. Switching a toggle off turns no other on, so a group
  // may have none set.
  if (!on || ToggleGroup == 0 || !GetObject()->Parent()) return;
  for (Object* sib : GetObject()->Parent()->Children())
    if (auto* t = sib->Get<Toggle>(); t && t != this && t->ToggleGroup == ToggleGroup)
      t->Value = false;
}

void InputField::Describe(FieldVisitor& f) {
  Widget::Describe(f);
  f.Field("Text", Text);
  f.Field("Placeholder", Placeholder);
  f.Field("MaxLength", MaxLength);
  f.Field("FontSize", FontSize);
  CheckFontSize(f, FontSize, 26);
}

static size_t Utf8Length(std::string_view s) {
  size_t n = 0;
  // Continuation bytes (10xxxxxx) are not counted, so the two bytes C3 A9 make one character.
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) n++;
  return n;
}

void InputField::Type(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    size_t len = 1;
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length of the sequence, which is then appended or skipped whole.
    if (c >= 0xF0)
      len = 4;
    else if (c >= 0xE0)
      len = 3;
    else if (c >= 0xC0)
      len = 2;
    // Control characters are dropped. The limit counts characters, not bytes: 64 two-byte letters
    // fill a MaxLength of 64 with 128 bytes.
    if (c < 0x20 || static_cast<int>(Utf8Length(Text)) >= MaxLength) {
      i += len;
      continue;
    }
    Text.append(text.substr(i, len));
    i += len;
  }
}

void InputField::Backspace() {
  if (Text.empty()) return;
  // Steps back over continuation bytes to the lead byte: in 61 C3 A9, i goes from 2 to 1 and only
  // 61 stays.
  size_t i = Text.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(Text[i]) & 0xC0) == 0x80) i--;
  Text.erase(i);
}

void Grid::Describe(FieldVisitor& f) {
  Widget::Describe(f);
  f.Field("Cell", Cell);
  f.Field("Columns", Columns);
}

void Grid::Reposition() {
  // Zero or negative Columns counts as one, which keeps the division below valid.
  int cols = std::max(1, Columns);
  int i = 0;
  for (Object* ch : GetObject()->Children()) {
    // Inactive children take no cell, so the active ones close up.
    if (!ch->ActiveSelf()) continue;
    int col = i % cols, row = i / cols;
    // Rows go down because y points up: with 3 columns and 100x100 cells, the fifth active child
    // (i = 4) lands at (100, -100).
    ch->SetLocalPosition({col * Cell.x, -row * Cell.y});
    i++;
  }
}

void ProgressBar::Describe(FieldVisitor& f) {
  Widget::Describe(f);
  f.Field("Value", Value);
  f.Field("Back", Back);
  f.Field("Front", Front);
}

void ScrollView::Describe(FieldVisitor& f) {
  Widget::Describe(f);
  f.Field("ContentHeight", ContentHeight);
  f.Field("Momentum", Momentum);
}

float ScrollView::MaxOffset() const {
  float content = ContentHeight;
  if (content <= 0) {
    // Children hang down from the top edge: the lowest child bottom gives the height.
    float lowest = 0;
    for (Object* ch : GetObject()->Children()) {
      if (!ch->ActiveSelf()) continue;
      // Taking offset_ off gives the position at zero scroll, so the measured height stays the
      // same while scrolling.
      float bottom = ch->LocalPosition().y - offset_;
      if (auto* w = ch->Get<Widget>()) bottom -= w->Size.y * w->Pivot.y;
      lowest = std::min(lowest, bottom);
    }
    // Child positions count from the view's pivot; the second term adds the distance from there to
    // the top edge. With height 400, pivot 0.5 and a lowest bottom of -550, content is 750 and the
    // largest offset 350.
    content = -lowest + Size.y * (1 - Pivot.y);
  }
  return std::max(0.0f, content - Size.y);
}

void ScrollView::SetOffset(float y) {
  // MaxOffset reads both offset_ and the child positions, so it must run before either changes.
  float clamped = std::clamp(y, 0.0f, MaxOffset());
  float d = clamped - offset_;
  if (d == 0) return;
  offset_ = clamped;
  // Inactive children move too, so one shown later is already in line.
  for (Object* ch : GetObject()->Children()) ch->Translate({0, d});
}

void ScrollView::Drag(float dy) {
  // Stops leftover momentum, which would otherwise keep moving the content under the pointer.
  velocity_ = 0;
  SetOffset(offset_ + dy);
}

void ScrollView::Release(float velocity) {
  velocity_ = velocity;
}

void ScrollView::Wheel(float notches) {
  velocity_ = 0;
  SetOffset(offset_ - notches * 60.0f);
}

void ScrollView::Step(double dt) {
  if (std::fabs(velocity_) < 5) {
    velocity_ = 0;
    return;
  }
  SetOffset(offset_ + velocity_ * static_cast<float>(dt));
  // The exponent makes the decay independent of the frame rate: at 0.92, one step of 1/30 s keeps
  // 0.8464, the same as two of 1/60 s.
  velocity_ *= std::pow(Momentum, static_cast<float>(dt * 60));
  if (offset_ <= 0 || offset_ >= MaxOffset()) velocity_ = 0;
}

void RegisterWidgetComponents(ComponentRegistry& r) {
  // Alpha tracks of animation clips reach widgets through their own alpha.
  static bool hooked = false;
  // The hook is added once per process, however many registries are filled.
  if (!hooked) {
    hooked = true;
    AddAlphaHook([](Object& o, float a) {
      bool took = false;
      for (Widget* w : o.GetAll<Widget>()) {
        w->Alpha = a;
        took = true;
      }
      return took;
    });
  }
  r.Add<Widget>();
  r.Add<Panel>();
  r.Add<Label>();
  r.Add<SpriteWidget>();
  r.Add<FillImage>();
  r.Add<TextureWidget>();
  r.Add<Button>();
  r.Add<Toggle>();
  r.Add<InputField>();
  r.Add<Grid>();
  r.Add<ProgressBar>();
  r.Add<ScrollView>();
}

}  // namespace eng
