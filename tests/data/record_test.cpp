/*
 * Checks a table of ten score slots, stored as JSON texts under "r1" to "r10". A test seeds some
 * slots, lets Create read them, adds runs with Add_Record and then compares the raw slots and the
 * returned list. The two views differ on purpose: a record keeps its slot, while the list is
 * sorted best first and leaves empty slots out. Seeding has to come before Create, which is when
 * the slots are read.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/record_manager.h"
#include "data_fixture.h"

namespace {

class RecordTest : public DataTest {
 protected:
  // Builds the exact stored text, with this field order and no spaces, so that slots can be
  // compared as plain strings.
  static std::string Slot(int score, int m, int s) {
    return "{\"score\":" + std::to_string(score) + ",\"stage_m\":" + std::to_string(m) +
           ",\"stage_s\":" + std::to_string(s) + "}";
  }
  // Scores of every slot as stored, "r1" first.
  std::vector<std::string> RawSlots() const {
    std::vector<std::string> out;
    for (int i = 1; i <= 10; i++) out.push_back(RawString("r" + std::to_string(i)));
    return out;
  }
  static std::vector<int> Scores(const std::vector<ztRecord*>& list) {
    std::vector<int> out;
    for (const ztRecord* r : list) out.push_back(r->iScore);
    return out;
  }
};

TEST_F(RecordTest, FreshInstallHasNoRecordsAndTheFirstRunWritesEverySlot) {
  ztRecordManager records;
  records.Create();
  EXPECT_TRUE(records.Get_RecordList().empty());
  for (int i = 1; i <= 10; i++) EXPECT_FALSE(RawHas("r" + std::to_string(i)));

  records.Add_Record(40, 1, 3);
  auto list = records.Get_RecordList();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->iScore, 40);
  EXPECT_EQ(list[0]->iStageM, 1);
  EXPECT_EQ(list[0]->iStageS, 3);
  // The first record writes all ten slots: the nine unused ones hold zeros and are no longer
  // missing from the store.
  std::vector<std::string> expected(10, Slot(0, 0, 0));
  expected[0] = Slot(40, 1, 3);
  EXPECT_EQ(RawSlots(), expected);
  // Spelled out once by hand, so that a change of the stored form cannot hide behind the same
  // change in Slot.
  EXPECT_EQ(RawString("r1"), "{\"score\":40,\"stage_m\":1,\"stage_s\":3}");
}

TEST_F(RecordTest, ScoreZeroIsNeverRecorded) {
  ztRecordManager records;
  records.Create();
  // A score of 0 is what marks a slot as empty, so such a run could not be told from no run. It
  // must not trigger the first write either.
  records.Add_Record(0, 2, 1);
  EXPECT_TRUE(records.Get_RecordList().empty());
  EXPECT_FALSE(RawHas("r1"));
}

TEST_F(RecordTest, WeakestSlotTakesARunThatIsAtLeastAsGood) {
  // The weakest score, 30, stands in both r2 and r3. The slot index is stored as stage_m, which
  // shows which record moved.
  const int scores[10] = {50, 30, 30, 90, 80, 70, 60, 55, 45, 35};
  for (int i = 0; i < 10; i++) RawSetString("r" + std::to_string(i + 1), Slot(scores[i], i, 0));
  ztRecordManager records;
  records.Create();

  records.Add_Record(29, 4, 4);  // weaker than every slot
  std::vector<std::string> before;
  for (int i = 0; i < 10; i++) before.push_back(Slot(scores[i], i, 0));
  EXPECT_EQ(RawSlots(), before);

  records.Add_Record(30, 3, 1);  // ties the weakest: the lower slot (r2) gives way
  std::vector<std::string> after = before;
  after[1] = Slot(30, 3, 1);
  EXPECT_EQ(RawSlots(), after);

  records.Add_Record(31, 2, 2);  // r2 and r3 tie again: r2 gives way again
  after[1] = Slot(31, 2, 2);
  EXPECT_EQ(RawSlots(), after);

  // Of the two 30s, the one from r3 is left and comes last; r2 now holds 31 and stands just before
  // it.
  EXPECT_EQ(Scores(records.Get_RecordList()),
            (std::vector<int>{90, 80, 70, 60, 55, 50, 45, 35, 31, 30}));
}

TEST_F(RecordTest, EmptySlotsFillInSlotOrder) {
  RawSetString("r1", Slot(70, 0, 0));
  RawSetString("r3", Slot(20, 0, 1));
  ztRecordManager records;
  records.Create();
  // r2 and r4 are the first empty slots. The 5 goes to r2, and the 6 then goes to r4 instead of
  // replacing the weaker 5, because an empty slot is taken before any record gives way.
  records.Add_Record(5, 1, 0);
  EXPECT_EQ(RawString("r2"), Slot(5, 1, 0));
  records.Add_Record(6, 1, 1);
  EXPECT_EQ(RawString("r4"), Slot(6, 1, 1));
  EXPECT_EQ(RawString("r3"), Slot(20, 0, 1));
}

TEST_F(RecordTest, ListIsBestFirstAndLeavesTheSlotsAlone) {
  // The zeros in r2 and r5 are empty slots and must not be listed. stage_s holds the index, so 300
  // comes with 2 and 150 with 5.
  const int scores[] = {10, 0, 300, 25, 0, 150};
  for (int i = 0; i < 6; i++) RawSetString("r" + std::to_string(i + 1), Slot(scores[i], 0, i));
  ztRecordManager records;
  records.Create();
  auto list = records.Get_RecordList();
  EXPECT_EQ(Scores(list), (std::vector<int>{300, 150, 25, 10}));
  EXPECT_EQ(list[0]->iStageS, 2);
  EXPECT_EQ(list[1]->iStageS, 5);
  // Listing writes nothing and keeps the slot order: the next run still fills r2.
  EXPECT_FALSE(RawHas("r7"));
  records.Add_Record(1, 9, 9);
  EXPECT_EQ(RawString("r2"), Slot(1, 9, 9));
  EXPECT_EQ(RawString("r3"), Slot(300, 0, 2));
}

TEST_F(RecordTest, UnreadableSlotsCountAsEmpty) {
  RawSetString("r1", "<html>oops</html>");
  RawSetString("r2", "{\"score\":12}");
  // A score of 4.5 is not a whole number, so the slot counts as empty and is not rounded to 4 or
  // 5.
  RawSetString("r3", "{\"score\":4.5,\"stage_m\":1,\"stage_s\":1}");
  ztRecordManager records;
  records.Create();
  auto list = records.Get_RecordList();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->iScore, 12);
  EXPECT_EQ(list[0]->iStageM, 0);
  records.Add_Record(3, 0, 0);
  EXPECT_EQ(RawString("r1"), Slot(3, 0, 0));
  // Adding a run writes the other slots again too: r2 had a score alone and now has its missing
  // stage fields as 0.
  EXPECT_EQ(RawString("r2"), Slot(12, 0, 0));
}

TEST_F(RecordTest, RecordsSurviveARestart) {
  {
    // This manager is gone before the restart, so the second one can get the records from the
    // store alone.
    ztRecordManager records;
    records.Create();
    records.Add_Record(152, 1, 3);
    records.Add_Record(99, 0, 2);
  }
  Restart();
  ztRecordManager records;
  records.Create();
  auto list = records.Get_RecordList();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->iScore, 152);
  EXPECT_EQ(list[1]->iScore, 99);
  EXPECT_EQ(RawString("r1"), "{\"score\":152,\"stage_m\":1,\"stage_s\":3}");
}

using RecordGameTest = GameTest;

TEST_F(RecordGameTest, RecordsLoadWhenTheGameStarts) {
  RawSetString("r4", "{\"score\":70,\"stage_m\":2,\"stage_s\":1}");
  tt::RefusingPort down;
  StartGame(down.BaseUrl());
  // Read without running any frames first: the records must be loaded by the time StartGame
  // returns.
  auto list = Om().Get_RecordManager()->Get_RecordList();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->iScore, 70);
  EXPECT_EQ(list[0]->iStageM, 2);
  EXPECT_EQ(list[0]->iStageS, 1);
}

}  // namespace
