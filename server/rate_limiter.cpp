/*
 * Limits requests per address with token buckets that are refilled by elapsed time when an address
 * comes back, so no timer is needed.
 */
#include "server/rate_limiter.h"

#include <algorithm>

namespace tts {

bool RateLimiter::Allow(const std::string& address) {
  auto now = Clock::now();
  std::lock_guard lock(mutex_);
  // Bounds memory under many addresses: full buckets carry no state worth keeping.
  if (buckets_.size() > 100000) Prune(now);
  auto [it, fresh] = buckets_.try_emplace(address, Bucket{spec_.burst, now});
  Bucket& b = it->second;
  if (!fresh) {
    double elapsed = std::chrono::duration<double>(now - b.last).count();
    // At 2 tokens per second, a bucket left at 0.5 holds 1.5 after half a second, capped at the
    // burst.
    b.tokens = std::min(spec_.burst, b.tokens + elapsed * spec_.per_second);
    b.last = now;
  }
  if (b.tokens < 1.0) return false;
  b.tokens -= 1.0;
  return true;
}

void RateLimiter::Prune(Clock::time_point now) {
  for (auto it = buckets_.begin(); it != buckets_.end();) {
    double elapsed = std::chrono::duration<double>(now - it->second.last).count();
    // Dropping a bucket that would be full again changes nothing, since a new one starts full.
    if (it->second.tokens + elapsed * spec_.per_second >= spec_.burst) {
      it = buckets_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace tts
