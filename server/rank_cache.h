// The ranking document "rank.txt", kept as ready text so that reads cost no query.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "server/db.h"
#include "server/http_server.h"
#include "server/metrics.h"

namespace tts {

class RankCache {
 public:
  RankCache(Db& db, Metrics& metrics) : db_(db), metrics_(metrics) {}
  // Rebuilds from the database unless the ranking version is the one the text was built
  // at. When this returns true the text reflects every change committed before the call.
  bool Rebuild();
  // Rebuilds when another server process changed the ranking (its version moved on).
  void Poll();
  std::shared_ptr<const std::string> Text() const;
  // The whole answer of rank.txt, headers and ETag included.
  std::shared_ptr<const PreparedAnswer> Answer() const;
  // Moves on with every new answer.
  const std::atomic<uint64_t>* Generation() const { return &generation_; }

  static std::string Render(const std::vector<RankEntry>& entries);

 private:
  Db& db_;
  Metrics& metrics_;
  std::atomic<uint64_t> requested_{0};
  std::mutex rebuild_mutex_;
  uint64_t built_ = 0;    // the last request covered by the current text
  int64_t version_ = -1;  // the database's ranking version the text was built at
  mutable std::mutex text_mutex_;
  std::shared_ptr<const PreparedAnswer> answer_;
  std::atomic<uint64_t> generation_{0};
};

}  // namespace tts
