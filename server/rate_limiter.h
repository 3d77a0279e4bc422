// Per-address token buckets.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

#include "server/config.h"

namespace tts {

class RateLimiter {
 public:
  explicit RateLimiter(RateLimit limits) : spec_(limits) {}
  // Takes one token for `address`; false when its bucket is empty.
  bool Allow(const std::string& address);

 private:
  using Clock = std::chrono::steady_clock;
  struct Bucket {
    double tokens;
    Clock::time_point last;
  };
  void Prune(Clock::time_point now);

  RateLimit spec_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace tts
