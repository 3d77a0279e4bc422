#include "server/rank_cache.h"

#include <nlohmann/json.hpp>

namespace tts {

std::string RankCache::Render(const std::vector<RankEntry>& entries) {
  nlohmann::ordered_json doc = nlohmann::ordered_json::array();
  for (const auto& e : entries) {
    doc.push_back(
        {{"score", e.score}, {"stage_m", e.stage_m}, {"stage_s", e.stage_s}, {"fb", e.fb}});
  }
  return doc.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

bool RankCache::Rebuild() {
  uint64_t mine = requested_.fetch_add(1) + 1;
  std::lock_guard lock(rebuild_mutex_);
  if (built_ >= mine) return true;  // a rebuild that started after our request covered it
  uint64_t covers = requested_.load();
  // Version first: a change that lands after this read moves the version on and is picked
  // up by the next poll.
  auto version = db_.RankVersion();
  auto entries = db_.Ranking();
  if (!version || !entries) return false;
  auto text = std::make_shared<const std::string>(Render(*entries));
  {
    std::lock_guard text_lock(text_mutex_);
    text_ = std::move(text);
  }
  built_ = covers;
  version_ = *version;
  metrics_.RankRebuilt();
  return true;
}

void RankCache::Poll() {
  auto version = db_.RankVersion();
  if (!version) return;
  {
    std::lock_guard lock(rebuild_mutex_);
    if (*version == version_) return;
  }
  Rebuild();
}

std::shared_ptr<const std::string> RankCache::Text() const {
  std::lock_guard lock(text_mutex_);
  return text_;
}

}  // namespace tts
