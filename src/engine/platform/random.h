// Uniform random numbers that are the same for a seed on every machine and library:
// xoshiro256** seeded through splitmix64, with its own range mapping (the standard
// distributions differ between library implementations).
// Main thread only; it calls nothing back.
#pragma once

#include <cstdint>

namespace eng {

class Random {
 public:
  explicit Random(uint64_t seed = 0) { Seed(seed); }
  // Restarts the sequence: the same seed gives the same numbers.
  void Seed(uint64_t seed);

  // 64 uniform bits.
  uint64_t Next();
  // lo <= n < hi_exclusive, every value equally likely; lo when hi_exclusive <= lo.
  int Range(int lo, int hi_exclusive);
  // lo <= x <= hi (both ends can come up); lo when hi <= lo.
  float Range(float lo, float hi);
  // 0 <= x <= 1, in steps of 1 / (2^24 - 1).
  float Value01();

  // The process-wide generator; seeded from the system's entropy until Seed is called.
  static Random& Global();

 private:
  uint64_t s_[4];
};

}  // namespace eng
