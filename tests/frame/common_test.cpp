/*
 * Checks the constants and settings the game starts from, then loads the real configuration and
 * scene from the content directory. ztConfig::Get() hands out one object shared by the whole
 * process, and the address functions in Common read from it, so tests change that object and then
 * look at the addresses. The Config fixture copies it before each test and puts it back
 * afterwards, which keeps one test's settings out of the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/scene/loader.h"
#include "engine/scene/registry.h"
#include "frame/common.h"
#include "frame/config.h"
#include "frame/kinds.h"
#include "frame/main_behaviour.h"

namespace {

using nlohmann::json;

TEST(Common, BuiltInSettingsDocumentIsCompactAndHoldsTheShippedValues) {
  std::string text = Common::ZT_SERVER_DATA;
  EXPECT_EQ(text.find(' '), std::string::npos);
  nlohmann::ordered_json d = nlohmann::ordered_json::parse(text);
  // ordered_json keeps keys in the order they were read. The plain json type sorts them, so its
  // dump could differ from the text even when nothing is wrong.
  EXPECT_EQ(d.dump(), text);  // compact, keys in written order survive a round trip
  EXPECT_EQ(d["num_c"], 35);
  EXPECT_EQ(d["skin"].dump(), "[0,100,200,300]");
  std::vector<int> sections, prices, boss_points;
  for (auto& s : d["stage"]) {
    EXPECT_FALSE(s.contains("b_score"));
    sections.push_back(s["num_s"]);
    prices.push_back(s["p_cont"]);
    boss_points.push_back(s["b_point"]);
  }
  EXPECT_EQ(sections, (std::vector<int>{4, 5, 5, 5}));
  EXPECT_EQ(prices, (std::vector<int>{5, 10, 15, 20}));
  EXPECT_EQ(boss_points, (std::vector<int>{20, 30, 40, 50}));
  EXPECT_FALSE(d.contains("fb_msg"));
}

TEST(Common, FormIdsAreUnique) {
  std::vector<int> ids = {
      Common::ZT_FORM_MENU,   Common::ZT_FORM_SKIN, Common::ZT_FORM_MAP,    Common::ZT_FORM_SCORE,
      Common::ZT_FORM_READY,  Common::ZT_FORM_PUSH, Common::ZT_FORM_DANGER, Common::ZT_FORM_WIN,
      Common::ZT_FORM_RANK,   Common::ZT_FORM_DEAD, Common::ZT_FORM_WARP,   Common::ZT_FORM_SECTION,
      Common::ZT_FORM_UNLOCK, Common::ZT_FORM_CALL, Common::ZT_FORM_END,    Common::ZT_FORM_BLANK};
  // Sorting puts equal ids side by side, so adjacent_find reports any duplicate: 3, 1, 3 becomes
  // 1, 3, 3. The list is written by hand, so a new form has to be added to it to be covered.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
}

class Config : public testing::Test {
 protected:
  void SetUp() override { saved_ = ztConfig::Get(); }
  void TearDown() override { ztConfig::Get() = saved_; }
  ztConfig saved_;
};

TEST_F(Config, ServerAddressesComeFromTheSettingsAndEndWithASlash) {
  ztConfig& c = ztConfig::Get();
  // Starts from the defaults, so the fallback checked below does not depend on a log server set
  // earlier.
  c = ztConfig{};
  // Set returns an error text, and an empty one means that the value was accepted.
  EXPECT_EQ(c.Set("server_url", "https://game.example/api"), "");
  EXPECT_EQ(Common::ZT_SERVER_URL(), "https://game.example/api/");
  EXPECT_EQ(Common::ZT_LOG_URL(), "https://game.example/api/");  // no log server of its own
  EXPECT_EQ(Common::ZT_SERVER_FILE(), "https://game.example/api/server.txt");
  EXPECT_EQ(Common::ZT_RANK_FILE(), "https://game.example/api/rank.txt");
  EXPECT_EQ(c.Set("log_server_url", "http://logs.example/"), "");
  EXPECT_EQ(Common::ZT_LOG_URL(), "http://logs.example/");
}

TEST_F(Config, FileErrorsNameTheFileAndKeyAndKeepTheOldValues) {
  ztConfig& c = ztConfig::Get();
  c = ztConfig{};
  std::vector<std::string> errors;
  EXPECT_FALSE(
      c.Load_Text(R"({"check_prefix":"abc","server_url":7,"ad_video_unit":"unit-9","colour":"x"})",
                  "config.json", errors));
  // The errors follow the sorted keys, as nlohmann's default object stores them, not the order of
  // the text: server_url is second in the text but last here.
  EXPECT_EQ(errors, (std::vector<std::string>{
                        "config.json: check_prefix: expected 11 characters, not 'abc'",
                        "config.json: unknown setting 'colour'",
                        "config.json: server_url: expected a text"}));
  // Loading is not all or nothing: a rejected key keeps its former value while the valid
  // ad_video_unit in the same text is applied, even though Load_Text returns false.
  EXPECT_EQ(c.check_prefix, ztConfig{}.check_prefix);
  EXPECT_EQ(c.ad_video_unit, "unit-9");
  errors.clear();
  EXPECT_FALSE(c.Load_Text("[1]", "config.json", errors));
  EXPECT_EQ(errors.size(), 1u);
}

// A file that cannot be opened gives an empty string, so the failure shows up in the caller's
// checks.
std::string Content(const std::string& name) {
  std::ifstream in(std::string(TT_CONTENT_DIR) + "/" + name);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(Config, ShippedContentLoadsCleanly) {
  std::vector<std::string> errors;
  EXPECT_TRUE(ztConfig::Get().Load_Text(Content("config.json"), "config.json", errors));
  // The streamed part is evaluated only when the check fails, that is when there is at least one
  // error, so errors[0] exists whenever it is read.
  EXPECT_TRUE(errors.empty()) << errors[0];
  EXPECT_EQ(ztConfig::Get().check_prefix.size(), 11u);

  // The kinds must be registered before the scene is loaded, because the loader looks up each
  // component's type by name.
  ztRegister_Kinds(eng::ComponentRegistry::Global());
  eng::LogCapture log;
  {
    eng::Scene scene;
    // From the file, so the scene's includes resolve beside it.
    auto r = eng::LoadSceneFile(std::string(TT_SOURCE_DIR) + "/content/scenes/game.json", scene);
    EXPECT_TRUE(r.Ok()) << (r.errors.empty() ? "" : r.errors[0]);
    eng::Object* main = scene.FindWithKind("Main", "ztMain");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->Get<ztMain>()->Mode, 1);
    EXPECT_NE(scene.FindWithKind("Version", "ztVersion"), nullptr);
    // The object manager outlives the entry behaviour, so it does not go away with the scene and
    // has to be shut down explicitly, here while the scene still exists.
    ztMain::Shutdown();
  }
}

}  // namespace
