// libFuzzer target: sprite atlases, over a 256x256 texture.
#include <memory>

#include "engine/render/texture.h"
#include "fuzz_common.h"

namespace {
// Set once before the first input, then shared by all of them.
std::shared_ptr<eng::Texture> g_texture;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Init();
  g_texture = std::make_shared<eng::Texture>(256, 256, "fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto atlas = eng::SpriteAtlas::Parse("fuzz", fuzz::Text(data, size), [](const std::string& name) {
    // An empty name yields a null texture, so Parse also meets a failed lookup; other names share
    // one.
    return name.empty() ? nullptr : g_texture;
  });
  if (atlas) (void)atlas->Find("pig_1_1");
  return 0;
}
