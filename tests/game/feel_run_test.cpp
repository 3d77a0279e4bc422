// Faults a player meets, through the real executable headless: a death on the ground,
// the pig's place in the boss fight, Space while paused, and the cost of a screenshot.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "engine/store/store.h"
#include "game/feel_support.h"
#include "support/game_process.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

using feel::Find;
using feel::Fixture;
using feel::ReadTrace;

class FeelRun : public testing::Test {
 protected:
  std::vector<json> Run(const std::string& args) {
    tt::GameRun r =
        tt::RunGame(TT_GAME_BINARY, dir_,
                    args +
                        " --trace t.jsonl --data-dir data"
                        " --server http://127.0.0.1:9/ --log-server http://127.0.0.1:9/");
    EXPECT_EQ(r.code, 0) << r.err;
    return ReadTrace(dir_.File("t.jsonl"));
  }
  // A copy of the shipped content in the run's folder, for a run with --content content.
  void CopyContent() {
    std::filesystem::copy(TT_SOURCE_DIR "/content", dir_.File("content"),
                          std::filesystem::copy_options::recursive);
  }
  // Edits one JSON file of that copy.
  void EditContent(const std::string& file, const std::function<void(json&)>& edit) {
    std::string path = dir_.File("content/" + file);
    json doc = json::parse(tt::ReadFile(path));
    edit(doc);
    std::ofstream(path) << doc.dump(1);
  }
  // Each component of the first stage's boss and of its shots, in the copy's scene.
  void EditBoss(const std::function<void(json& object, json& component)>& edit) {
    EditContent("scenes/game.json", [&](json& scene) {
      for (json& stage : scene["objects"])
        if (stage.value("name", "") == "Stage_1")
          for (json& section : stage["children"])
            if (section.value("name", "") == "Tilemap1_B")
              for (json& home : section["children"])
                if (home.value("name", "") == "Boss_Home")
                  for (json& o : home["children"])
                    for (json& c : o["components"]) edit(o, c);
    });
  }
  // The first stage's four sections end 4 units in (their exits moved there).
  void ShortSections() {
    for (int s = 1; s <= 4; s++)
      EditContent("maps/Tilemap1_" + std::to_string(s) + ".tmj", [](json& map) {
        for (json& layer : map["layers"])
          if (layer.contains("objects"))
            for (json& o : layer["objects"])
              if (o.value("name", "") == "exit" || o.value("name", "") == "exit_flag")
                o["x"] = 320.0;
      });
  }
  tt::TempDir dir_;
};

// The boss of stage 1 shoots the pig's last heart while it lies on the ground in its
// grace time: no new contact comes, and the game-over request must follow all the same.
// In the boss fight the pig (x -3.2, its sprite 1.2 units wide) is wholly in the view.
TEST_F(FeelRun, ADeathOnTheGroundEndsInTheGameOverAndTheBossFightShowsThePig) {
  auto trace = Run("--headless --seed 1 --direct Tilemap1_B --frames 3600");
  size_t dead = Find(trace, {{"ev", "pig_dead"}});
  ASSERT_NE(dead, std::string::npos);
  size_t menu = Find(trace, {{"ev", "display_menu"}}, dead);
  ASSERT_NE(menu, std::string::npos) << "no game-over after the death at t " << trace[dead]["t"];
  EXPECT_LT(trace[menu]["t"].get<double>() - trace[dead]["t"].get<double>(), 0.1);

  size_t cam = Find(trace, {{"ev", "camera"}});
  ASSERT_NE(cam, std::string::npos);
  ASSERT_LT(cam, dead);
  double size = trace[cam]["size"], cx = trace[cam]["x"];
  double half_w = size * 480.0 / 800.0;  // the view keeps the window's shape
  double pig = trace[dead]["x"];
  EXPECT_GE(pig - 0.6, cx - half_w - 1e-3);
  EXPECT_LE(pig + 0.6, cx + half_w + 1e-3);
}

// A live pig lying on the ground when play starts makes no new contact with it: once the
// start's grace (1.1 s) is over it dies all the same, as one that lands there then does.
// Played directly it lands in the grace; from the title the run-in ends on the ground and
// the ready card's tap starts play there.
struct LyingCase {
  const char* name;
  const char* args;
  json start;  // the event play starts with
};

