// The sound manager against real audio sources in the scene (silent output: the
// sources count their Play calls).
#include <cstdio>
#include <map>

#include "assets/sound_manager.h"
#include "data/options.h"
#include "engine/audio/audio.h"
#include "engine/util/text.h"
#include "frame_fixture.h"

namespace {

class Sound : public FrameTest {
 protected:
  // The entry object plus every track and effect source except the ones left out.
  void Build(const std::vector<std::string>& missing = {}) {
    Load();
    auto add = [&](const std::string& name) {
      for (auto& m : missing)
        if (m == name) return;
      eng::Object* o = engine_->GetScene().Find(name);  // the fixture brings "MU_001"
      if (!o) o = engine_->GetScene().NewObject(name);
      sources_[name] =
          o->Get<eng::AudioSource>() ? o->Get<eng::AudioSource>() : o->Add<eng::AudioSource>();
    };
    add("MU_001");
    add("MU_002");
    for (int i = 1; i <= 12; i++) {
      char name[16];
      std::snprintf(name, sizeof name, "SU_%03d", i);
      add(name);
    }
    Frames(1);  // Create of every manager; the title music starts
    log_.Clear();
  }
  ztSoundManager& Sm() { return *Om().Get_SoundManager(); }
  int Plays(const std::string& name) { return sources_.at(name)->PlayCount(); }

  std::map<std::string, eng::AudioSource*> sources_;
};

struct IndexCase {
  const char* name;
  bool music;
  int index;
  const char* line;  // the one error line, or null when the source plays
};

void PrintTo(const IndexCase& c, std::ostream* os) {
  *os << c.name;
}

class SoundIndex : public Sound, public testing::WithParamInterface<IndexCase> {};

TEST_P(SoundIndex, BadNumbersAndMissingSourcesWriteTheirLineWithTheSlotNumber) {
  const IndexCase& c = GetParam();
  Build({"SU_004", "MU_002"});
  ASSERT_EQ(log_.Count(eng::LogLevel::Error), 0);
  if (c.music)
    Sm().Play_Music(c.index);
  else
    Sm().Play_Sound(c.index);
  if (c.line) {
    EXPECT_EQ(log_.Count(eng::LogLevel::Error), 1);
    EXPECT_TRUE(log_.Has(eng::LogLevel::Error, c.line));
    // Reported to the game's log server as well.
    ASSERT_TRUE(PumpUntil([&] { return !Http("/error?type=2").is_null(); }));
    EXPECT_NE(Http("/error?type=2")["url"].get<std::string>().find(eng::QueryEncode(c.line)),
              std::string::npos);
  } else {
    EXPECT_EQ(log_.Count(eng::LogLevel::Error), 0);
  }
  // Nothing but the asked-for source played (the title track played once at start).
  int plays = 0;
  for (auto& [name, s] : sources_) plays += s->PlayCount();
  EXPECT_EQ(plays, 1 + (c.line ? 0 : 1));
}

INSTANTIATE_TEST_SUITE_P(
    Flow, SoundIndex,
    testing::Values(IndexCase{"sound_0", false, 0, "Play sound index=-1 error"},
                    IndexCase{"sound_13", false, 13, "Play sound index=12 error"},
                    IndexCase{"sound_missing", false, 4, "Play sound index=3 null"},
                    IndexCase{"sound_12", false, 12, nullptr},
                    IndexCase{"sound_1", false, 1, nullptr},
                    IndexCase{"music_0", true, 0, "Play music index=-1 error"},
                    IndexCase{"music_3", true, 3, "Play music index=2 error"},
                    IndexCase{"music_missing", true, 2, "Play music index=1 null"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Sound, MusicRunsOnForTheSameTrackAndRestartsOnASwitchBack) {
  Build();
  EXPECT_EQ(Plays("MU_001"), 1);  // the title music from the object manager's Create
  EXPECT_EQ(Sm().Get_Music(), 0);
  Sm().Play_Music(1);
  EXPECT_EQ(Plays("MU_001"), 1);
  Sm().Play_Music(2);
  EXPECT_EQ(Plays("MU_002"), 1);
  EXPECT_EQ(Sm().Get_Music(), 1);
  Sm().Play_Music(2);
  EXPECT_EQ(Plays("MU_002"), 1);
  Sm().Play_Music(1);
  EXPECT_EQ(Plays("MU_001"), 2);
  EXPECT_EQ(Sm().Get_Music(), 0);
  // Stopping keeps the track number: asking for it again does not restart it.
  Sm().Stop_Music();
  Sm().Play_Music(1);
  EXPECT_EQ(Plays("MU_001"), 2);
}

TEST_F(Sound, AnEffectAskedForAgainStartsOverAndEffectsSoundTogether) {
  Build();
  Sm().Play_Sound(5);
  Sm().Play_Sound(5);
  Sm().Play_Sound(6);
  EXPECT_EQ(Plays("SU_005"), 2);
  EXPECT_EQ(Plays("SU_006"), 1);
  EXPECT_EQ(log_.Count(eng::LogLevel::Error), 0);
}

TEST(SoundBeforeCreate, CallsAreIgnoredSilently) {
  eng::LogCapture log;
  ztSoundManager sm;
  sm.Play_Sound(0);
  sm.Play_Music(7);
  sm.Stop_Music();
  EXPECT_EQ(log.Count(eng::LogLevel::Error), 0);
  EXPECT_EQ(sm.Get_Music(), -1);
}

// The player's settings: muted effects play nothing at all; volumes scale the scene's.
TEST_F(Sound, MutedEffectsPlayNothingAndTheVolumesFollowTheSettings) {
  Build();
  ztOptions& o = ztOptions::Current();
  o.EffectsMute = true;
  Sm().Apply_Options();
  Sm().Play_Sound(2);
  EXPECT_EQ(Plays("SU_002"), 0);
  o.EffectsMute = false;
  o.EffectsVolume = 0;  // turned all the way down is muted too
  Sm().Apply_Options();
  Sm().Play_Sound(2);
  EXPECT_EQ(Plays("SU_002"), 0);
  o.EffectsVolume = ztOptions::kMaxVolume;
  Sm().Apply_Options();
  Sm().Play_Sound(2);
  EXPECT_EQ(Plays("SU_002"), 1);
  EXPECT_FLOAT_EQ(sources_.at("SU_002")->Volume(), 1);
  o.MusicVolume = 5;
  Sm().Apply_Options();
  EXPECT_FLOAT_EQ(sources_.at("MU_001")->Volume(), 0.5f);
  o.MusicMute = true;
  Sm().Apply_Options();
  EXPECT_FLOAT_EQ(sources_.at("MU_001")->Volume(), 0);
  o = ztOptions{};
}

}  // namespace
