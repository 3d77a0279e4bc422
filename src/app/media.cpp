/*
 * Connects an engine to its content folder and to a drawing system, which exists once a renderer
 * has been given. Screenshot requests and the frame count go through that drawing system: before
 * it is made, requests are dropped and the count is 0. For headless screenshots the renderer is
 * made and owned here; otherwise the caller owns it.
 */
#include "app/media.h"

#include <algorithm>

#include "engine/core/scene.h"
#include "engine/input/script.h"
#include "engine/loop/engine.h"
#include "engine/loop/setup.h"
#include "engine/render/draw_system.h"
#include "engine/render/renderer.h"
#include "engine/render/resources.h"
#include "engine/render/sprite_renderer.h"
#include "engine/ui/widget.h"

Media::Media(eng::Engine& engine, const std::string& content_dir) : engine_(engine) {
  eng::SetUp(engine, content_dir);
}

Media::~Media() {
  // The drawing system was built on a renderer, perhaps the owned one, so it goes first.
  draw_.reset();
  own_renderer_.reset();
}

void Media::Use_Renderer(eng::Renderer& renderer) {
  draw_ = std::make_unique<eng::DrawSystem>(engine_, renderer);
}

void Media::Request_Screenshots(const std::vector<std::string>& requests) {
  if (!draw_) return;
  for (const auto& r : requests) {
    std::string file;
    double at = 0;
    if (eng::ParseScreenshotRequest(r, file, at)) draw_->RequestScreenshot(file, at);
  }
}

uint64_t Media::Frames_Drawn() const {
  return draw_ ? draw_->FramesDrawn() : 0;
}

// Collects each name once, so ten sprites from one atlas give one entry. A sprite with a texture
// path counts as a texture, and its atlas name is then not looked at.
void Media::Decode_Ahead(eng::Scene& scene) {
  std::vector<std::string> atlases, textures;
  auto add = [](std::vector<std::string>& names, const std::string& name) {
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
      names.push_back(name);
  };
  for (eng::Component* c : scene.AllComponents()) {
    if (auto* s = dynamic_cast<eng::SpriteRenderer*>(c)) {
      if (!s->TexturePath().empty())
        add(textures, s->TexturePath());
      else
        add(atlases, s->AtlasName());
    } else if (auto* w = dynamic_cast<eng::SpriteWidget*>(c)) {
      add(atlases, w->Atlas);
    } else if (auto* t = dynamic_cast<eng::TextureWidget*>(c)) {
      add(textures, t->Path);
    }
  }
  eng::ResourceLoader::Global().DecodeAhead(atlases, textures);
}

bool Media::Play_Input_Script(const std::string& path) {
  eng::InputScript script;
  if (!eng::LoadInputScript(path, script)) return false;
  eng::InputScriptPlayer::Start(engine_, std::move(script));
  return true;
}

bool Media::Headless_Screenshots(const std::vector<std::string>& requests, std::string& error) {
  // Without requests no renderer is made here, and that counts as success.
  if (requests.empty()) return true;
  own_renderer_ = eng::Renderer::CreateHeadless();
  if (!own_renderer_) {
    error = "cannot make the headless renderer for screenshots";
    return false;
  }
  Use_Renderer(*own_renderer_);
  // Headless, nothing shows: only the saved frames are drawn.
  draw_->SetDrawOnlyScreenshots(true);
  // Has to follow Use_Renderer: without a drawing system the requests would be dropped.
  Request_Screenshots(requests);
  return true;
}
