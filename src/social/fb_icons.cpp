// The picture queue of the social manager: requests by widget, downloads from the
// picture host, checked before they are cached or shown.
#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/trace.h"
#include "engine/loop/engine.h"
#include "engine/net/http.h"
#include "engine/render/texture.h"
#include "engine/ui/widget.h"
#include "engine/util/text.h"
#include "frame/config.h"
#include "frame/events.h"
#include "frame/main_behaviour.h"
#include "frame/object_manager.h"
#include "social/cache_manager.h"
#include "social/fb_manager.h"
#include "social/social_id.h"

namespace {

constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

// Gives a download slot back however the task ends (finished, or cancelled with its
// owner), without touching the manager, which may be gone by then.
struct Slot {
  std::shared_ptr<int> count;
  ~Slot() { --*count; }
};

ztCacheManager* Cache() {
  ztObjectManager* om = ztMain::Get_ObjMgr();
  return om ? om->Get_CacheManager() : nullptr;
}

// Why a downloaded answer is not a picture to keep; empty when it is one.
std::string Check_Picture(const eng::HttpRequest& r, std::shared_ptr<eng::Texture>& out,
                          const std::string& stFB) {
  if (r.HasError()) return r.Error();
  const std::string& body = r.Text();
  if (body.size() > ztFBManager::kMaxPictureBytes)
    return "answer of " + std::to_string(body.size()) + " bytes";
  if (body.compare(0, kPngSignature.size(), kPngSignature) != 0) return "not a PNG";
  out = eng::Texture::Decode(body, "fb:" + stFB);
  if (!out) return "not a PNG";
  if (out->Width() > ztFBManager::kMaxPictureSide || out->Height() > ztFBManager::kMaxPictureSide)
    return "image of " + std::to_string(out->Width()) + "x" + std::to_string(out->Height());
  return "";
}

}  // namespace

std::string ztFBManager::Picture_Url(const std::string& stFB) {
  return ztConfig::Get().picture_host + eng::QueryEncode(stFB) + "/picture?type=small";
}

void ztFBManager::Set_NoImage(eng::TextureWidget* Tex) {
  if (!Tex) return;
  _IconWant.erase(Tex);
  Tex->SetTexture(ztCacheManager::Get_NoImage());
}

void ztFBManager::Add_IconList(const std::string& stFB, eng::TextureWidget* Tex) {
  if (stFB.empty() || !Tex) return;
  eng::Trace::Event("social", {{"op", "Add_IconList"}, {"fb", stFB}});
  if (!ztCheck_SocialID(stFB)) {
    eng::LogWarning("Social id dropped (not letters, digits, - or _): picture");
    Set_NoImage(Tex);
    return;
  }
  _IconWant[Tex] = stFB;
  ztCacheManager* cache = Cache();
  if (auto tex = cache ? cache->Get_FBCache(stFB) : nullptr) {
    Tex->SetTexture(tex);
    return;
  }
  Tex->SetTexture(ztCacheManager::Get_NoImage());
  _IconList.push_back({stFB, Tex, false});
  _bIconDL = true;
}

void ztFBManager::Update() {
  if (!_bIconDL || *_DLCount > 1) return;
  if (_IconList.empty()) return;
  ztCacheManager* cache = Cache();
  for (; _iNextIcon < _IconList.size(); _iNextIcon++) {
    ztFBIcon& icon = _IconList[_iNextIcon];
    if (icon.bDownload) continue;
    icon.bDownload = true;
    // A widget that has moved on to another id, or a picture that has arrived since,
    // needs no download.
    auto want = _IconWant.find(icon.Texture);
    if (want == _IconWant.end() || want->second != icon.stFBID) continue;
    if (auto tex = cache ? cache->Get_FBCache(icon.stFBID) : nullptr) {
      icon.Texture->SetTexture(tex);
      continue;
    }
    ztMain* entry = ztMain::Get_Instance();
    eng::Engine* engine = eng::Engine::Current();
    if (!entry || !engine) return;
    ++*_DLCount;
    engine->StartTask(_Set_FriendImage(icon.stFBID, icon.Texture), entry);
    _iNextIcon++;
    return;
  }
  _bIconDL = false;
}

eng::Task ztFBManager::_Set_FriendImage(std::string stFB, eng::TextureWidget* Tex) {
  Slot slot{_DLCount};
  if (stFB.empty() || !Tex) co_return;
  auto request = co_await eng::HttpGet(Picture_Url(stFB));
  ztTraceHttp(*request);
  std::shared_ptr<eng::Texture> tex;
  std::string why = Check_Picture(*request, tex, stFB);
  auto want = _IconWant.find(Tex);
  bool wanted = want != _IconWant.end() && want->second == stFB;
  if (!why.empty()) {
    // Not kept: the next request for this id downloads again.
    eng::LogWarning("Picture " + stFB + " refused: " + why);
    if (wanted) Tex->SetTexture(ztCacheManager::Get_NoImage());
    co_return;
  }
  if (ztCacheManager* cache = Cache()) cache->Add_FBCache(stFB, tex);
  if (wanted) {
    ztCacheManager* cache = Cache();
    auto kept = cache ? cache->Get_FBCache(stFB) : nullptr;
    Tex->SetTexture(kept ? kept : tex);
  }
}
