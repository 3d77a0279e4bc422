/*
 * Xors each byte in before multiplying, in unsigned arithmetic so that overflow wraps.
 */
#include "engine/anim/state_hash.h"

namespace eng {

int32_t StateHash(std::string_view s) {
  uint32_t h = 2166136261u;
  for (unsigned char c : s) {
    h ^= c;
    h *= 16777619u;
  }
  return static_cast<int32_t>(h);
}

}  // namespace eng
