// POST /json/record?uid=U&m=M: a run's record (compressed), tied to the play log of that
// uid and check value. Kept for the verifier; the run's score is not changed by it.
#pragma once

#include <mutex>

#include "server/config.h"
#include "server/http_server.h"
#include "server/job_thread.h"
#include "server/rate_limiter.h"
#include "server/record_store.h"

namespace tts {

class RecordRoute {
 public:
  RecordRoute(const Options& options, RecordStore& store)
      : options_(options), store_(store), limit_(options.record_rate) {}
  ~RecordRoute() { Stop(); }
  static bool Matches(std::string_view target);
  // Checks the upload on the calling (I/O) thread and answers what it refuses at once; a
  // record is stored on the route's own thread, which answers once it is committed.
  void Handle(const HttpRequest& request, HttpServer::Reply reply);
  // Stores every upload taken so far and answers it, then ends the store thread; uploads
  // after that are answered 503 at once. Call before the store goes.
  void Stop();

 private:
  const Options& options_;
  RecordStore& store_;
  RateLimiter limit_;
  std::mutex mutex_;  // orders Post against Stop
  bool stopped_ = false;
  // One thread: both stores run their statements on one connection under their own lock,
  // so more threads would only wait on it.
  JobThread adds_;  // last: its jobs use the rest
};

}  // namespace tts
