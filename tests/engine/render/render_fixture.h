// Shared set-up of the render tests: content roots and a headless renderer.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/render/renderer.h"
#include "engine/render/resources.h"

namespace render_test {

inline std::string SourceDir() {
  const char* d = std::getenv("TT_SOURCE_DIR");
  return d ? d : ".";
}
inline std::string BinaryDir() {
  const char* d = std::getenv("TT_BINARY_DIR");
  return d ? d : ".";
}
inline std::string FixtureDir() {
  return SourceDir() + "/tests/fixtures/render";
}

// Content roots: the render fixtures, then the game's content (fonts).
inline void UseFixtureContent() {
  auto& res = eng::ResourceLoader::Global();
  res.ClearRoots();
  res.ClearCache();
  res.AddRoot(FixtureDir());
  res.AddRoot(SourceDir() + "/content");
}

class RenderTest : public testing::Test {
 protected:
  void SetUp() override {
    UseFixtureContent();
    renderer = eng::Renderer::CreateHeadless();
    ASSERT_NE(renderer, nullptr);
  }
  std::unique_ptr<eng::Renderer> renderer;
};

}  // namespace render_test
