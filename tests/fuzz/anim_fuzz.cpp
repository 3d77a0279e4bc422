// libFuzzer target: animator controllers and animation clips. The same document is read
// as both; whatever loads is played for a few frames on an object with a sprite.
#include <nlohmann/json.hpp>

#include "engine/anim/animation.h"
#include "engine/anim/animator.h"
#include "engine/core/json_read.h"
#include "engine/core/object.h"
#include "engine/loop/engine.h"
#include "engine/render/sprite_renderer.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  nlohmann::json doc;
  if (!eng::ParseJson(fuzz::Text(data, size), doc)) return 0;
  auto controller = eng::AnimatorController::Parse(doc, "fuzz");
  auto clip = eng::AnimationClip::Parse(doc, "fuzz");
  if (!controller && !clip) return 0;
  eng::Engine engine;
  eng::Object* o = engine.GetScene().NewObject("pig");
  o->Add<eng::SpriteRenderer>();
  if (controller) {
    auto* a = o->Add<eng::Animator>();
    a->SetController(controller);
    for (const auto& b : controller->bools) a->SetBool(b, true);
    for (float dt : {0.0f, 0.02f, 0.5f, 30.0f, 1e4f}) a->Advance(dt);
    if (!controller->states.empty()) a->Play(controller->states.back().name, 0.5f);
    a->Advance(0.1f);
  }
  if (clip) {
    auto* an = o->Add<eng::Animation>();
    an->AddClip(clip);
    an->Play(clip->name);
    for (float dt : {0.0f, 0.02f, 0.5f, 30.0f, 1e4f}) an->Advance(dt);
  }
  return 0;
}
