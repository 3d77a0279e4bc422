/*
 * Four 64-bit words of state drive every number: Seed fills them, Next advances them, and both
 * ranges and Value01 are mappings of Next. An integer range may take several draws, a non-empty
 * float range takes one, and an empty range takes none, so the order and arguments of calls shape
 * the sequence.
 */
#include "engine/platform/random.h"

#include <chrono>
#include <random>

namespace eng {
namespace {

uint64_t SplitMix64(uint64_t& x) {
  uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

uint64_t Rotl(uint64_t x, int k) {
  return (x << k) | (x >> (64 - k));
}

}  // namespace

void Random::Seed(uint64_t seed) {
  // SplitMix64 advances this local copy of the seed, so the four words differ and the state cannot
  // be all zero, which would yield zeros forever.
  for (uint64_t& s : s_) s = SplitMix64(seed);
}

uint64_t Random::Next() {
  const uint64_t result = Rotl(s_[1] * 5, 7) * 9;
  const uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = Rotl(s_[3], 45);
  return result;
}

int Random::Range(int lo, int hi_exclusive) {
  if (hi_exclusive <= lo) return lo;
  uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi_exclusive) - lo);
  // Reject the top sliver that would favour small values.
  uint64_t limit = UINT64_MAX - UINT64_MAX % span;
  // With 8 bits and span 10 the limit would be 250: 250 to 255 are redrawn, leaving 25 values per
  // result.
  uint64_t x = Next();
  while (x >= limit) x = Next();
  return static_cast<int>(static_cast<int64_t>(lo) + static_cast<int64_t>(x % span));
}

float Random::Value01() {
  constexpr float kMax = static_cast<float>((1u << 24) - 1);
  return static_cast<float>(Next() >> 40) / kMax;
}

float Random::Range(float lo, float hi) {
  if (!(hi > lo)) return lo;
  float x = lo + (hi - lo) * Value01();
  return x > hi ? hi : x;  // rounding must not step past hi
}

Random& Random::Global() {
  static Random global([] {
    std::random_device device;
    uint64_t seed = (static_cast<uint64_t>(device()) << 32) ^ device();
    return seed ^
           static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  }());
  return global;
}

}  // namespace eng
