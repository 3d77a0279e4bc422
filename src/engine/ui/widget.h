// UI widgets. Each is a component on a scene object under a UI root; UI objects measure
// in design pixels (480x800), origin at the screen centre, y up. Widgets draw in the order
// of the hierarchy (parents first, siblings by Depth, then by order), so the last drawn
// widget under the pointer is the topmost and takes the click.
// Main thread only; it calls nothing back.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace eng {

class ComponentRegistry;

class Texture;

// The base: size, pivot, colour and alpha. Alpha multiplies down the hierarchy.
// The largest font size a label or text field takes from data, in pixels.
constexpr int kMaxFontSize = 512;
// Resets `size` to `fallback` with an error through `f` when it is outside 1..kMaxFontSize.
void CheckFontSize(FieldVisitor& f, int& size, int fallback);

class Widget : public ComponentOf<Widget> {
 public:
  static constexpr const char* kKind = "Widget";
  Vec2 Size{100, 100};
  Vec2 Pivot{0.5f, 0.5f};  // 0,0 bottom-left; 1,1 top-right
  Color Tint;
  float Alpha = 1;
  int Depth = 0;
  bool BlockInput = false;  // takes pointer presses even without being a button

  void Describe(FieldVisitor& f) override;
  // Own alpha times every ancestor widget's.
  float FinalAlpha() const;
  Color FinalColor() const;
  // Rectangle in UI space (design pixels from the centre): left, bottom, width, height.
  struct Rect {
    float x = 0, y = 0, w = 0, h = 0;
    bool Contains(Vec2 p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
  };
  Rect UiRect() const;
  // Takes pointer input (buttons, toggles, fields, scroll views, blocking panels).
  virtual bool TakesInput() const { return BlockInput; }

  // What the UI drawer keeps between frames (laid-out text, resolved sprites); copies
  // start without it.
  struct DrawCache {
    virtual ~DrawCache() = default;
  };
  std::shared_ptr<DrawCache> draw_cache;
  Widget() = default;
  Widget(const Widget& o)
      : ComponentOf<Widget>(o),
        Size(o.Size),
        Pivot(o.Pivot),
        Tint(o.Tint),
        Alpha(o.Alpha),
        Depth(o.Depth),
        BlockInput(o.BlockInput) {}
};

// A panel groups widgets; an opaque panel swallows presses on its area.
class Panel : public ComponentOf<Panel, Widget> {
 public:
  static constexpr const char* kKind = "Panel";
  bool Opaque = false;
  bool Clip = false;  // clip children to the panel's rectangle
  void Describe(FieldVisitor& f) override;
  bool TakesInput() const override { return Opaque || BlockInput; }
};

class Label : public ComponentOf<Label, Widget> {
 public:
  static constexpr const char* kKind = "Label";
  std::string Text;
  std::string Font = "DejaVuSans-Bold";  // fonts/NAME.ttf
  int FontSize = 28;
  std::string Align = "center";  // left, center, right
  bool Wrap = false;             // wrap at Size.x
  Color Outline{0, 0, 0, 0};     // alpha 0: none
  Color Shadow{0, 0, 0, 0};
  int iValue = 0;  // field "IntValue": the integer written with numeric texts

  void Describe(FieldVisitor& f) override;
  void SetText(std::string text) { Text = std::move(text); }
};

// Shows a named sprite of an atlas; "sliced" scales with a nine-slice border, "filled"
// draws a fraction (left to right).
class SpriteWidget : public ComponentOf<SpriteWidget, Widget> {
 public:
  static constexpr const char* kKind = "SpriteWidget";
  std::string Atlas;            // atlas name
  std::string Sprite;           // sprite name within it
  std::string Type = "simple";  // simple, sliced, filled
  float Border = 0;             // nine-slice border in source pixels
  float Fill = 1;               // 0..1 for "filled"
  void Describe(FieldVisitor& f) override;
};

// A fill image (the boss bar): a sprite drawn filled to a fraction.
class FillImage : public ComponentOf<FillImage, SpriteWidget> {
 public:
  static constexpr const char* kKind = "FillImage";
  FillImage() { Type = "filled"; }
};

class TextureWidget : public ComponentOf<TextureWidget, Widget> {
 public:
  static constexpr const char* kKind = "TextureWidget";
  std::string Path;  // resource path loaded on first draw; SetTexture overrides
  void Describe(FieldVisitor& f) override;
  void SetTexture(std::shared_ptr<Texture> t) { texture_ = std::move(t); }
  const std::shared_ptr<Texture>& GetTexture() const { return texture_; }

