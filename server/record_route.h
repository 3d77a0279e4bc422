// POST /json/record?uid=U&m=M: a run's record (compressed), tied to the play log of that
// uid and check value. Kept for the verifier; the run's score is not changed by it.
#pragma once

#include "server/config.h"
#include "server/http_server.h"
#include "server/rate_limiter.h"
#include "server/record_store.h"

namespace tts {

class RecordRoute {
 public:
  RecordRoute(const Options& options, RecordStore& store)
      : options_(options), store_(store), limit_(options.record_rate) {}
  static bool Matches(std::string_view target);
  HttpResponse Handle(const HttpRequest& request);

 private:
  const Options& options_;
  RecordStore& store_;
  RateLimiter limit_;
};

}  // namespace tts
