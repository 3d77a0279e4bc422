// Audio sources through SDL2_mixer (the dummy driver in tests), and the silent mode of a
// machine without sound output.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/render/render_fixture.h"

// SDL opens a D-Bus connection with the audio subsystem when a desktop session is around
// and never lets libdbus free its globals.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n";
}

namespace {

class AudioTest : public testing::Test {
 protected:
  void SetUp() override {
    render_test::UseFixtureContent();
    eng::Audio::Global().Shutdown();
  }
  void TearDown() override {
    eng::Audio::Global().Shutdown();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  eng::AudioSource* Source(const char* name, const char* clip, bool loop = false) {
    auto* s = scene.NewObject(name)->Add<eng::AudioSource>();
    s->SetClip(clip);
    s->loop = loop;
    return s;
  }
  eng::Scene scene;
};

TEST_F(AudioTest, SourcesPlayAndStop) {
  ASSERT_TRUE(eng::Audio::Global().Open()) << "SDL_AUDIODRIVER=dummy expected";
  auto* jump = Source("SU_002", "blip");
  auto* music = Source("MU_001", "blip", true);
  jump->Play();
  music->Play();
  EXPECT_TRUE(jump->IsPlaying());
  EXPECT_TRUE(music->IsPlaying());
  jump->Stop();
  EXPECT_FALSE(jump->IsPlaying());
  EXPECT_TRUE(music->IsPlaying()) << "sources have their own channels";
  // Playing again starts over on a channel of its own.
  music->Play();
  EXPECT_TRUE(music->IsPlaying());
  EXPECT_EQ(music->PlayCount(), 2);
  music->GetObject()->SetActive(false);
  EXPECT_FALSE(music->IsPlaying()) << "deactivation stops the sound";
}

// Streamed sources share the one music stream: the newest plays, an older one's Stop
// leaves it alone, and the effects' channels go on beside it.
TEST_F(AudioTest, StreamedSourcesTakeTheMusicStreamInTurn) {
  ASSERT_TRUE(eng::Audio::Global().Open());
  auto* first = Source("MU_001", "blip", true);
  auto* second = Source("MU_002", "blip", true);
  auto* jump = Source("SU_001", "blip");
  first->stream = second->stream = true;
  first->Play();
  jump->Play();
  EXPECT_TRUE(first->IsPlaying());
  EXPECT_TRUE(jump->IsPlaying());
  second->Play();
  EXPECT_TRUE(second->IsPlaying());
  EXPECT_FALSE(first->IsPlaying()) << "the newest takes the stream";
  first->Stop();
  EXPECT_TRUE(second->IsPlaying()) << "an old owner's Stop does not stop another's stream";
  second->SetVolume(0.25f);
  EXPECT_TRUE(jump->IsPlaying());
  second->GetObject()->SetActive(false);
  EXPECT_FALSE(second->IsPlaying()) << "deactivation stops the stream";
  auto* missing = Source("MU_003", "no-such-music", true);
  missing->stream = true;
  eng::LogCapture cap;
  missing->Play();
  EXPECT_FALSE(missing->IsPlaying());
  EXPECT_EQ(cap.Count(eng::LogLevel::Error, "Sound clip 'no-such-music': not found"), 1);
}

TEST_F(AudioTest, CopiesPlayOnTheirOwnChannels) {
  ASSERT_TRUE(eng::Audio::Global().Open());
  auto* a = Source("SU_001", "blip", true);
  a->Play();
  eng::Object* copy = scene.Copy(*a->GetObject());
  auto* b = copy->Get<eng::AudioSource>();
  EXPECT_FALSE(b->IsPlaying());
  b->Play();
  b->Stop();
  EXPECT_TRUE(a->IsPlaying());
}

TEST_F(AudioTest, MissingClipIsReportedOnceAndStaysSafe) {
  eng::LogCapture log;
  auto* s = Source("SU_004", "Sound/nothing");
  for (int i = 0; i < 3; i++) s->Play();
  EXPECT_FALSE(s->IsPlaying());
  EXPECT_EQ(log.Count(eng::LogLevel::Error, "Sound clip 'Sound/nothing'"), 1);
  s->Stop();
}

TEST_F(AudioTest, WithoutOutputTheGameRunsSilentAfterOneWarning) {
  setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
  eng::LogCapture log;
  auto* music = Source("MU_001", "blip", true);
  auto* effect = Source("SU_005", "blip");
  for (int i = 0; i < 5; i++) {
    music->Play();
    effect->Play();
    effect->SetVolume(0.5f);
    effect->Stop();
  }
  EXPECT_FALSE(music->IsPlaying());
  EXPECT_EQ(music->PlayCount(), 5);
  EXPECT_FALSE(eng::Audio::Global().Available());
  EXPECT_EQ(log.Count(eng::LogLevel::Warning), 1);
  EXPECT_EQ(log.Count(eng::LogLevel::Warning, "running silent"), 1);
  EXPECT_EQ(log.Count(eng::LogLevel::Error), 0);
}

}  // namespace
