// Profile pictures downloaded in this run, by social id. Only good pictures get here (the
// download checks them), so nothing is ever fetched twice once it has arrived; the
// cache lives as long as the run and is never written to storage.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "frame/manager.h"

namespace eng {
class Texture;
}

struct vjFBCache {
  vjFBCache(std::string id, std::shared_ptr<eng::Texture> tex)
      : stFB(std::move(id)), Texture(std::move(tex)) {}
  std::string stFB;
  std::shared_ptr<eng::Texture> Texture;
};

class ztCacheManager : public ztIManager {
 public:
  // The picture of stFB, or null (an empty id is never cached).
  std::shared_ptr<eng::Texture> Get_FBCache(const std::string& stFB) const;
  // Keeps the first picture per id; an empty id or a null texture is ignored.
  void Add_FBCache(const std::string& stFB, std::shared_ptr<eng::Texture> Tex);
  size_t Get_Count() const { return _FBList.size(); }

  // The placeholder shown where a picture is missing ("Social/no_image"); null when the
  // resource is missing (callers report it).
  static std::shared_ptr<eng::Texture> Get_NoImage();

 private:
  std::vector<vjFBCache> _FBList;
};
