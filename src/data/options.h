// The player's own settings on this device: music and effects volumes with their mutes,
// fullscreen, the countdown before play resumes, reduced motion and the jump and pause
// keys. Stored as one compact JSON document under the store key "options" (CamelCase
// fields); a missing or unreadable document, or a missing field, reads as the default.
#pragma once

#include <string>

namespace eng {
class Store;
}

struct ztOptions {
  static constexpr int kMaxVolume = 10;
  int MusicVolume = kMaxVolume;  // 0 .. kMaxVolume
  int EffectsVolume = kMaxVolume;
  bool MusicMute = false;
  bool EffectsMute = false;
  bool Fullscreen = false;
  bool Countdown = false;      // 3-2-1 before play resumes from the pause card
  bool ReducedMotion = false;  // cards appear and go without their moving tweens
  std::string JumpKey = "space";
  std::string PauseKey = "escape";

  // Volume factors 0..1 as heard (0 when muted).
  float Music_Level() const;
  float Effects_Level() const;

  static ztOptions Load(const eng::Store& store);
  // Writes at once (the store makes every write durable).
  void Save(eng::Store& store) const;

  // The settings of this process, read from the default store on first use.
  static ztOptions& Current();
  // Reads them again (after the store changed underneath, as tests do).
  static void Reload();
};
