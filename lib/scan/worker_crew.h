// Threads kept for the scans of many conversions in turn.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace plenvik {

// A caller that converts many short logs one after another (a fuzzer, a
// batch of files) would otherwise start and end a conversion's threads for
// each log, which costs more than scanning a few KiB; a crew starts its
// threads once and lends them to each conversion. One conversion at a time:
// start() and wait() come in pairs, from one thread.
class WorkerCrew {
 public:
  // Starts up to `threads` threads, parked until start(); fewer where the
  // system refuses one (size() tells).
  explicit WorkerCrew(unsigned threads);
  // Ends the threads; no work may be running.
  ~WorkerCrew();
  WorkerCrew(const WorkerCrew&) = delete;
  WorkerCrew& operator=(const WorkerCrew&) = delete;

  unsigned size() const { return static_cast<unsigned>(threads_.size()); }

  // Runs `work` on min(count, size()) of the threads at once, each calling
  // it once, and returns how many; `work` must not throw and must stay alive
  // until wait() returns.
  unsigned start(unsigned count, const std::function<void()>& work);
  // Runs the last start()'s work on one more thread, one that has not taken
  // it yet, and returns whether the crew had one; only between a start() and
  // its wait(). A caller that does not know how much work a round brings can
  // start one thread and add more as the work comes, rather than wake
  // threads that find nothing to do.
  bool startAnother();
  // Returns once every thread that the last start() set going has returned
  // from its work.
  void wait();

 private:
  // Each thread waits on its own: a thread is woken only for work of its
  // own, never to find that another took it (a shared wait could wake one
  // that already did this round's work in place of one that has not).
  struct Seat {
    std::condition_variable wake;
    bool go = false;
  };

  void park(Seat& seat) noexcept;
  void give(Seat& seat);  // lock_ held

  std::mutex lock_;
  std::condition_variable finished_;
  const std::function<void()>* work_ = nullptr;
  unsigned given_ = 0;    // threads given this round's work, in seat order
  unsigned running_ = 0;  // threads given it that have not returned from it
  bool ending_ = false;
  std::vector<Seat> seats_;
  std::vector<std::thread> threads_;
};

// Waits as `wake.wait(held, ready)` does, but first, for about
// kBriefWaitMicroseconds, checks ready() between yields of the processor
// rather than sleep. For the hand-overs of a crew's work, which is short: a
// thread asleep takes longer to wake (tens of microseconds) than such work
// takes, and its waker pays a system call; one that yields sees the change
// at once, and gives way to any thread that needs its core.
inline constexpr long kBriefWaitMicroseconds = 50;
template <typename Ready>
void waitBrieflyAwake(std::unique_lock<std::mutex>& held, std::condition_variable& wake,
                      Ready ready) {
  const auto until =
      std::chrono::steady_clock::now() + std::chrono::microseconds(kBriefWaitMicroseconds);
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= until) {
      wake.wait(held, ready);
      return;
    }
    held.unlock();
    std::this_thread::yield();
    held.lock();
  }
}

}  // namespace plenvik
