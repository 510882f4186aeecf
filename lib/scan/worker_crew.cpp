#include "scan/worker_crew.h"

#include <algorithm>
#include <system_error>

namespace plenvik {

WorkerCrew::WorkerCrew(unsigned threads) {
  threads_.reserve(threads);
  for (unsigned thread = 0; thread < threads; ++thread) {
    try {
      threads_.emplace_back([this] { park(); });
    } catch (const std::system_error&) {
      break;
    }
  }
}

WorkerCrew::~WorkerCrew() {
  {
    const std::lock_guard held(lock_);
    ending_ = true;
  }
  started_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

unsigned WorkerCrew::start(unsigned count, const std::function<void()>& work) {
  const unsigned taking = std::min(count, size());
  if (taking == 0) return 0;
  {
    const std::lock_guard held(lock_);
    work_ = &work;
    ++round_;
    wanted_ = taking;
    running_ = taking;
  }
  // Only as many threads as take the work are woken: a thread woken for
  // nothing costs two switches of the processor.
  for (unsigned woken = 0; woken < taking; ++woken) started_.notify_one();
  return taking;
}

void WorkerCrew::wait() {
  std::unique_lock held(lock_);
  finished_.wait(held, [&] { return running_ == 0; });
  work_ = nullptr;
}

void WorkerCrew::park() noexcept {
  std::uint64_t seen = 0;
  for (;;) {
    const std::function<void()>* work = nullptr;
    {
      std::unique_lock held(lock_);
      // A thread takes each round's work at most once, and only while the
      // round still wants threads.
      started_.wait(held, [&] { return ending_ || (round_ != seen && wanted_ > 0); });
      if (ending_) return;
      seen = round_;
      --wanted_;
      work = work_;
    }
    (*work)();
    bool last = false;
    {
      const std::lock_guard held(lock_);
      last = --running_ == 0;
    }
    if (last) finished_.notify_one();
  }
}

}  // namespace plenvik
