// Music and sound effects. The scene holds one audio source per track ("MU_001",
// "MU_002") and per effect ("SU_001" to "SU_012"); Create finds them by name and the
// game asks for them by number, counted from 1. One track plays at a time, and asking
// for the track already playing lets it run on.
#pragma once

#include <vector>

#include "frame/manager.h"

namespace eng {
class AudioSource;
}

// The effects by number: SU_001 to SU_012, as tools/build-sounds makes them.
enum ztSound : int {
  ZT_SU_CLICK = 1,      // a button that plays no sound of its own
  ZT_SU_JUMP,           // the pig jumps
  ZT_SU_HEART_LOST,     // the pig is hurt and loses a heart
  ZT_SU_DEATH,          // the pig dies
  ZT_SU_COIN,           // a coin taken
  ZT_SU_HEART,          // a heart taken
  ZT_SU_BULLET_PICKUP,  // a bullet for the boss taken
  ZT_SU_CONTINUE,       // the run goes on for points
  ZT_SU_BOSS_ATTACK,    // the boss fires
  ZT_SU_BOSS_HIT,       // the pig's bullet hits the boss
  ZT_SU_BOSS_DIES,      // the boss is beaten
  ZT_SU_WIN,            // the stage is cleared
};

class ztSoundManager : public ztIManager {
 public:
  // Finds the audio sources; a name that is not in the scene leaves its slot empty.
  void Create() override;

  // Track 1 (title and stages) or 2 (boss). Bad numbers and missing sources are
  // reported through the error log; calls before Create are ignored.
  void Play_Music(int iIndex);
  // Effect 1 to 12 (ztSound); an effect asked for again while it sounds starts over.
  void Play_Sound(int iIndex);
  // Stops every track (the last track number is kept) / every effect.
  void Stop_Music();
  void Stop_Sound();

  // Sets every source's volume from the player's settings (scene volume x level); muted
  // effects stop and are not played again until unmuted.
  void Apply_Options();

  // Slot of the track last started, -1 when none.
  int Get_Music() const { return _iMusic; }

 private:
  int _iMusic = -1;
  int _iMaxMusic = 2;
  std::vector<eng::AudioSource*> _Music;
  int _iMaxSound = ZT_SU_WIN;
  std::vector<eng::AudioSource*> _Sound;
  bool _bMade = false;
  std::vector<float> _BaseVolume;  // the scene's volumes, music then effects
};
