#include "server/rank_cache.h"

#include <nlohmann/json.hpp>

namespace tts {

std::string RankCache::Render(const std::vector<RankEntry>& entries) {
  nlohmann::ordered_json doc = nlohmann::ordered_json::array();
  for (const auto& e : entries) {
    doc.push_back(
        {{"score", e.score}, {"stage_m", e.stage_m}, {"stage_s", e.stage_s}, {"fb", e.fb}});
    // Added last; a reader that knows only the four fields above passes over it.
    if (e.verified) doc.back()["verified"] = 1;
  }
  return doc.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

bool RankCache::Rebuild() {
  std::lock_guard lock(rebuild_mutex_);
  // Version first: a change that commits after this read moves the version on, so the
  // next call (or poll) builds again. Equal versions mean nothing changed since the last
  // build, which is how a burst of changes from one group commit costs one query.
  auto version = db_.RankVersion();
  if (!version) return false;
  if (*version == version_) return true;
  auto entries = source_ ? source_() : db_.Ranking();
  if (!entries) return false;
  auto text = std::make_shared<const std::string>(Render(*entries));
  {
    std::lock_guard text_lock(text_mutex_);
    text_ = std::move(text);
  }
  version_ = *version;
  metrics_.RankRebuilt();
  return true;
}

void RankCache::Poll() {
  Rebuild();
}

std::shared_ptr<const std::string> RankCache::Text() const {
  std::lock_guard lock(text_mutex_);
  return text_;
}

}  // namespace tts
