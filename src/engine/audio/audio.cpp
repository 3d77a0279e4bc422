/*
 * Plays short sounds on mixer channels and one streamed sound through the mixer's music slot, on
 * behalf of audio sources. The device opens on the first request; if that fails, later calls do
 * nothing and the game runs silent. A source remembers the channel it was given, while the mixer
 * side records which source owns each channel. Since channels are reused, stopping, volume changes
 * and status queries act only if both still agree.
 */
#include "engine/audio/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>

#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/trace.h"
#include "engine/render/resources.h"
#include "engine/scene/registry.h"

namespace eng {
namespace {
constexpr int kChannels = 32;

// Adds 0.5 to round to nearest: 0.7 * 128 = 89.6 becomes 90. Values outside 0 to 1 are clamped
// first.
int MixVolume(float v) {
  return static_cast<int>(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME + 0.5f);
}
}  // namespace

void RegisterAudioComponents(ComponentRegistry& registry) {
  registry.Add<AudioSource>();
}

Audio& Audio::Global() {
  static Audio audio;
  return audio;
}

Audio::~Audio() {
  Shutdown();
}

bool Audio::Open() {
  // One attempt only, so a machine without sound gets a single warning and no retry per clip.
  // Shutdown resets this.
  if (tried_) return open_;
  tried_ = true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    LogWarning(std::string("No audio output (") + SDL_GetError() + "); running silent");
    return false;
  }
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    LogWarning(std::string("No audio output (") + Mix_GetError() + "); running silent");
    // Undoes the successful SDL_InitSubSystem above, as Shutdown will skip it while open_ is
    // false.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  Mix_Init(MIX_INIT_OGG);
  Mix_AllocateChannels(kChannels);
  // One owner slot per mixer channel; the range checks elsewhere rely on this size.
  owners_.assign(kChannels, nullptr);
  open_ = true;
  return true;
}

