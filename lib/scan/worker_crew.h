// Threads kept for the scans of many conversions in turn.
#pragma once

#include <condition_variable>
#include <cstdint>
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
  // Returns once every thread that the last start() set going has returned
  // from its work.
  void wait();

 private:
  void park() noexcept;

  std::mutex lock_;
  std::condition_variable started_;
  std::condition_variable finished_;
  const std::function<void()>* work_ = nullptr;
  std::uint64_t round_ = 0;  // counts start() calls
  unsigned wanted_ = 0;      // threads still to take this round's work
  unsigned running_ = 0;     // threads in this round's work
  bool ending_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace plenvik