 private:
  std::shared_ptr<Texture> texture_;
};

// A button: clickable while enabled; tints its sprite on the same object by state.
class Button : public ComponentOf<Button, Widget> {
 public:
  static constexpr const char* kKind = "Button";
  bool IsEnabled = true;
  Color Hover{1, 1, 1, 1};
  Color Pressed{0.8f, 0.8f, 0.8f, 1};
  Color Disabled{0.55f, 0.55f, 0.55f, 1};
  std::string NormalSprite, PressedSprite, DisabledSprite;  // optional sprite swaps
  // Deactivates its own object once the click is delivered (one-shot "tap to start"
  // buttons that something else shows again).
  bool HideOnClick = false;
  // Reached by the keyboard focus (off for buttons that play already answers by keys,
  // such as a pause button during play).
  bool Focusable = true;

  void Describe(FieldVisitor& f) override;
  bool TakesInput() const override { return true; }
  bool IsPressed() const { return pressed_; }
  void SetVisualState(bool pressed, bool hovered) {
    pressed_ = pressed;
    hovered_ = hovered;
  }
  // The tint the state asks for.
  Color StateTint() const;

 private:
  bool pressed_ = false, hovered_ = false;
};

// A toggle is a button with a value; toggles of one group (not 0) are exclusive.
class Toggle : public ComponentOf<Toggle, Button> {
 public:
  static constexpr const char* kKind = "Toggle";
  bool Value = false;
  int ToggleGroup = 0;
  std::string CheckSprite;  // drawn when on
  void Describe(FieldVisitor& f) override;
  void Set(bool on);
};

class InputField : public ComponentOf<InputField, Widget> {
 public:
  static constexpr const char* kKind = "InputField";
  std::string Text, Placeholder;
  int MaxLength = 64;
  int FontSize = 26;
  void Describe(FieldVisitor& f) override;
  bool TakesInput() const override { return true; }
  bool Focused() const { return focused_; }
  void SetFocused(bool on) { focused_ = on; }
  // Text entry while focused: appends typed text, backspace removes one UTF-8 character.
  void Type(std::string_view text);
  void Backspace();

 private:
  bool focused_ = false;
};

// Lays out its active children in rows of Columns cells.
class Grid : public ComponentOf<Grid, Widget> {
 public:
  static constexpr const char* kKind = "Grid";
  Vec2 Cell{100, 100};
  int Columns = 1;
  void Describe(FieldVisitor& f) override;
  void Reposition();
};

class ProgressBar : public ComponentOf<ProgressBar, Widget> {
 public:
  static constexpr const char* kKind = "ProgressBar";
  float Value = 0;  // 0..1
  Color Back{0.15f, 0.15f, 0.2f, 0.8f};
  Color Front{0.35f, 0.85f, 0.35f, 1};
  void Describe(FieldVisitor& f) override;
};

// Clips its children to its rectangle and scrolls them vertically by drag, wheel or touch,
// with momentum.
class ScrollView : public ComponentOf<ScrollView, Widget> {
 public:
  static constexpr const char* kKind = "ScrollView";
  float ContentHeight = 0;  // 0: measured from the children
  float Momentum = 0.92f;   // velocity kept per 1/60 s
  void Describe(FieldVisitor& f) override;
  bool TakesInput() const override { return true; }

  float Offset() const { return offset_; }
  void SetOffset(float y);
  void Drag(float dy);           // pointer moved by dy pixels (up positive)
  void Release(float velocity);  // pixels per second at release
  void Wheel(float notches);
  void Step(double dt);  // momentum
  float MaxOffset() const;

 private:
  float offset_ = 0, velocity_ = 0;
};

void RegisterWidgetComponents(ComponentRegistry& registry);

}  // namespace eng
