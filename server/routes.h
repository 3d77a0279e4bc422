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
  HttpResponse Handle(const HttpRequest& request);

 private:
  HttpResponse Route(Endpoint e, std::string_view query, const std::string& address);
  HttpResponse Create(std::string_view query, const std::string& address);
  HttpResponse Save(std::string_view query);
  HttpResponse Friends(std::string_view query);
  HttpResponse Report(std::string_view query, const std::string& address);

  const Options& options_;
  Db& db_;
  SettingsDoc& settings_;
  RankCache& rank_;
  Metrics& metrics_;
  RateLimiter create_limit_;
  RateLimiter report_limit_;
};

}  // namespace tts
