// Sound through SDL2_mixer. The Audio service opens the output once, on first use; when
// that fails (no sound card, no driver) it writes one warning and every call after that
// is a silent no-op, so the game runs on. Clips come from sounds/NAME.ogg or NAME.wav
// under the content roots and are cached, decoded whole. A streamed source (music) is
// decoded as it plays instead, on SDL_mixer's one music stream: the newest streamed
// source takes it over.
// Main thread only; it calls nothing back.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/component.h"

struct Mix_Chunk;
struct _Mix_Music;

namespace eng {

class AudioSource;

class Audio {
 public:
  static Audio& Global();
  ~Audio();

  // Opens the output if not tried yet; true when sound can be heard.
  bool Open();
  bool Available() const { return open_; }
  // Closes the output and frees clips; the next use tries to open again.
  void Shutdown();
  // Never opens the output (until Shutdown): for runs that fork, where the output's own
  // thread could hold a lock at the moment of the fork and leave the copy stuck on it.
  void Silence();

  // A cached clip by path without extension; null (and an error line, once per path)
  // when missing or unreadable, or when there is no output.
  Mix_Chunk* Clip(std::string_view path);

  // Channel control for audio sources (a channel remembers which source owns it).
  int Play(const AudioSource* source, Mix_Chunk* chunk, bool loop, float volume);
  // The music stream as a channel of its own (kStream); -1 when it cannot play.
  static constexpr int kStream = 1000;
  int PlayStream(const AudioSource* source, std::string_view path, bool loop, float volume);
  void Stop(const AudioSource* source, int channel);
  bool Playing(const AudioSource* source, int channel) const;
  void SetVolume(const AudioSource* source, int channel, float volume);

 private:
  bool tried_ = false, open_ = false;
  _Mix_Music* Stream(std::string_view path);
  static void Trace_Play(const AudioSource* source, int channel, float volume);
  std::unordered_map<std::string, Mix_Chunk*> clips_;
  std::unordered_map<std::string, _Mix_Music*> streams_;
  const AudioSource* stream_owner_ = nullptr;
  std::vector<std::string> missing_;
  std::vector<const AudioSource*> owners_;  // by channel
};

class AudioSource : public ComponentOf<AudioSource> {
 public:
  static constexpr const char* kKind = "AudioSource";

  AudioSource() = default;
  AudioSource(const AudioSource& o);  // the copy plays on its own channel
  ~AudioSource() override;

  // Fields: "Clip" (sounds/ path without extension), "Loop", "Volume" (0..1),
  // "PlayOnAwake" (plays when the object first becomes live), "Stream" (decoded as it
  // plays: long music).
  void Describe(FieldVisitor& v) override;

  // Starts the clip from its beginning (a playing source starts over).
  void Play();
  void Stop();
  // True while the clip sounds (always false when silent).
  bool IsPlaying() const;
  // Number of Play calls so far: what tests look at when there is no output.
  int PlayCount() const { return plays_; }

  void SetClip(std::string path) { clip_ = std::move(path); }
  bool loop = false;
  bool stream = false;
  float Volume() const { return volume_; }
  void SetVolume(float v);
  bool play_on_awake = false;

  void ActiveChanged(bool active) override;
  void Attached() override;
  void Detaching() override { Stop(); }

 private:
  std::string clip_;
  float volume_ = 1;
  int channel_ = -1;
  int plays_ = 0;
  bool awoken_ = false;
};

void RegisterAudioComponents(class ComponentRegistry& registry);

}  // namespace eng
