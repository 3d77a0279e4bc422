/*
 * Builds two scenes from code with no random input, so the same arguments give the same objects in
 * the same order. The fixture scene combines a textured background, sprites with scale, rotation,
 * tint and flip, text, and a second camera with its own overlay subtree. The sprite field scatters
 * a chosen number of sprites under one camera, some of them turned and translucent.
 */
#include "engine/render/demo_scenes.h"

#include "engine/render/camera.h"
#include "engine/render/sprite_renderer.h"
#include "engine/render/text_renderer.h"

namespace eng {
namespace {

// Returns the renderer rather than the object, so callers set colour and order directly and reach
// the transform through GetObject(). The position is relative to the parent when one is given.
SpriteRenderer* AddSprite(Scene& scene, const char* name, const char* sprite, Vec2 pos,
                          Object* parent = nullptr) {
  Object* o = scene.NewObject(name, parent);
  o->SetLocalPosition(pos);
  auto* r = o->Add<SpriteRenderer>();
  r->SetAtlas("fixture");
  r->SetSpriteName(sprite);
  return r;
}

}  // namespace

void BuildFixtureScene(Scene& scene) {
  Object* cam = scene.NewObject("Camera");
  auto* c = cam->Add<Camera>();
  c->background = Color::FromRgba(0x203040ff);

  Object* bg = scene.NewObject("Background");
  auto* bgr = bg->Add<SpriteRenderer>();
  bgr->SetTexturePath("Fixture/bg");
  bgr->SetSortingLayer("Background");
  bg->SetLocalScale({10, 8});  // 48x80 texels -> 480x640 pixels
  // On a target 800 pixels high the default camera shows 80 pixels per unit, so this shifts the
  // background 40 pixels down.
  bg->SetLocalPosition({0, -0.5f});

  auto* pig = AddSprite(scene, "Pig", "pig_1_1", {-1.5f, 2});
  pig->GetObject()->SetLocalScale({3, 3});
  auto* turned = AddSprite(scene, "PigTurned", "pig_1_2", {1.5f, 2});
  turned->GetObject()->SetLocalScale({3, 3});
  turned->GetObject()->SetLocalRotation(30);
  auto* faded = AddSprite(scene, "PigFaded", "pig_1_1", {0, 0});
  faded->GetObject()->SetLocalScale({4, 4});
  faded->SetColor({1, 1, 1, 0.4f});
  faded->SetOrder(5);  // above the block although made first
  auto* block = AddSprite(scene, "Block", "block", {0.5f, -1.5f});
  block->GetObject()->SetLocalScale({3, 3});
  auto* coin = AddSprite(scene, "Coin", "coin", {-1.5f, -2.5f});
  coin->GetObject()->SetLocalScale({2, 2});
  coin->SetColor({1, 0.6f, 0.6f, 1});
  coin->flip_x = true;

  Object* title = scene.NewObject("Title");
  title->SetLocalPosition({0, 3.3f});
  auto* t = title->Add<TextRenderer>();
  t->SetText("Tumbleton 123");
  t->SetFont("DejaVuSans", 36);
  t->SetColor(Color::FromRgba(0x402010ff));
  t->SetSortingLayer("Foreground");

  // The overlay lives far from the world so that its camera sees only its own subtree.
  Object* ui = scene.NewObject("UI_Camera");
  ui->SetLocalPosition({100, 0});
  auto* uc = ui->Add<Camera>();
  uc->is_ui = true;
  uc->depth = 1;
  // Clearing is on by default and would fill over the world, which the depth 0 camera has already
  // drawn.
  uc->clear = false;
  // Positions under the UI camera are local to it: this one is (100, -5) in the scene, on the
  // lower edge of a view that reaches 5 units either way.
  auto* bar = AddSprite(scene, "Bar", "block", {0, -5}, ui);
  bar->GetObject()->SetLocalScale({15, 1.5f});
  bar->SetColor({0, 0, 0, 0.6f});
  Object* score = scene.NewObject("Score", ui);
  score->SetLocalPosition({0, -4.4f});
  auto* st = score->Add<TextRenderer>();
  st->SetText("Score 42");
  st->SetFont("DejaVuSans", 28);
  st->SetColor({1, 1, 0.3f, 1});
  st->SetOrder(1);
}

void BuildSpriteField(Scene& scene, int count, int rotated_with_alpha) {
  Object* cam = scene.NewObject("Camera");
  cam->Add<Camera>()->background = Color::FromRgba(0x102030ff);
  const char* names[] = {"pig_1_1", "pig_1_2", "coin", "block"};
  int rotated = 0;
  for (int i = 0; i < count; i++) {
    // A fixed scatter over the 6x10 unit view.
    float x = -2.8f + static_cast<float>((i * 37) % 57) / 10.0f;
    // The remainders run from 0 to 56 and 0 to 96, so x stays within -2.8 to 2.8 and y within -4.8
    // to 4.8. Sprite 2 gets 17 and 9, which is (-1.1, -3.9).
    float y = -4.8f + static_cast<float>((i * 53) % 97) / 10.0f;
    auto* r = AddSprite(scene, "S", names[i % 4], {x, y});
    r->GetObject()->SetLocalScale({1.5f, 1.5f});
    // Takes every third sprite until the requested number is reached, so at most a third of them,
    // rounded up, can be turned: with 10 sprites those are 0, 3, 6 and 9, even if more were asked
    // for.
    if (i % 3 == 0 && rotated < rotated_with_alpha) {
      r->GetObject()->SetLocalRotation(static_cast<float>((i * 29) % 360));
      r->SetColor({1, 1, 1, 0.6f});
      rotated++;
    }
  }
}

}  // namespace eng