class FeelLying : public FeelRun, public testing::WithParamInterface<LyingCase> {};

TEST_P(FeelLying, APigLyingOnTheGroundDiesWhenItsGraceEnds) {
  auto trace = Run(std::string("--headless --seed 1 ") + GetParam().args);
  size_t start = Find(trace, GetParam().start);
  ASSERT_NE(start, std::string::npos);
  size_t hit = Find(trace, {{"ev", "pig_hit_solid"}}, start);
  ASSERT_NE(hit, std::string::npos) << "the pig lay on the ground alive";
  EXPECT_EQ(trace[hit]["name"], "ground");
  EXPECT_EQ(trace[hit]["lying"], true);
  double after = trace[hit]["t"].get<double>() - trace[start]["t"].get<double>();
  EXPECT_GE(after, 1.1 - 1e-6);
  EXPECT_LE(after, 1.1 + 0.03);
  size_t dead = Find(trace, {{"ev", "pig_dead"}}, hit);
  ASSERT_NE(dead, std::string::npos);
  EXPECT_EQ(trace[dead]["frame"], trace[hit]["frame"]);
  EXPECT_NE(Find(trace, {{"ev", "display_menu"}}, dead), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Feel, FeelLying,
    testing::Values(LyingCase{"direct", "--direct Tilemap1_1 --frames 150", {{"ev", "pig_reset"}}},
                    LyingCase{"from_title",
                              "--frames 420 --input '" TT_SOURCE_DIR
                              "/tests/fixtures/feel/ready_only.txt'",
                              {{"ev", "click"}, {"id", 1102}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The ceiling lies under the heads-up bar (its lower edge 80 px down, y 3.875): the pig,
// 0.38 in radius, flown up against it, stays below it.
TEST_F(FeelRun, ThePigFlownUpStaysBelowTheHeadsUpBar) {
  auto trace = Run("--headless --seed 1 --direct Tilemap1_1 --frames 240 --input '" +
                   Fixture("ceiling_taps.txt") + "'");
  double top = -10;
  int jumps = 0;
  for (const json& e : trace)
    if (e["ev"] == "jump") {
      top = std::max(top, e["y"].get<double>());
      jumps++;
    }
  EXPECT_GE(jumps, 25);
  EXPECT_GT(top, 3.3);  // it did reach the ceiling
  EXPECT_LE(top + 0.38, 3.875);
}

// The boss's last hit lands two frames after the pig died (the checker's taps for the
// fight, the last one late): the boss waits at 0 hit points and does not go down while the
// pig is dead (after a continue it goes down at once; direct play offers no continue, so
// that half is tested in-process).
TEST_F(FeelRun, ABossHitLastWhileThePigIsDeadWaitsAtZero) {
  auto trace = Run("--headless --seed 1 --direct Tilemap1_B --frames 2400 --input '" +
                   Fixture("boss_last_hit_dead.txt") + "'");
  size_t dead = Find(trace, {{"ev", "pig_dead"}});
  ASSERT_NE(dead, std::string::npos);
  size_t last = Find(trace, {{"ev", "boss_hit"}, {"hp", 0}});
  ASSERT_NE(last, std::string::npos) << "the last hit never landed";
  EXPECT_GT(last, dead);
  EXPECT_EQ(trace[last]["pig_dead"], true);
  EXPECT_EQ(Find(trace, {{"ev", "broadcast"}, {"message", "On_PigWin"}}), std::string::npos);
  EXPECT_EQ(Find(trace, {{"ev", "anim_state"}, {"state", "boss_dead"}}), std::string::npos);
}

// A boss with one hit point and slow shots (the scene changed in a copy of the content):
// the first bullet beats it while one of its shots is still in the air, and that shot,
// meeting the pig after the win, costs no heart.
TEST_F(FeelRun, ABeatenBossShotsStillInTheAirDoNoHarm) {
  CopyContent();
  int changed = 0;
  EditBoss([&](json& o, json& c) {
    if (c["type"] == "ztBoss") {
      c["Hp"] = 1;
      changed++;
    }
    if (c["type"] == "ztBossBullet") {
      c["Speed"] = o["name"] == "Boss_Bullet" ? 1.0 : 1.3;
      changed++;
    }
  });
  ASSERT_EQ(changed, 3);
  auto trace =
      Run("--headless --seed 1 --content content --direct Tilemap1_B --frames 640 --input '" +
          Fixture("boss_fight_taps.txt") + "'");
  size_t win = Find(trace, {{"ev", "broadcast"}, {"message", "On_PigWin"}});
  ASSERT_NE(win, std::string::npos);
  size_t shot = std::string::npos;
  for (size_t i = win; i < trace.size() && shot == std::string::npos; i++)
    if (trace[i]["ev"] == "contact" && trace[i]["a"] == "Player" &&
        trace[i]["b"].get<std::string>().find("Boss_Bullet") != std::string::npos)
      shot = i;
  ASSERT_NE(shot, std::string::npos) << "no shot met the pig after the win";
  EXPECT_EQ(Find(trace, {{"ev", "sound"}, {"index", 3}}, shot), std::string::npos)
      << "a heart lost";
  EXPECT_EQ(Find(trace, {{"ev", "anim_state"}, {"obj", "Player"}, {"state", "pig_hurt"}}, shot),
            std::string::npos);
  EXPECT_EQ(Find(trace, {{"ev", "pig_dead"}}, win), std::string::npos);
}

// The normal game from the title, in a copy of the content made short: the first stage's
// four sections end 4 units in, its boss has one hit point, and a bullet lies on the grass
// just ahead of the pig in the fight's first piece. The pig, lying there after the boss
// warning, takes it and dies as its grace ends; the bullet hits the boss after that (0 hit
// points, the pig dead); on the continue by points the boss goes down at once.
TEST_F(FeelRun, ABossBeatenWhileThePigWasDeadGoesDownOnTheContinue) {
  CopyContent();
  EditBoss([](json&, json& c) {
    if (c["type"] == "ztBoss") c["Hp"] = 1;
  });
  ShortSections();
  json bullets;
  EditContent("maps/Tilemap1_B_2.tmj", [&](json& map) {
    for (json& layer : map["layers"])
      if (layer.value("name", "") == "bullet_group") bullets = layer;
  });
  ASSERT_TRUE(bullets.is_object());
  EditContent("maps/Tilemap1_B_1.tmj", [&](json& map) {
    json bullet = bullets["objects"][0];
    bullet["id"] = 900;
    bullet["x"] = 160.0;  // 2 units into the piece
    bullet["y"] = 669.0;  // on the grass, where the pig lies
    bullets["objects"] = json::array({bullet});
    int id = 0;
    for (json& layer : map["layers"]) id = std::max(id, layer["id"].get<int>());
    bullets["id"] = id + 1;
    map["layers"].push_back(bullets);
    map["nextlayerid"] = id + 2;
    map["nextobjectid"] = 901;
  });
  {
    std::filesystem::create_directories(dir_.File("data"));
    eng::Store store;
    ASSERT_TRUE(store.Open(dir_.File("data/store.db")));
    store.SetInt("point", 10);  // the first stage's continue costs 5
  }
  auto trace = Run("--headless --seed 1 --content content --frames 2000 --input '" +
                   Fixture("boss_continue.txt") + "'");
  feel::ExpectSteps(trace, {
                               {{"ev", "load_map"}, {"stage_s", -1}},
                               {{"ev", "click"}, {"id", 1302}},  // the boss warning
                               {{"ev", "pig_dead"}},
                               {{"ev", "display"}, {"form", 10100}},
                               {{"ev", "click"}, {"id", 10102}},  // continue by points
                               {{"ev", "broadcast"}, {"message", "On_Continue"}},
                               {{"ev", "anim_state"}, {"state", "boss_dead"}},
                               {{"ev", "broadcast"}, {"message", "On_PigWin"}},
                               {{"ev", "display"}, {"form", 1400}},  // boss beaten
                           });
  // The last hit came after the death and before the continue.
  size_t dead = Find(trace, {{"ev", "pig_dead"}});
  size_t hit = Find(trace, {{"ev", "boss_hit"}, {"hp", 0}});
  ASSERT_NE(hit, std::string::npos);
  EXPECT_GT(hit, dead);
  EXPECT_EQ(trace[hit]["pig_dead"], true);
  EXPECT_LT(hit, Find(trace, {{"ev", "click"}, {"id", 10102}}));
}

// A pig that passes a section's exit lying on the ground (it landed in the start's grace
// just before) makes no new contact there either: it has landed, and walks out all the
// same. The taps end early, so it lies on the grass at the fourth section's exit.
TEST_F(FeelRun, APigPassingTheExitLyingOnTheGroundWalksOut) {
  CopyContent();
  ShortSections();
  auto trace = Run("--headless --seed 1 --content content --frames 1680 --input '" +
                   Fixture("exit_lying.txt") + "'");
  size_t fourth = Find(trace, {{"ev", "load_map"}, {"stage_s", 3}});
  ASSERT_NE(fourth, std::string::npos);
  size_t exit = Find(trace, {{"ev", "pig_exit"}}, fourth);
  ASSERT_NE(exit, std::string::npos);
  size_t out = Find(trace, {{"ev", "pig_walked_out"}}, exit);
  ASSERT_NE(out, std::string::npos) << "the pig stayed at the exit";
  EXPECT_NE(Find(trace, {{"ev", "load_map"}, {"stage_s", -1}}, out), std::string::npos);
  EXPECT_EQ(Find(trace, {{"ev", "pig_dead"}}), std::string::npos);
}

// Space on the pause card is its resume button: it neither jumps nor stores a jump.
TEST_F(FeelRun, SpaceWhilePausedResumesAndNeverJumps) {
  auto trace = Run("--headless --seed 1 --frames 480 --input '" + Fixture("pause_space.txt") + "'");
  size_t pause = Find(trace, {{"ev", "click"}, {"id", 1001}});  // Escape: the pause button
  ASSERT_NE(pause, std::string::npos);
  size_t resume = Find(trace, {{"ev", "click"}, {"id", 1200}}, pause);
  ASSERT_NE(resume, std::string::npos) << "Space did not resume";
  for (size_t i = pause; i < resume; i++)
    EXPECT_NE(trace[i]["ev"], "jump") << "t " << trace[i]["t"];
  // The frame that resumed jumps not; the next tap does.
  size_t next = Find(trace, {{"ev", "jump"}}, resume);
  ASSERT_NE(next, std::string::npos);
  EXPECT_GT(trace[next]["frame"].get<int>(), trace[resume]["frame"].get<int>());
}

// The whole way with keys only, and with a gamepad's buttons (as keys; feel_window_test
// plugs in a virtual pad): every step is found after the one before it.
class FeelKeys : public FeelRun, public testing::WithParamInterface<const char*> {};

TEST_P(FeelKeys, GoFromTheTitleThroughDeathRestartPauseAndSettingsBackToTheTitle) {
  auto trace = Run("--headless --seed 1 --frames 1080 --input '" + Fixture(GetParam()) + "'");
  feel::ExpectSteps(trace, feel::KeySteps());
}

INSTANTIATE_TEST_SUITE_P(
    Feel, FeelKeys, testing::Values("keys.txt", "gamepad.txt"), [](const auto& info) {
      return std::string(info.param).substr(0, std::string(info.param).find('.'));
    });

// Settings changed by keys are stored and hold at the next start of the game: there the
// pause card's Space waits 3-2-1 (three real seconds, 180 frames) before play goes on.
TEST_F(FeelRun, SettingsSurviveARestartAndTheCountdownHoldsPlayForThreeSeconds) {
  auto first =
      Run("--headless --seed 1 --frames 300 --input '" + Fixture("settings_keys.txt") + "'");
  ASSERT_NE(Find(first, {{"ev", "click"}, {"id", 10701}}), std::string::npos);  // closed by Escape
  auto trace =
      Run("--headless --seed 1 --frames 600 --input '" + Fixture("settings_play.txt") + "'");
  size_t start = Find(trace, {{"ev", "options"}});
  ASSERT_NE(start, std::string::npos);
  EXPECT_EQ(trace[start]["reduced_motion"], true);
  EXPECT_EQ(trace[start]["countdown"], true);
  EXPECT_EQ(trace[start]["effects"], 8);
  EXPECT_EQ(trace[start]["effects_mute"], true);
  EXPECT_EQ(trace[start]["music"], 10);
  size_t resume = Find(trace, {{"ev", "click"}, {"id", 1200}});
  size_t end = Find(trace, {{"ev", "countdown_end"}}, resume);
  ASSERT_NE(end, std::string::npos);
  EXPECT_EQ(trace[end]["frame"].get<int>() - trace[resume]["frame"].get<int>(), 180);
  EXPECT_EQ(trace[end]["t"], trace[resume]["t"]);  // the game clock stood still meanwhile
}

// Jump rebound to W through the settings panel, by keys: stored, and at the next start W
// jumps while Space, the old jump key, does not (Up always jumps).
TEST_F(FeelRun, AJumpKeyReboundInTheSettingsHoldsAfterARestart) {
  auto first = Run("--headless --seed 1 --frames 200 --input '" + Fixture("rebind.txt") + "'");
  size_t capture = Find(first, {{"ev", "click"}, {"id", 10713}});
  ASSERT_NE(capture, std::string::npos);
  size_t bound = Find(first, {{"ev", "options"}, {"jump_key", "w"}}, capture);
  ASSERT_NE(bound, std::string::npos) << "W was not bound";
  ASSERT_NE(Find(first, {{"ev", "click"}, {"id", 10701}}, bound), std::string::npos);

  auto trace = Run("--headless --seed 1 --frames 330 --input '" + Fixture("rebind_play.txt") + "'");
  size_t start = Find(trace, {{"ev", "options"}});
  ASSERT_NE(start, std::string::npos);
  EXPECT_EQ(trace[start]["jump_key"], "w");
  size_t ready = Find(trace, {{"ev", "click"}, {"id", 1102}});
  ASSERT_NE(ready, std::string::npos);
  std::vector<double> jumps;
  for (size_t i = ready; i < trace.size(); i++)
    if (trace[i]["ev"] == "jump") jumps.push_back(trace[i]["frame"].get<int>() / 60.0);
  // Space at 4.6 s (real time, frame 276) did nothing; W at 4.9 s (frame 294) jumped.
  ASSERT_EQ(jumps.size(), 1u);
  EXPECT_NEAR(jumps[0], 4.9, 0.05);
}

// Muted effects reach the mixer not at all (the trace's audio_play lines are what the
// mixer was given, under SDL's dummy audio driver): the taps still ask for the jump sound.
struct MuteCase {
  const char* name;
  const char* options;  // the stored settings
  bool heard;
};

class FeelMute : public FeelRun, public testing::WithParamInterface<MuteCase> {};

TEST_P(FeelMute, MutedEffectsReachTheMixerNotAtAll) {
  {
    std::filesystem::create_directories(dir_.File("data"));
    eng::Store store;
    ASSERT_TRUE(store.Open(dir_.File("data/store.db")));
    store.SetString("options", GetParam().options);
  }
  auto trace = Run("--headless --seed 1 --direct Tilemap1_1 --frames 120 --input '" +
                   Fixture("ceiling_taps.txt") + "'");
  int asked = 0, jumps = 0, music = 0;
  for (const json& e : trace) {
    if (e["ev"] == "sound" && e["index"] == 2) asked++;
    if (e["ev"] == "audio_play" && e["source"] == "SU_002") {
      jumps++;
      EXPECT_GT(e["volume"].get<int>(), 0);
    }
    if (e["ev"] == "audio_play" && e["source"] == "MU_001") music++;
  }
  EXPECT_GT(asked, 5);
  EXPECT_EQ(jumps > 0, GetParam().heard) << jumps << " jump sounds mixed";
  if (GetParam().heard) {
    EXPECT_EQ(jumps, asked);
  }
  EXPECT_EQ(music, 1);  // the music plays on
}

INSTANTIATE_TEST_SUITE_P(Feel, FeelMute,
                         testing::Values(MuteCase{"muted", R"({"EffectsMute":true})", false},
                                         MuteCase{"volume_0", R"({"EffectsVolume":0})", false},
                                         MuteCase{"on", R"({"EffectsVolume":10})", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A headless run draws only the frames its screenshots save.
TEST_F(FeelRun, AHeadlessRunDrawsOnlyTheSavedFrames) {
  auto trace = Run("--headless --seed 1 --frames 600 --screenshot shot.png@5");
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back()["ev"], "summary");
  EXPECT_EQ(trace.back()["draws"], 1);
  EXPECT_TRUE(std::filesystem::exists(dir_.File("shot.png")));
}

}  // namespace
