#include "scan/worker_crew.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "testing/test_support.h"

namespace plenvik {
namespace {

// A round's work that records how often it ran, on which threads, and how
// often it returned; it yields first where `yieldFirst`.
struct RecordingWork {
  explicit RecordingWork(bool yieldFirst)
      : work([this, yieldFirst] {
          ++calls;
          {
            const std::lock_guard held(idsLock);
            ids.insert(std::this_thread::get_id());
          }
          if (yieldFirst) std::this_thread::yield();
          ++returned;
        }) {}
  std::atomic<unsigned> calls{0};
  std::atomic<unsigned> returned{0};
  std::mutex idsLock;
  std::set<std::thread::id> ids;
  const std::function<void()> work;
};

// Each round runs the work on as many threads as asked, at most the crew's,
// each thread once, and wait() returns only after all of them have returned.
TEST(WorkerCrewTest, EachRoundRunsOnTheThreadsAskedAndWaitsForThemAll) {
  WorkerCrew crew(3);
  ASSERT_EQ(crew.size(), 3u);
  for (unsigned round = 0; round < 200; ++round) {
    const unsigned asked = round % 5;
    RecordingWork recording(round % 2 == 0);
    const unsigned started = crew.start(asked, recording.work);
    EXPECT_EQ(started, std::min(asked, 3u)) << round;
    if (started > 0) crew.wait();
    EXPECT_EQ(recording.returned.load(), started) << round;
    EXPECT_EQ(recording.calls.load(), started) << round;
    EXPECT_EQ(recording.ids.size(), started) << round;
    EXPECT_EQ(recording.ids.count(std::this_thread::get_id()), 0u) << round;
  }
}

// Threads added to a round one at a time each run its work once, never one
// that already took it, however far those before have got (some still
// running, some back waiting); no more than the crew has, and the round ends
// only after all of them.
TEST(WorkerCrewTest, ThreadsAddedToARoundEachRunItOnce) {
  WorkerCrew crew(4);
  ASSERT_EQ(crew.size(), 4u);
  for (unsigned round = 0; round < 300; ++round) {
    const unsigned wanted = 1 + round % 6;
    RecordingWork recording(round % 3 == 0);
    unsigned started = crew.start(1, recording.work);
    ASSERT_EQ(started, 1u) << round;
    for (unsigned more = 1; more < wanted; ++more) {
      // Some rounds let the threads before finish first.
      if (round % 2 == 0) {
        while (recording.returned.load() < started) std::this_thread::yield();
      }
      if (crew.startAnother()) ++started;
    }
    EXPECT_EQ(started, std::min(wanted, 4u)) << round;
    crew.wait();
    EXPECT_EQ(recording.returned.load(), started) << round;
    EXPECT_EQ(recording.calls.load(), started) << round;
    EXPECT_EQ(recording.ids.size(), started) << round;
  }
  // Outside a round there is no work to add a thread to.
  EXPECT_FALSE(crew.startAnother());
}

TEST(WorkerCrewTest, ACrewOfNoThreadsStartsNothing) {
  WorkerCrew crew(0);
  EXPECT_EQ(crew.size(), 0u);
  bool ran = false;
  const std::function<void()> work = [&] { ran = true; };
  EXPECT_EQ(crew.start(4, work), 0u);
  EXPECT_FALSE(crew.startAnother());
  EXPECT_FALSE(ran);
}

struct BriefWaitCase {
  std::string label;
  std::chrono::microseconds delay;
};

void PrintTo(const BriefWaitCase& c, std::ostream* os) { *os << c.label; }

class WorkerCrewBriefWaitTest : public ::testing::TestWithParam<BriefWaitCase> {};

// Whether the condition holds at once, comes while the waiter is still
// awake, or long after it went to sleep, the wait returns holding the lock
// and only once the condition holds.
TEST_P(WorkerCrewBriefWaitTest, ReturnsOnceReadyWithTheLockHeld) {
  for (int round = 0; round < 20; ++round) {
    std::mutex lock;
    std::condition_variable wake;
    bool ready = false;
    std::thread setter([&] {
      std::this_thread::sleep_for(GetParam().delay);
      {
        const std::lock_guard held(lock);
        ready = true;
      }
      wake.notify_one();
    });
    {
      std::unique_lock held(lock);
      waitBrieflyAwake(held, wake, [&] { return ready; });
      EXPECT_TRUE(held.owns_lock()) << round;
      EXPECT_TRUE(ready) << round;
    }
    setter.join();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Delay, WorkerCrewBriefWaitTest,
    ::testing::Values(BriefWaitCase{"AtOnce", std::chrono::microseconds(0)},
                      BriefWaitCase{"WhileAwake", std::chrono::microseconds(5)},
                      BriefWaitCase{"LongAfter",
                                    std::chrono::microseconds(20 * kBriefWaitMicroseconds)}),
    testing::CaseLabel());

}  // namespace
}  // namespace plenvik
