/*
 * Keeps pictures in a list searched front to back by id; adding goes through the same search.
 */
#include "social/cache_manager.h"

#include "engine/render/resources.h"
#include "engine/render/texture.h"

std::shared_ptr<eng::Texture> ztCacheManager::Get_FBCache(const std::string& stFB) const {
  if (stFB.empty()) return nullptr;
  for (auto& c : _FBList)
    if (c.stFB == stFB) return c.Texture;
  return nullptr;
}

void ztCacheManager::Add_FBCache(const std::string& stFB, std::shared_ptr<eng::Texture> Tex) {
  if (stFB.empty() || !Tex) return;
  // The first picture stays, so widgets showing this id keep sharing one texture.
  if (Get_FBCache(stFB)) return;
  _FBList.emplace_back(stFB, std::move(Tex));
}

std::shared_ptr<eng::Texture> ztCacheManager::Get_NoImage() {
  return eng::ResourceLoader::Global().LoadTexture("Social/no_image");
}
