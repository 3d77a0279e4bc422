/*
 * Maps effect and track numbers to the scene's audio sources and scales their volumes by the
 * player's settings. Create fills the slots and records the scene's volumes, and until then the
 * play calls and Apply_Options return at once. Callers count from 1 while slots count from 0, so
 * the play methods subtract one.
 */
#include "assets/sound_manager.h"

#include <cstdio>
#include <string>

#include "data/options.h"
#include "engine/audio/audio.h"
#include "engine/core/trace.h"
#include "engine/util/text.h"
#include "frame/main_behaviour.h"
#include "frame/object_manager.h"

namespace {

// "MU_{0:000}": at least three digits.
std::string Slot_Name(const char* prefix, int iNumber) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s_%03d", prefix, iNumber);
  return buf;
}

// Takes the slot counted from 0, so Play_Sound(13) is reported as index 12.
void Report(const char* format, int iSlot) {
  std::string text = eng::FormatText(format, {std::to_string(iSlot)});
  if (ztObjectManager* om = ztMain::Get_ObjMgr()) om->Error_Log(text);
}

}  // namespace

void ztSoundManager::Create() {
  ztObjectManager* om = ztMain::Get_ObjMgr();
  _Music.assign(static_cast<size_t>(_iMaxMusic), nullptr);
  for (int i = 1; i <= _iMaxMusic; i++) {
    eng::AudioSource* m = om ? om->Find<eng::AudioSource>(Slot_Name("MU", i)) : nullptr;
    // Music is long: decoded as it plays rather than whole at the first Play.
    if (m) m->stream = true;
    _Music[static_cast<size_t>(i - 1)] = m;
  }
  _Sound.assign(static_cast<size_t>(_iMaxSound), nullptr);
  for (int i = 1; i <= _iMaxSound; i++)
    _Sound[static_cast<size_t>(i - 1)] =
        om ? om->Find<eng::AudioSource>(Slot_Name("SU", i)) : nullptr;
  // Must be set before Apply_Options below, which otherwise returns without touching the volumes.
  _bMade = true;
  // One flat list for both kinds: with two tracks, effect 1 has its volume at index 2. Empty slots
  // add 0 to keep the positions aligned.
  for (auto* v : {&_Music, &_Sound})
    for (auto* src : *v) _BaseVolume.push_back(src ? src->Volume() : 0.0f);
  Apply_Options();
}

void ztSoundManager::Apply_Options() {
  if (!_bMade) return;
  const ztOptions& o = ztOptions::Current();
  size_t k = 0;
  // Walks in the same order as Create filled _BaseVolume. Scaling starts from the scene's volume
  // rather than the current one, so repeated calls do not add up: 0.8 at level 0.5 stays 0.4.
  for (auto* v : {&_Music, &_Sound}) {
    float level = v == &_Music ? o.Music_Level() : o.Effects_Level();
    for (auto* src : *v) {
      if (src && k < _BaseVolume.size()) src->SetVolume(_BaseVolume[k] * level);
      // Counts empty slots too, or every later source would get its neighbour's volume.
      k++;
    }
  }
  // Only effects are stopped; muted music plays on at volume 0, so it is still running when its
  // level is raised.
  if (o.Effects_Level() <= 0) Stop_Sound();
}

void ztSoundManager::Play_Sound(int iIndex) {
  if (!_bMade) return;
  // The trace shows every request, also the ones that find no source.
  eng::Trace::Event("sound", {{"index", iIndex}});
  if (iIndex < 1 || iIndex > _iMaxSound) {
    Report("Play sound index={0} error", iIndex - 1);
    return;
  }
  eng::AudioSource* source = _Sound[static_cast<size_t>(iIndex - 1)];
  if (!source) {
    Report("Play sound index={0} null", iIndex - 1);
    return;
  }
  // Muted effects are not played at all (a silent clip would still take a channel).
  if (ztOptions::Current().Effects_Level() <= 0) return;
  source->Play();
}

void ztSoundManager::Play_Music(int iIndex) {
  if (!_bMade) return;
  eng::Trace::Event("music", {{"index", iIndex}});
  if (iIndex < 1 || iIndex > _iMaxMusic) {
    Report("Play music index={0} error", iIndex - 1);
    return;
  }
  eng::AudioSource* source = _Music[static_cast<size_t>(iIndex - 1)];
  if (!source) {
    Report("Play music index={0} null", iIndex - 1);
    return;
  }
  // Reached only with a valid source, so a bad request leaves the current track playing. The track
  // already started is not restarted.
  if (iIndex - 1 == _iMusic) return;
  Stop_Music();
  source->Play();
  _iMusic = iIndex - 1;
}

void ztSoundManager::Stop_Music() {
  for (auto* s : _Music)
    if (s) s->Stop();
}

void ztSoundManager::Stop_Sound() {
  for (auto* s : _Sound)
    if (s) s->Stop();
}
