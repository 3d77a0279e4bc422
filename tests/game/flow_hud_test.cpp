// The heads-up display: labels and heart icons from the pig's progress record.
#include <cstdio>

#include "engine/ui/widget.h"
#include "flow_fixture.h"
#include "game/score_hud.h"

namespace {

// Populate runs inside Start, before the first frame, so a test must set skip_ before it calls
// Start. The widget pointers are kept in creation order, so labels_[0] is LA_01001 and icons_[2]
// is the third heart.
class Hud : public FlowTest {
 protected:
  void Populate(eng::Scene& scene) override {
    eng::Object* bar = scene.NewObject("Score");
    bar->Add<ztScore>();
    for (const char* name : {"LA_01001", "LA_01002"}) {
      // A skipped name adds no entry, so labels_ gets shorter: without LA_01002 only labels_[0]
      // may be read.
      if (skip_ == name) continue;
      labels_.push_back(scene.NewObject(name, bar)->Add<eng::Label>());
      labels_.back()->Text = "x";
    }
    // i = 1 gives PN_01001 and i = 6 gives PN_01006. The "untouched" text tells an icon the HUD
    // never wrote from one it set to disabled.
    for (int i = 1; i <= 6; i++) {
      char name[16];
      std::snprintf(name, sizeof name, "PN_%05d", 1000 + i);
      icons_.push_back(scene.NewObject(name, bar)->Add<eng::SpriteWidget>());
      icons_.back()->Sprite = "untouched";
    }
  }
  std::vector<std::string> Icons() const {
    std::vector<std::string> out;
    for (auto* i : icons_) out.push_back(i->Sprite);
    return out;
  }
  std::string skip_;
  std::vector<eng::Label*> labels_;
  std::vector<eng::SpriteWidget*> icons_;
};

struct HeartCase {
  const char* name;
  // max_heart goes into the store before Start, while heart is set on the live record afterwards.
  int max_heart, heart;
  std::vector<std::string> icons;
};

// googletest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const HeartCase& c, std::ostream* os) {
  *os << c.name;
}

class HudHearts : public Hud, public testing::WithParamInterface<HeartCase> {};

TEST_P(HudHearts, IconsUpToTheMaximumShowTheHeartsTheRestStayAsTheyAre) {
  const HeartCase& c = GetParam();
  Stored("max_heart", c.max_heart);
  Start();
  Data().Set_Heart(c.heart);
  Frames(1);
  EXPECT_EQ(Icons(), c.icons);
}

const std::string E = "heart_enable", D = "heart_disable", U = "untouched";
// With five_of_seven the maximum of 7 is cut to the six icons: five are enabled and the sixth is
// disabled.
INSTANTIATE_TEST_SUITE_P(Flow, HudHearts,
                         testing::Values(HeartCase{"two_of_four", 4, 2, {E, E, D, D, U, U}},
                                         HeartCase{"full_three", 3, 3, {E, E, E, U, U, U}},
                                         HeartCase{"none_of_three", 3, 0, {D, D, D, U, U, U}},
                                         HeartCase{"seven_shows_six", 7, 7, {E, E, E, E, E, E}},
                                         HeartCase{"five_of_seven", 7, 5, {E, E, E, E, E, D}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Hud, LabelsShowPointsAndScoreInPlainDecimal) {
  Start();
  Frames(1);
  EXPECT_EQ(labels_[0]->Text, "0");
  EXPECT_EQ(labels_[1]->Text, "0");
  Data().Add_Point(12345);
  Data().Add_Score(987654);
  Frames(1);
  EXPECT_EQ(labels_[0]->Text, "12345");
  EXPECT_EQ(labels_[1]->Text, "987654");
}

TEST_F(Hud, AMissingScoreLabelWritesOneLocalErrorLineAndTheRestStillRefreshes) {
  skip_ = "LA_01002";
  Start();
  Data().Add_Point(4);
  Data().Sub_Heart();
  // Three frames, so that an error written at every refresh would be counted three times and fail
  // the check for one.
  Frames(3);
  EXPECT_EQ(log_.Count(eng::LogLevel::Error, "Don't find in resources"), 1);
  EXPECT_TRUE(log_.Has(eng::LogLevel::Error, "Don't find in resources LA_01002"));
  EXPECT_EQ(labels_[0]->Text, "4");
  EXPECT_EQ(Icons()[2], D);
  // Not reported to the log server.
  for (auto& t : server_.Targets()) EXPECT_EQ(t.find("/error"), std::string::npos) << t;
}

// The second HUD has to take the label nested in its own Group, although LA_01001 also exists
// under Other and under the first HUD. Both HUDs read the same record, so adding 2 points shows
// "2" in each, while the foreign label stays empty.
TEST_F(Hud, ADirectChildIsPreferredToADeeperOrForeignWidgetOfTheSameName) {
  Start();  // the HUD has started with its own labels
  Frames(1);
  EXPECT_EQ(labels_[0]->Text, "0");
  // A second HUD whose only points label sits deeper, and another one elsewhere.
  eng::Scene& scene = engine_->GetScene();
  eng::Object* other = scene.NewObject("Other");
  auto* far_label = scene.NewObject("LA_01001", other)->Add<eng::Label>();
  eng::Object* hud2 = scene.NewObject("Score2");
  eng::Object* group = scene.NewObject("Group", hud2);
  auto* deep = scene.NewObject("LA_01001", group)->Add<eng::Label>();
  hud2->Add<ztScore>();
  scene.FinishLoad();
  Data().Add_Point(2);
  Frames(1);
  EXPECT_EQ(deep->Text, "2");
  EXPECT_EQ(far_label->Text, "");
  EXPECT_EQ(labels_[0]->Text, "2");
}

}  // namespace
