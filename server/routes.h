// The endpoints: game server ("server.txt", account creation, save, ranking, friends),
// log server ("error") and the operators' "healthz" and "metrics".
#pragma once

#include <string>

#include "server/config.h"
#include "server/db.h"
#include "server/http_server.h"
#include "server/metrics.h"
#include "server/rank_cache.h"
#include "server/rate_limiter.h"
#include "server/settings_doc.h"

namespace tts {

class Routes {
 public:
  Routes(const Options& options, Db& db, SettingsDoc& settings, RankCache& rank, Metrics& metrics);
  // Answers through `reply`: at once, or when the store has committed or read.
  void Handle(const HttpRequest& request, HttpServer::Reply reply);

 private:
  HttpResponse Route(Endpoint e, std::string_view query, const std::string& address);
  // These answer once the store has done its part, on a store thread.
  void Create(std::string_view query, const std::string& address, HttpServer::Reply reply);
  void Save(std::string_view query, HttpServer::Reply reply);
  void Friends(std::string_view query, HttpServer::Reply reply);
  void Report(std::string_view query, const std::string& address, HttpServer::Reply reply);

  const Options& options_;
  Db& db_;
  SettingsDoc& settings_;
  RankCache& rank_;
  Metrics& metrics_;
  RateLimiter create_limit_;
  RateLimiter report_limit_;
};

}  // namespace tts
