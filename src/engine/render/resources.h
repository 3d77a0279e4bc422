// Loading content by path from the game's content folders, with caches. A content root
// holds resources/ (textures: "Pig/pig_skin_01" -> resources/Pig/pig_skin_01.png),
// atlases/ (NAME.json), fonts/ (NAME.ttf), anims/ (NAME.json) and sounds/ (NAME.ogg or
// NAME.wav). Roots are searched in the order added; eng::SetUp makes the content folder
// the one root, tests add their fixture folders.
// One thread at a time (the loop's; a start-up worker while the loop waits for it);
// prefetched files are decoded on the work-ahead thread. It calls nothing back.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/render/texture.h"

typedef struct _TTF_Font TTF_Font;

namespace eng {

class ResourceLoader {
 public:
  // The loader every component uses.
  static ResourceLoader& Global();
  ~ResourceLoader();

  void AddRoot(std::string dir);
  void ClearRoots();
  const std::vector<std::string>& Roots() const { return roots_; }
  // Changes when the cache is cleared: what was loaded before may be loaded anew.
  uint64_t Generation() const { return generation_; }
  // Forgets every cached item (textures in use stay alive with their users).
  void ClearCache();

  // First existing file "<root>/<folder>/<path><ext>" over the roots and extensions.
  std::optional<std::string> Locate(std::string_view folder, std::string_view path,
                                    std::initializer_list<std::string_view> exts) const;

  // Texture by resource path without extension ("Pig/pig_skin_01"); cached. Null when
  // missing, without a report (callers decide whether that is an error).
  std::shared_ptr<Texture> LoadTexture(std::string_view path);
  // Starts reading and decoding that texture's file on the work-ahead thread
  // (engine/core/work_ahead.h), so a LoadTexture later only makes the texture. What
  // LoadTexture returns and reports is the same either way; nothing when it is loaded,
  // missing or work ahead is off.
  void PrefetchTexture(std::string_view path);
  // Atlas from atlases/NAME.json; cached. Null and an error line when missing or bad.
  std::shared_ptr<SpriteAtlas> LoadAtlas(std::string_view name);
  // A sprite of an already loaded atlas, by exact name, atlases in load order.
  std::shared_ptr<Sprite> FindLoadedSprite(std::string_view name) const;
  // Font fonts/NAME.ttf at a pixel size; cached, owned by the loader. Null and an error
  // line when missing.
  TTF_Font* LoadFont(std::string_view name, int pixel_size);
  // Decodes the textures of these atlases and texture paths into the cache LoadTexture
  // reads, so the frame that first draws them finds them ready. The atlases themselves
  // are not loaded: which atlases are loaded is what FindLoadedSprite searches. Names
  // that do not resolve are skipped without a word; their own load reports them.
  void DecodeAhead(const std::vector<std::string>& atlases,
                   const std::vector<std::string>& textures);

 private:
  std::vector<std::string> roots_;
  std::unordered_map<std::string, std::shared_ptr<Texture>> textures_;
  std::vector<std::shared_ptr<SpriteAtlas>> atlases_;
  std::unordered_map<std::string, TTF_Font*> fonts_;
  // Names that failed once (missing or broken): neither read nor reported again until
  // the roots or the cache change.
  std::unordered_set<std::string> failed_;
  // Files queued by PrefetchTexture and not yet taken.
  std::unordered_set<std::string> prefetched_;
  void DropPrefetched();
  uint64_t generation_ = 1;
};

}  // namespace eng
