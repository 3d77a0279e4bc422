#include "server/rank_cache.h"

#include <cstdio>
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

namespace {

std::string Tag(int64_t version, const std::string& text) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  char buf[64];
  std::snprintf(buf, sizeof buf, "\"%lld-%016llx\"", static_cast<long long>(version),
                static_cast<unsigned long long>(h));
  return buf;
}

}  // namespace

RankCache::RankCache(Db& db, Metrics& metrics) : db_(db), metrics_(metrics) {
  rebuilder_ = std::thread([this] {
    for (;;) {
      std::vector<std::function<void(bool)>> waiting;
      {
        std::unique_lock lock(wait_mutex_);
        wait_cv_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
        if (waiting_.empty()) return;
        waiting.swap(waiting_);
      }
      bool ok = Rebuild();
      for (auto& done : waiting) done(ok);
    }
  });
}

RankCache::~RankCache() {
  Stop();
}

void RankCache::Stop() {
  {
    std::lock_guard lock(wait_mutex_);
    stopping_ = true;
  }
  wait_cv_.notify_one();
  if (rebuilder_.joinable()) rebuilder_.join();
}

void RankCache::RebuildThen(std::function<void(bool)> done) {
  {
    std::lock_guard lock(wait_mutex_);
    if (!stopping_) {
      waiting_.push_back(std::move(done));
      wait_cv_.notify_one();
      return;
    }
  }
  done(Rebuild());
}

bool RankCache::Rebuild() {
  std::lock_guard lock(rebuild_mutex_);
  int64_t version = 0;
  std::optional<std::vector<RankEntry>> entries;
  if (source_) {
    // Version first: a change that commits after this read moves the version on, so the
    // next call (or poll) builds again. Equal versions mean nothing changed since the last
    // build, which is how a burst of changes from one group commit costs one query.
    auto v = db_.RankVersion();
    if (!v) return false;
    if (*v == version_) return true;
    version = *v;
    entries = source_();
  } else {
    auto r = db_.RankingAt();
    if (!r) return false;
    if (r->version == version_) return true;
    version = r->version;
    entries = std::move(r->entries);
  }
  if (!entries) return false;
  auto body = std::make_shared<const std::string>(Render(*entries));
  // The tag names the version and the text: servers on one database that built the
  // same ranking give the same tag, and a text from another build never shares one.
  auto answer = Prepare(body, "application/json", Tag(version, *body));
  {
    std::lock_guard text_lock(text_mutex_);
    answer_ = std::move(answer);
  }
  generation_.fetch_add(1, std::memory_order_release);
  version_ = version;
  metrics_.RankRebuilt();
  return true;
}

void RankCache::Poll() {
  // The version alone while nothing changed.
  auto version = db_.RankVersion();
  {
    std::lock_guard lock(rebuild_mutex_);
    if (version && *version == version_) return;
  }
  Rebuild();
}

std::shared_ptr<const std::string> RankCache::Text() const {
  std::lock_guard lock(text_mutex_);
  return answer_ ? answer_->body : std::make_shared<const std::string>("[]");
}

std::shared_ptr<const PreparedAnswer> RankCache::Answer() const {
  std::lock_guard lock(text_mutex_);
  return answer_;
}

}  // namespace tts
