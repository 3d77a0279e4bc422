#include <stdexcept>

#include "frame/cb_manager.h"
#include "frame_fixture.h"

namespace {

// Frames of 0.02 s: one physics tick each, and the object manager's clock moves 20 ms.
class CallBacks : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    Load();
    Frames(1);  // managers created
    cb_ = Om().Get_CBManager();
  }
  // A callback that records its name and the physics tick it ran in.
  ztDelegate Note(std::string name) {
    return ztDelegate(
        [this, name] { fired_.push_back(name + "@" + std::to_string(engine_->FixedTickCount())); },
        this);
  }
  std::string Tick(int ahead) const {
    // FixedTickCount is bumped after the tick's behaviours ran.
    return std::to_string(engine_->FixedTickCount() + static_cast<uint64_t>(ahead) - 1);
  }
  ztCBManager* cb_ = nullptr;
  std::vector<std::string> fired_;
};

TEST_F(CallBacks, FireOnTheFirstTickPastTheirDueTimeTheLastAddedFirst) {
  std::string at = Tick(6);  // 100 ms after now is passed on the sixth tick (120 ms)
  cb_->Add_CallBack(100, Note("first"));
  cb_->Add_CallBack(100, Note("second"));
  Frames(5);
  EXPECT_TRUE(fired_.empty());  // at 100 ms the clock is not past the due time yet
  Frames(1);
  EXPECT_EQ(fired_, (std::vector<std::string>{"second@" + at, "first@" + at}));
  EXPECT_EQ(cb_->Count(), 0u);
  EXPECT_EQ(Events("callback_fired").size(), 2u);
}

TEST_F(CallBacks, ZeroAndNegativeDelaysFireOnTheNextTick) {
  std::string next = Tick(1);
  cb_->Add_CallBack(0, Note("zero"));
  cb_->Add_CallBack(-50, Note("negative"));
  Frames(1);
  EXPECT_EQ(fired_, (std::vector<std::string>{"negative@" + next, "zero@" + next}));
}

TEST_F(CallBacks, OneAddedDuringTheWalkWaitsForTheNextTickEvenWithDelayZero) {
  std::string t1 = Tick(1), t2 = Tick(2);
  cb_->Add_CallBack(0, ztDelegate(
                           [this] {
                             fired_.push_back("outer@" + std::to_string(engine_->FixedTickCount()));
                             cb_->Add_CallBack(0, Note("inner"));
                           },
                           this));
  Frames(1);
  EXPECT_EQ(fired_, std::vector<std::string>{"outer@" + t1});
  EXPECT_EQ(cb_->Count(), 1u);
  Frames(1);
  EXPECT_EQ(fired_, (std::vector<std::string>{"outer@" + t1, "inner@" + t2}));
}

TEST_F(CallBacks, AMissingCallbackLeavesTheListUnchanged) {
  struct Target {
    void Run() {}
  };
  cb_->Add_CallBack(0, ztDelegate());
  cb_->Add_CallBack(0, nullptr);
  cb_->Add_CallBack(0, ztDelegate(static_cast<Target*>(nullptr), &Target::Run));
  EXPECT_EQ(cb_->Count(), 0u);
  Target t;
  cb_->Add_CallBack(0, ztDelegate(&t, &Target::Run));
  EXPECT_EQ(cb_->Count(), 1u);
}

TEST_F(CallBacks, AFailingCallbackClearsTheListWithOneErrorLine) {
  cb_->Add_CallBack(0, Note("older_due"));  // visited after the failing one
  cb_->Add_CallBack(0, ztDelegate([] { throw std::runtime_error("boom"); }, nullptr));
  cb_->Add_CallBack(5000, Note("not_due"));
  Frames(1);
  EXPECT_TRUE(fired_.empty());
  EXPECT_EQ(cb_->Count(), 0u);
  EXPECT_EQ(log_.Count(eng::LogLevel::Error), 1);
  EXPECT_TRUE(log_.Has(eng::LogLevel::Error, "CBManager fixed update error : boom"));
  Frames(300);  // past every due time: nothing was kept
  EXPECT_TRUE(fired_.empty());
  // The next tick starts with an empty list and works as usual.
  cb_->Add_CallBack(0, Note("after"));
  Frames(1);
  EXPECT_EQ(fired_.size(), 1u);
}

TEST_F(CallBacks, HeldBackWhilePausedAndFiredOnTheFirstTickAfter) {
  cb_->Add_CallBack(100, Note("late"));
  cb_->Add_CallBack(10, Note("early"));
  engine_->SetTimeScale(0);
  Frames(20);  // 400 ms of real time, no physics ticks
  EXPECT_TRUE(fired_.empty());
  EXPECT_EQ(cb_->Count(), 2u);
  engine_->SetTimeScale(1);
  std::string first = Tick(1);
  Frames(1);
  EXPECT_EQ(fired_, (std::vector<std::string>{"early@" + first, "late@" + first}));
}

// A callback may start over: what it adds after clearing the list is kept and fires on
// the next tick, whatever its place among the entries of the walk.
TEST_F(CallBacks, OneAddedAfterACallbackClearedTheListIsKept) {
  std::string t1 = Tick(1), t2 = Tick(2);
  // Added first, so visited last: the list it clears holds its own entry at index 0.
  cb_->Add_CallBack(0,
                    ztDelegate(
                        [this] {
                          fired_.push_back("restart@" + std::to_string(engine_->FixedTickCount()));
                          cb_->Clear();
                          cb_->Add_CallBack(0, Note("kept"));
                        },
                        this));
  cb_->Add_CallBack(0, Note("newer_due"));
  cb_->Add_CallBack(5000, Note("dropped"));
  Frames(1);
  EXPECT_EQ(fired_, (std::vector<std::string>{"newer_due@" + t1, "restart@" + t1}));
  EXPECT_EQ(cb_->Count(), 1u);
  Frames(1);
  EXPECT_EQ(fired_, (std::vector<std::string>{"newer_due@" + t1, "restart@" + t1, "kept@" + t2}));
  EXPECT_EQ(cb_->Count(), 0u);
  Frames(300);  // the cleared one never fires
  EXPECT_EQ(fired_.size(), 3u);
}

TEST_F(CallBacks, ClearDropsEverythingUnrun) {
  cb_->Add_CallBack(0, Note("a"));
  cb_->Add_CallBack(0, Note("b"));
  cb_->Clear();
  Frames(2);
  EXPECT_TRUE(fired_.empty());
}

}  // namespace
