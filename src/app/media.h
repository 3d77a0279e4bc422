// The engine systems the game runs with besides the loop: resources, animation, the UI,
// and drawing (into the window, or headless when screenshots are asked for).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace eng {
class Engine;
class Renderer;
class DrawSystem;
class Scene;
}  // namespace eng

class Media {
 public:
  // Sets the engine up on the content folder (eng::SetUp).
  Media(eng::Engine& engine, const std::string& content_dir);
  ~Media();

  // Draws with this renderer from now on (the window's, or a headless one).
  void Use_Renderer(eng::Renderer& renderer);
  // Headless: makes a software renderer when screenshots are wanted. False and an error
  // line when a request cannot be met.
  bool Headless_Screenshots(const std::vector<std::string>& requests, std::string& error);
  void Request_Screenshots(const std::vector<std::string>& requests);
  // Frames drawn so far (0 without a renderer).
  uint64_t Frames_Drawn() const;
  // Decodes the textures the scene's sprites and UI images name (eng::ResourceLoader::
  // DecodeAhead): the window start does this on its loading thread while the renderer is
  // made, instead of in the first frame.
  void Decode_Ahead(eng::Scene& scene);
  // Feeds a timed input script (taps, keys, clicks) from now on; false when unreadable.
  bool Play_Input_Script(const std::string& path);

 private:
  eng::Engine& engine_;
  std::unique_ptr<eng::Renderer> own_renderer_;
  std::unique_ptr<eng::DrawSystem> draw_;
};