void Audio::Shutdown() {
  if (open_) {
    // Playback stops before the chunks and music it reads from are freed, and those are freed
    // before the device closes.
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    for (auto& [k, c] : clips_) Mix_FreeChunk(c);
    for (auto& [k, m] : streams_) Mix_FreeMusic(m);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  clips_.clear();
  streams_.clear();
  stream_owner_ = nullptr;
  missing_.clear();
  owners_.clear();
  // Both flags go back, so the next request opens the device again.
  open_ = tried_ = false;
}

void Audio::Silence() {
  Shutdown();
  // Tried but not open is the state of a failed start, so Open keeps answering false until the
  // next Shutdown.
  tried_ = true;
}

// The cache owns the chunk until Shutdown, so callers must neither free it nor keep it beyond
// that. A failed path is remembered and logged once; the list is shared with Stream, so a failure
// in one also blocks the other.
Mix_Chunk* Audio::Clip(std::string_view path) {
  if (!Open()) return nullptr;
  std::string key(path);
  if (auto it = clips_.find(key); it != clips_.end()) return it->second;
  if (std::find(missing_.begin(), missing_.end(), key) != missing_.end()) return nullptr;
  auto file = ResourceLoader::Global().Locate("sounds", path, {".ogg", ".wav"});
  Mix_Chunk* chunk = file ? Mix_LoadWAV(file->c_str()) : nullptr;
  if (!chunk) {
    LogError("Sound clip '" + key + "': " + (file ? Mix_GetError() : "not found"));
    missing_.push_back(key);
    return nullptr;
  }
  clips_[key] = chunk;
  return chunk;
}

Mix_Music* Audio::Stream(std::string_view path) {
  if (!Open()) return nullptr;
  std::string key(path);
  if (auto it = streams_.find(key); it != streams_.end()) return it->second;
  if (std::find(missing_.begin(), missing_.end(), key) != missing_.end()) return nullptr;
  auto file = ResourceLoader::Global().Locate("sounds", path, {".ogg", ".wav"});
  // Opens the file and reads its header only; the rest is decoded as it plays.
  Mix_Music* music = file ? Mix_LoadMUS(file->c_str()) : nullptr;
  if (!music) {
    LogError("Sound clip '" + key + "': " + (file ? Mix_GetError() : "not found"));
    missing_.push_back(key);
    return nullptr;
  }
  streams_[key] = music;
  return music;
}

int Audio::PlayStream(const AudioSource* source, std::string_view path, bool loop, float volume) {
  Mix_Music* music = Stream(path);
  if (!music) return -1;
  // The count means total plays here, so 1 is once; Mix_PlayChannel counts extra repeats, so there
  // 0 is once.
  if (Mix_PlayMusic(music, loop ? -1 : 1) != 0) {
    LogError("Sound clip '" + std::string(path) + "': " + Mix_GetError());
    return -1;
  }
  // There is a single music slot, so a new stream displaces the previous one, whose source no
  // longer matches and cannot stop or change this one.
  stream_owner_ = source;
  Mix_VolumeMusic(MixVolume(volume));
  Trace_Play(source, kStream, volume);
  return kStream;
}

int Audio::Play(const AudioSource* source, Mix_Chunk* chunk, bool loop, float volume) {
  if (!open_ || !chunk) return -1;
  int ch = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
  if (ch < 0) {
    // Every channel busy: the newest sound wins over the oldest.
    Mix_HaltChannel(0);
    ch = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
  }
  if (ch < 0 || ch >= static_cast<int>(owners_.size())) return -1;
  // Replaces the owner left by an earlier sound; a sound that simply runs out does not clear its
  // slot.
  owners_[ch] = source;
  // A channel keeps its volume from one sound to the next, so it must be set for each.
  Mix_Volume(ch, MixVolume(volume));
  Trace_Play(source, ch, volume);
  return ch;
}

// What the mixer was given: a trace shows which sounds were heard, not only asked for.
void Audio::Trace_Play(const AudioSource* source, int channel, float volume) {
  Trace::Event("audio_play",
               {{"source", source && source->GetObject() ? source->GetObject()->Name() : ""},
                {"channel", channel},
                {"volume", MixVolume(volume)}});
}

void Audio::Stop(const AudioSource* source, int channel) {
  if (open_ && channel == kStream) {
    // Another source has taken the slot since; its stream must go on.
    if (stream_owner_ != source) return;
    Mix_HaltMusic();
    stream_owner_ = nullptr;
    return;
  }
  // Also covers -1, which a source holds when it has nothing playing.
  if (!open_ || channel < 0 || channel >= static_cast<int>(owners_.size())) return;
  if (owners_[channel] != source) return;  // the channel went to another source since
  Mix_HaltChannel(channel);
  owners_[channel] = nullptr;
}

bool Audio::Playing(const AudioSource* source, int channel) const {
  if (open_ && channel == kStream) return stream_owner_ == source && Mix_PlayingMusic() != 0;
  if (!open_ || channel < 0 || channel >= static_cast<int>(owners_.size())) return false;
  // Ownership alone is not enough, as it outlasts a sound that has ended.
  return owners_[channel] == source && Mix_Playing(channel) != 0;
}

void Audio::SetVolume(const AudioSource* source, int channel, float volume) {
  if (open_ && channel == kStream) {
    if (stream_owner_ == source) Mix_VolumeMusic(MixVolume(volume));
    return;
  }
  if (!open_ || channel < 0 || channel >= static_cast<int>(owners_.size())) return;
  if (owners_[channel] == source) Mix_Volume(channel, MixVolume(volume));
}

// Copies the settings but not the playback state: the original's channel belongs to the original,
// and the copy still has its own play on awake ahead of it.
AudioSource::AudioSource(const AudioSource& o)
    : ComponentOf<AudioSource>(o),
      loop(o.loop),
      stream(o.stream),
      play_on_awake(o.play_on_awake),
      clip_(o.clip_),
      volume_(o.volume_) {}

// Clears this source from the owner slots, where its address would otherwise dangle.
AudioSource::~AudioSource() {
  Audio::Global().Stop(this, channel_);
}

void AudioSource::Describe(FieldVisitor& v) {
  v.Field("Clip", clip_);
  v.Field("Loop", loop);
  v.Field("Volume", volume_);
  v.Field("PlayOnAwake", play_on_awake);
  v.Field("Stream", stream);
}

void AudioSource::Play() {
  // Counts requests, including those that make no sound.
  plays_++;
  Audio& audio = Audio::Global();
  // A source has at most one sound. Without this the old one would play on with no channel number
  // left to stop it by.
  audio.Stop(this, channel_);
  channel_ = -1;
  if (clip_.empty()) return;
  channel_ = stream ? audio.PlayStream(this, clip_, loop, volume_)
                    : audio.Play(this, audio.Clip(clip_), loop, volume_);
}

void AudioSource::Stop() {
  Audio::Global().Stop(this, channel_);
  channel_ = -1;
}

bool AudioSource::IsPlaying() const {
  return Audio::Global().Playing(this, channel_);
}

void AudioSource::SetVolume(float v) {
  // Kept even when nothing is playing, so the next Play uses it.
  volume_ = v;
  Audio::Global().SetVolume(this, channel_, v);
}

void AudioSource::Attached() {
  // awoken_ is shared with ActiveChanged, so whichever comes first while the source is live starts
  // the sound, and it starts once.
  if (play_on_awake && IsLive() && !awoken_) {
    awoken_ = true;
    Play();
  }
}

void AudioSource::ActiveChanged(bool active) {
  if (!active) {
    // Deactivation ends the sound for good: awoken_ stays set, so becoming active again does not
    // replay it.
    Stop();
    return;
  }
  if (play_on_awake && !awoken_) {
    awoken_ = true;
    Play();
  }
}

}  // namespace eng
