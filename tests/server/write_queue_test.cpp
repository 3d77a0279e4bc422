// The PostgreSQL writers' queue: what each writer may take while another holds players.
#include "server/write_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace tts::writes {
namespace {

PendingWrite Play(int64_t uid, int64_t point) {
  PlayLog log;
  log.uid = uid;
  log.point = point;
  return {log, nullptr};
}

PendingWrite Account(const std::string& device) {
  return {AccountRequest{device, "1", 0}, nullptr};
}

// "uid.point" for a run, "a:device" for an account.
std::vector<std::string> Names(const std::vector<PendingWrite>& batch) {
  std::vector<std::string> out;
  for (const auto& w : batch) {
    if (const auto* p = std::get_if<PlayLog>(&w.doc))
      out.push_back(std::to_string(p->uid) + "." + std::to_string(p->point));
    else
      out.push_back("a:" + std::get<AccountRequest>(w.doc).device);
  }
  return out;
}

using V = std::vector<std::string>;

TEST(WriteQueue, AWriterSkipsThePlayersAnotherHoldsAndTheirLaterWrites) {
  struct Case {
    const char* name;
    std::vector<int64_t> first;  // the runs writer 0 takes (and holds)
    std::vector<int64_t> then;   // queued afterwards, each with point = its place
    size_t max;
    V taken, left;  // what writer 1 takes, then what writer 0 takes after Done
  };
  const Case cases[] = {
      {"free players in order", {1}, {2, 3, 4}, 10, {"2.0", "3.1", "4.2"}, {}},
      {"a held player waits, in order", {1}, {1, 2, 1, 3}, 10, {"2.1", "3.3"}, {"1.0", "1.2"}},
      {"the batch is cut at max", {1}, {2, 3, 4}, 2, {"2.0", "3.1"}, {"4.2"}},
      {"skipped writes do not count", {1}, {1, 1, 2, 3}, 1, {"2.2"}, {"1.0", "1.1", "3.3"}},
  };
  for (const Case& c : cases) {
    WriteQueue q(2);
    for (int64_t uid : c.first) q.Push(Play(uid, 100));
    ASSERT_EQ(q.Take(0, 100).size(), c.first.size()) << c.name;
    for (size_t i = 0; i < c.then.size(); ++i) q.Push(Play(c.then[i], static_cast<int64_t>(i)));
    EXPECT_EQ(Names(q.Take(1, c.max)), c.taken) << c.name;
    q.Done(0);
    q.Done(1);
    V left;
    q.Stop();
    for (auto b = q.Take(0, 100); !b.empty(); b = q.Take(0, 100))
      for (auto& n : Names(b)) left.push_back(n);
    EXPECT_EQ(left, c.left) << c.name;
  }
}

TEST(WriteQueue, AWriterTakesItsShareOrItsEvenPartOfADeepQueue) {
  struct Case {
    size_t writers, share, queued, max, taken;
  };
  const Case cases[] = {
      {2, 4, 3, 100, 3},    // all of a shallow queue
      {2, 4, 6, 100, 4},    // the share of one up to twice as deep
      {2, 4, 11, 100, 6},   // half of a deeper one, rounded up
      {3, 4, 30, 100, 10},  // a third with three writers
      {2, 4, 30, 8, 8},     // never more than the batch's most
  };
  for (const Case& c : cases) {
    WriteQueue q(c.writers, c.share);
    for (size_t i = 0; i < c.queued; ++i) q.Push(Play(static_cast<int64_t>(i), 0));
    EXPECT_EQ(q.Take(0, c.max).size(), c.taken) << c.writers << " writers, " << c.queued;
  }
}

TEST(WriteQueue, WritesWithoutAPlayerAreNeverHeld) {
  WriteQueue q(2);
  q.Push(Play(7, 0));
  ASSERT_EQ(q.Take(0, 10).size(), 1u);
  q.Push(Account("d1"));
  q.Push(Play(7, 1));
  q.Push(Account("d2"));
  EXPECT_EQ(Names(q.Take(1, 10)), (V{"a:d1", "a:d2"}));
}

TEST(WriteQueue, AWriterWithOnlyHeldWritesWaitsForTheirHolder) {
  WriteQueue q(2);
  q.Push(Play(5, 0));
  ASSERT_EQ(q.Take(0, 10).size(), 1u);
  q.Push(Play(5, 1));
  std::atomic<bool> taken{false};
  V got;
  std::thread second([&] {
    got = Names(q.Take(1, 10));
    taken = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(taken) << "took a write of a player writer 0 still holds";
  q.Done(0);
  second.join();
  EXPECT_EQ(got, (V{"5.1"}));
}

TEST(WriteQueue, StopDrainsThenEndsAndHandsBackWhatComesAfter) {
  WriteQueue q(1);
  q.Push(Play(1, 0));
  q.Stop();
  EXPECT_EQ(Names(q.Take(0, 10)), (V{"1.0"}));
  q.Done(0);
  EXPECT_TRUE(q.Take(0, 10).empty());
  std::vector<PendingWrite> late;
  late.push_back(Play(2, 0));
  EXPECT_EQ(Names(q.PushFront(std::move(late))), (V{"2.0"}));
}

TEST(WriteQueue, WritesPutBackGoFirstInTheirOrder) {
  WriteQueue q(1);
  q.Push(Play(3, 0));
  std::vector<PendingWrite> back;
  back.push_back(Play(1, 0));
  back.push_back(Play(2, 0));
  EXPECT_TRUE(q.PushFront(std::move(back)).empty());
  EXPECT_EQ(Names(q.Take(0, 10)), (V{"1.0", "2.0", "3.0"}));
}

}  // namespace
}  // namespace tts::writes
