// One verification: the record unpacked within limits, played by the game headless in a
// child process (CPU, memory and wall-time limits, no network), and its end compared with
// the stored play log.
#pragma once

#include <cstdint>
#include <string>

#include "server/play_log.h"

namespace tts {

struct VerifyLimits {
  std::string game;            // the game executable
  std::string content;         // its content folder ("" = the game's own)
  double cpu_s = 60;           // CPU seconds of the child
  double wall_s = 120;         // wall seconds before the child is killed
  uint64_t memory_mb = 1024;   // resident memory of the child, watched; 0 = unlimited
  uint64_t address_mb = 4096;  // address space of the child; 0 = unlimited (sanitizer builds)
  uint64_t max_frames = 60 * 60 * 30;  // half an hour at 60 frames a second
  size_t max_unpacked = 64u << 20;     // bytes of the uncompressed record
};

struct Verdict {
  std::string state;     // "verified", "mismatch" or "unverifiable"
  std::string reason;    // "" when verified
  double cpu_s = 0;      // the child's CPU time
  uint64_t peak_mb = 0;  // the child's largest resident memory
};

Verdict VerifyRecord(const std::string& compressed, const PlayLog& log, const VerifyLimits& limits);

}  // namespace tts
