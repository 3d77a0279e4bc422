/*
 * Turns resource names into textures, parsed atlases and open fonts, and remembers misses as well
 * as hits. Each load looks in its cache, then among the failed names, and only then searches the
 * roots on disk. Pixels may be decoded early on the work-ahead thread, but the caches, the failed
 * names and the prefetch set are touched only by the calling thread, which is why they carry no
 * lock. Changing the roots or clearing the cache forgets failures, so a name that missed is
 * searched for again.
 */
#include "engine/render/resources.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "engine/core/file.h"
#include "engine/core/json_read.h"
#include "engine/core/log.h"
#include "engine/core/work_ahead.h"

namespace eng {
namespace {

// A texture file read and decoded; pure, so the work-ahead thread may do it.
struct DecodedFile {
  Image image;
  std::string error;
};

DecodedFile DecodeFile(const std::string& file, const std::string& name) {
  DecodedFile out;
  // When the file cannot be read, DecodeImage does not run and the error stays blank, so
  // LoadTexture has nothing to log for it.
  if (auto bytes = ReadFile(file)) out.image = DecodeImage(*bytes, name, out.error);
  return out;
}

// Queueing, taking and dropping must all build the key here, or a queued decode would not be found
// again.
std::string WorkKey(const std::string& file) {
  return "texture:" + file;
}

}  // namespace

ResourceLoader& ResourceLoader::Global() {
  static ResourceLoader loader;
  return loader;
}

ResourceLoader::~ResourceLoader() {
  // Fonts live until exit; TTF may already be shut down by then, so only close while it runs.
  if (TTF_WasInit())
    for (auto& [k, f] : fonts_) TTF_CloseFont(f);
}

void ResourceLoader::AddRoot(std::string dir) {
  roots_.push_back(std::move(dir));
  // A name that missed before may exist under the new root. Textures already cached stay, so a new
  // root does not replace them.
  failed_.clear();
}

void ResourceLoader::ClearRoots() {
  roots_.clear();
  failed_.clear();
  DropPrefetched();
}

void ResourceLoader::DropPrefetched() {
  for (const auto& file : prefetched_) WorkAhead::Global().Drop(WorkKey(file));
  prefetched_.clear();
}

void ResourceLoader::ClearCache() {
  generation_++;
  failed_.clear();
  DropPrefetched();
  textures_.clear();
  atlases_.clear();
  // Closing invalidates every font pointer handed out earlier, so callers must ask LoadFont again
  // after a clear, as TextRenderer does on each render.
  if (TTF_WasInit())
    for (auto& [k, f] : fonts_) TTF_CloseFont(f);
  fonts_.clear();
}

std::optional<std::string> ResourceLoader::Locate(
    std::string_view folder, std::string_view path,
    std::initializer_list<std::string_view> exts) const {
  // Resource paths come from data files: keep them inside the content folders.
  std::filesystem::path rel(path);
  // Appending an absolute path to a root would replace the root, so such paths are refused.
  if (path.empty() || rel.is_absolute()) return std::nullopt;
  // Whole components are compared: "Pig/../x" is refused, while a name like "Pig..old" passes.
  for (auto& part : rel)
    if (part == "..") return std::nullopt;
  // Root order outranks extension order: a .jpg in the first root wins over a .png in the second.
  for (auto& root : roots_)
    for (auto ext : exts) {
      std::filesystem::path p = std::filesystem::path(root) / folder;
      p /= std::string(path) + std::string(ext);
      // With an error code, a folder that cannot be examined counts as a miss and does not throw.
      std::error_code ec;
      if (std::filesystem::is_regular_file(p, ec)) return p.string();
    }
  return std::nullopt;
}

void ResourceLoader::PrefetchTexture(std::string_view path) {
  std::string key(path);
  if (textures_.count(key) || failed_.count("texture:" + key)) return;
  auto file = Locate("resources", path, {".png", ".jpg"});
  if (!file || !WorkAhead::Enabled()) return;
  prefetched_.insert(*file);
  // Asked for ahead of one coming use, it goes before the maps every scene load queues.
  WorkAhead::Global().QueueOf<DecodedFile>(
      WorkKey(*file),
      [file = *file, key, main = std::this_thread::get_id()] {
        // The job holds copies of its strings and no pointer to the loader, so the caches may
        // change while it runs.
        DecodedFile out = DecodeFile(file, key);
        // SDL keeps an error text per thread and frees it only for threads it made.
        if (std::this_thread::get_id() != main) SDL_TLSCleanup();
        return out;
      },
      true);
}

std::shared_ptr<Texture> ResourceLoader::LoadTexture(std::string_view path) {
  std::string key(path);
  if (auto it = textures_.find(key); it != textures_.end()) return it->second;
  if (failed_.count("texture:" + key)) return nullptr;
  auto file = Locate("resources", path, {".png", ".jpg"});
  std::shared_ptr<Texture> tex;
  if (file) {
    // The texture itself is made here, on the main thread, whoever decoded its pixels.
    DecodedFile decoded = [&] {
      // Erasing both tests for a queued decode and marks it taken. A file that was not prefetched
      // is decoded right here.
      if (!prefetched_.erase(*file)) return DecodeFile(*file, key);
      return WorkAhead::Global().TakeOf<DecodedFile>(WorkKey(*file),
                                                     [&] { return DecodeFile(*file, key); });
    }();
    if (!decoded.error.empty()) LogError(decoded.error);
    if (!decoded.image.Empty()) tex = std::make_shared<Texture>(std::move(decoded.image), key);
  }
  if (tex)
    textures_[key] = tex;
  else
    failed_.insert("texture:" + key);
  return tex;
}

std::shared_ptr<SpriteAtlas> ResourceLoader::LoadAtlas(std::string_view name) {
  for (auto& a : atlases_)
    if (a->Name() == name) return a;
  std::string failed = "atlas:" + std::string(name);
  if (failed_.count(failed)) return nullptr;
  auto file = Locate("atlases", name, {".json"});
  auto text = file ? ReadFile(*file) : std::nullopt;
  if (!text) {
    LogError("Atlas not found: " + std::string(name));
    failed_.insert(failed);
    return nullptr;
  }
  // The callback goes through LoadTexture, so an atlas shares its texture with whoever loads the
  // same path.
  auto atlas = SpriteAtlas::Parse(std::string(name), *text,
                                  [this](const std::string& p) { return LoadTexture(p); });
  if (atlas)
    atlases_.push_back(atlas);
  else
    failed_.insert(failed);
  return atlas;
}

std::shared_ptr<Sprite> ResourceLoader::FindLoadedSprite(std::string_view name) const {
  for (auto& a : atlases_)
    if (auto s = a->Find(name)) return s;
  return nullptr;
}

void ResourceLoader::DecodeAhead(const std::vector<std::string>& atlases,
                                 const std::vector<std::string>& textures) {
  std::vector<std::string> paths = textures;
  for (const std::string& name : atlases) {
    bool loaded = std::any_of(atlases_.begin(), atlases_.end(),
                              [&](const auto& a) { return a->Name() == name; });
    auto file = loaded ? std::nullopt : Locate("atlases", name, {".json"});
    auto text = file ? ReadFile(*file) : std::nullopt;
    nlohmann::json doc;
    if (text && ParseJson(*text, doc) && doc.is_object() && doc.contains("texture") &&
        doc["texture"].is_string())
      paths.push_back(doc["texture"].get<std::string>());
  }
  for (const std::string& p : paths) LoadTexture(p);  // cached and failed names cost nothing
}

TTF_Font* ResourceLoader::LoadFont(std::string_view name, int pixel_size) {
  // Each size is a font of its own, such as "DejaVuSans@24" and "DejaVuSans@32".
  std::string key = std::string(name) + "@" + std::to_string(pixel_size);
  if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
  if (!TTF_WasInit() && TTF_Init() != 0) {
    LogError(std::string("Font system: ") + TTF_GetError());
    return nullptr;
  }
  // Failures are kept without the size: a font missing at 24 is not searched for again at 32.
  std::string failed = "font:" + std::string(name);
  if (failed_.count(failed)) return nullptr;
  auto file = Locate("fonts", name, {".ttf", ".otf"});
  if (!file) {
    LogError("Font not found: " + std::string(name));
    failed_.insert(failed);
    return nullptr;
  }
  TTF_Font* font = TTF_OpenFont(file->c_str(), pixel_size);
  if (!font) {
    LogError("Font " + *file + ": " + TTF_GetError());
    failed_.insert(failed);
    return nullptr;
  }
  fonts_[key] = font;
  return font;
}

}  // namespace eng
