/*
 * Builds a dialog from engine UI objects under a camera of its own, takes clicks and input for it,
 * and undoes both in Close. The constructor makes the backdrop and panel; callers then hang labels
 * and buttons on Panel(). The camera is the topmost parent, so destroying it takes the dialog
 * down, and root_ doubles as the mark that it is open.
 */
#include "sdk/social/overlay.h"

#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "engine/input/input.h"
#include "engine/loop/engine.h"
#include "engine/render/camera.h"
#include "engine/ui/ui_root.h"
#include "engine/ui/widget.h"

namespace sdk::social {

Overlay::Overlay(eng::Engine& engine, const std::string& name, eng::Vec2 panel_size, Click on_click)
    : engine_(engine) {
  eng::Scene& scene = engine.GetScene();
  camera_ = scene.NewObject("SN_Camera_" + name);
  auto* cam = camera_->Add<eng::Camera>();
  cam->is_ui = true;
  cam->depth = 100;  // over the game's UI camera
  cam->clear = false;
  root_ = scene.NewObject("SN_" + name, camera_);
  // 80 design pixels to a unit: the 480 by 800 backdrop covers 6 by 10.
  root_->SetLocalScale({1.0f / 80, 1.0f / 80});
  auto* ui_root = root_->Add<eng::UIRoot>();
  ui_root->SetSortingLayer("UI");
  ui_root->SetOrder(1000);
  eng::Object* shade = scene.NewObject("SN_Shade", root_);
  auto* backdrop = shade->Add<eng::Panel>();
  backdrop->Size = {480, 800};
  backdrop->Opaque = true;
  // An empty bar is a plain fill: the screens behind are dimmed.
  auto* dim = scene.NewObject("SN_Dim", shade)->Add<eng::ProgressBar>();
  dim->Size = {480, 800};
  dim->Value = 0;
  dim->Back = {0.09f, 0.06f, 0.12f, 0.6f};
  panel_ = scene.NewObject("SN_Panel", root_);
  auto* sprite = panel_->Add<eng::SpriteWidget>();
  sprite->Atlas = "ui";
  sprite->Sprite = "panel";
  sprite->Type = "sliced";
  sprite->Border = 24;
  sprite->Size = panel_size;
  scene.FinishLoad();
  // The handler is captured by copy, because the parameter is gone once the constructor returns.
  eng::UISystem::Of(engine).SetModal(
      root_, [on_click](eng::Button&, const std::string& n) { on_click(n); });
  eng::Input::Of(engine).SetCaptured(true);
}

Overlay::~Overlay() {
  Close();
}

eng::Object* Overlay::AddLabel(eng::Object* parent, const std::string& text, eng::Vec2 pos,
                               int size, eng::Vec2 box, eng::Color tint) {
  eng::Object* o = engine_.GetScene().NewObject("SN_Label", parent);
  o->SetLocalPosition(pos);
  auto* l = o->Add<eng::Label>();
  l->Text = text;
  l->FontSize = size;
  l->Size = box;
  l->Tint = tint;
  l->Wrap = true;
  return o;
}

// `name` is what the click handler receives. `colour` must have all three sprites: "blue" needs
// "button_blue_normal", "button_blue_pressed" and "button_blue_disabled".
eng::Object* Overlay::AddButton(eng::Object* parent, const std::string& name,
                                const std::string& text, const std::string& colour, eng::Vec2 pos,
                                eng::Vec2 size) {
  eng::Object* o = engine_.GetScene().NewObject(name, parent);
  o->SetLocalPosition(pos);
  auto* s = o->Add<eng::SpriteWidget>();
  s->Atlas = "ui";
  s->Sprite = "button_" + colour + "_normal";
  s->Size = size;
  auto* b = o->Add<eng::Button>();
  b->Size = size;
  b->NormalSprite = "button_" + colour + "_normal";
  b->PressedSprite = "button_" + colour + "_pressed";
  b->DisabledSprite = "button_" + colour + "_disabled";
  // The same white for all three states: they differ by sprite instead.
  b->Hover = b->Pressed = b->Disabled = {1, 1, 1, 1};
  // The text box is smaller than the button: 190 by 80 leaves 174 by 60.
  auto* label =
      AddLabel(o, text, {0, 4}, 26, {size.x - 16, size.y - 20}, {1, 1, 1, 1})->Get<eng::Label>();
  label->Outline = {0.17f, 0.11f, 0.2f, 1};
  label->Wrap = false;
  return o;
}

// A second call does nothing. The destructor relies on this after an explicit Close; otherwise it
// could release input that a later overlay has captured.
void Overlay::Close() {
  if (!root_) return;
  // Also runs while the engine closes its tasks: touch only what is still there.
  if (auto* ui = engine_.Service<eng::UISystem>()) ui->ClearModal(root_);
  if (auto* input = engine_.Service<eng::Input>()) input->SetCaptured(false);
  engine_.GetScene().Destroy(camera_);
  camera_ = root_ = panel_ = nullptr;
}

}  // namespace sdk::social
