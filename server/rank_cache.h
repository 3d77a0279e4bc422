// The ranking document "rank.txt", kept as ready text so that reads cost no query.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/db.h"
#include "server/http_server.h"
#include "server/metrics.h"

namespace tts {

class RankCache {
 public:
  RankCache(Db& db, Metrics& metrics);
  ~RankCache();
  // Rebuilds from the database unless the ranking version is the one the text was built
  // at. When this returns true the text reflects every change committed before the call.
  bool Rebuild();
  // Calls `done` with what Rebuild would answer once the text reflects every change
  // committed before this call. The rebuild runs on the cache's own thread, so that a
  // store thread hands over its answers and goes back to committing; one rebuild serves
  // every call that came while the last one ran. After Stop, inline.
  void RebuildThen(std::function<void(bool)> done);
  // Ends the rebuild thread once it has answered every call so far.
  void Stop();
  // Rebuilds when another server process changed the ranking (its version moved on).
  void Poll();
  std::shared_ptr<const std::string> Text() const;
  // The whole answer of rank.txt, headers and ETag included.
  std::shared_ptr<const PreparedAnswer> Answer() const;
  // Moves on with every new answer.
  const std::atomic<uint64_t>* Generation() const { return &generation_; }

  // Where the entries come from instead of the database's ranking (the marked one).
  using Source = std::function<std::optional<std::vector<RankEntry>>()>;
  void SetSource(Source source) { source_ = std::move(source); }

  static std::string Render(const std::vector<RankEntry>& entries);

 private:
  Db& db_;
  Metrics& metrics_;
  Source source_;
  std::atomic<uint64_t> requested_{0};
  std::mutex rebuild_mutex_;
  uint64_t built_ = 0;    // the last request covered by the current text
  int64_t version_ = -1;  // the database's ranking version the text was built at
  mutable std::mutex text_mutex_;
  std::shared_ptr<const PreparedAnswer> answer_;
  std::atomic<uint64_t> generation_{0};
  std::mutex wait_mutex_;
  std::condition_variable wait_cv_;
  std::vector<std::function<void(bool)>> waiting_;
  bool stopping_ = false;
  std::thread rebuilder_;
};

}  // namespace tts
