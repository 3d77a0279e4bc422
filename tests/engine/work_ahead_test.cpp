// Work done ahead on the worker thread: whatever state a job is in when its result is
// taken, the taker gets the same result, and each job runs once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/work_ahead.h"

namespace {

// Holds jobs on the worker until opened.
class Gate {
 public:
  void Open() {
    std::lock_guard lock(mu_);
    open_ = true;
    cv_.notify_all();
  }
  void Wait() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return open_; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool open_ = false;
};

struct Made {
  int value = 0;
  std::thread::id by;
};

void WaitFor(const std::atomic<bool>& flag) {
  while (!flag) std::this_thread::yield();
}

class WorkAheadTest : public testing::Test {
 protected:
  void TearDown() override { eng::WorkAhead::SetEnabled(true); }
};

TEST_F(WorkAheadTest, TakeGetsTheSameResultWhateverStateTheJobIsIn) {
  enum class State { Off, Done, UnderWay, NotBegun, NeverQueued };
  struct Case {
    const char* what;
    State state;
    bool by_worker;  // whose result the taker gets
    int runs;        // how often the job ran in all
  };
  const Case cases[] = {
      {"work ahead off", State::Off, false, 1},
      {"finished before it is taken", State::Done, true, 1},
      // The worker is held past the taker's patience (as a starved worker would be): the
      // taker does the job itself, and the worker's copy is dropped when it ends.
      {"under way and slow when taken", State::UnderWay, false, 2},
      {"not begun when taken: run by the taker", State::NotBegun, false, 1},
      {"never queued", State::NeverQueued, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    eng::WorkAhead::SetEnabled(c.state != State::Off);
    eng::WorkAhead work;
    Gate hold, release;
    std::atomic<bool> started{false}, finished{false};
    std::atomic<int> runs{0};
    std::thread::id taker = std::this_thread::get_id();
    std::function<Made()> job = [&] {
      runs++;
      started = true;
      if (c.state == State::UnderWay && std::this_thread::get_id() != taker) release.Wait();
      finished = true;
      return Made{41 + 1, std::this_thread::get_id()};
    };
    if (c.state == State::NotBegun) {
      // The worker is busy with another job, so this one waits in the queue.
      work.QueueOf<int>("other", [&] {
        hold.Wait();
        return 0;
      });
    }
    if (c.state != State::NeverQueued) work.QueueOf<Made>("job", job);
    EXPECT_EQ(work.Pending("job"), c.state != State::Off && c.state != State::NeverQueued);
    if (c.state == State::Done) WaitFor(finished);
    if (c.state == State::UnderWay) WaitFor(started);
    Made got = work.TakeOf<Made>("job", job);
    EXPECT_FALSE(work.Pending("job"));
    release.Open();
    hold.Open();
    EXPECT_EQ(got.value, 42);
    EXPECT_EQ(got.by != taker, c.by_worker);
    work.Stop();
    EXPECT_FALSE(work.Pending("job")) << "a dropped copy is not kept";
    EXPECT_EQ(runs, c.runs);
  }
}

TEST_F(WorkAheadTest, JobsNeededSoonGoFirstAndAKeyRunsOnce) {
  eng::WorkAhead work;
  Gate hold;
  std::mutex mu;
  std::vector<std::string> order;
  auto job = [&](std::string name) {
    return std::function<int()>([&, name] {
      if (name == "busy") hold.Wait();
      std::lock_guard lock(mu);
      order.push_back(name);
      return 0;
    });
  };
  std::atomic<bool> begun{false};
  work.QueueOf<int>("busy", [&] {
    begun = true;
    return job("busy")();
  });
  WaitFor(begun);
  work.QueueOf<int>("a", job("a"));
  work.QueueOf<int>("b", job("b"));
  work.QueueOf<int>("soon 1", job("soon 1"), true);
  work.QueueOf<int>("soon 2", job("soon 2"), true);
  work.QueueOf<int>("a", job("a again"));  // queued already: runs once
  hold.Open();
  for (;;) {
    std::lock_guard lock(mu);
    if (order.size() >= 5) break;
  }
  work.Stop();
  EXPECT_EQ(order, (std::vector<std::string>{"busy", "soon 1", "soon 2", "a", "b"}));
}

TEST_F(WorkAheadTest, DroppedOrStoppedResultsAreMadeAgainByTheTaker) {
  struct Case {
    const char* what;
    void (*forget)(eng::WorkAhead&);
  };
  const Case cases[] = {
      {"dropped", [](eng::WorkAhead& w) { w.Drop("job"); }},
      {"stopped", [](eng::WorkAhead& w) { w.Stop(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    eng::WorkAhead work;
    std::atomic<int> runs{0};
    std::function<std::thread::id()> job = [&] {
      runs++;
      return std::this_thread::get_id();
    };
    work.QueueOf<std::thread::id>("job", job);
    while (runs == 0) std::this_thread::yield();
    c.forget(work);
    EXPECT_FALSE(work.Pending("job"));
    EXPECT_EQ(work.TakeOf<std::thread::id>("job", job), std::this_thread::get_id());
    EXPECT_EQ(runs, 2);
  }
}

}  // namespace
