/*
 * Lends a fixed set of parked threads to one round of work after another. A round gives out seats
 * under lock_, then wakes their threads; the one that brings running_ back to zero signals the
 * waiter.
 */
#include "scan/worker_crew.h"

#include <algorithm>
#include <system_error>

namespace plenvik {

WorkerCrew::WorkerCrew(unsigned threads) : seats_(threads) {
  threads_.reserve(threads);
  for (unsigned thread = 0; thread < threads; ++thread) {
    // A refused thread ends the loop; seats_ keeps its full length, but size() counts threads_, so
    // seats past it are never given.
    try {
      threads_.emplace_back([this, &seat = seats_[thread]] { park(seat); });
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
  for (std::size_t thread = 0; thread < threads_.size(); ++thread) seats_[thread].wake.notify_one();
  for (std::thread& thread : threads_) thread.join();
}

void WorkerCrew::give(Seat& seat) {
  seat.go = true;
  ++given_;
  ++running_;
}

unsigned WorkerCrew::start(unsigned count, const std::function<void()>& work) {
  const unsigned taking = std::min(count, size());
  if (taking == 0) return 0;
  {
    const std::lock_guard held(lock_);
    work_ = &work;
    given_ = 0;
    running_ = 0;
    for (unsigned thread = 0; thread < taking; ++thread) give(seats_[thread]);
  }
  for (unsigned thread = 0; thread < taking; ++thread) seats_[thread].wake.notify_one();
  return taking;
}

bool WorkerCrew::startAnother() {
  Seat* seat = nullptr;
  {
    const std::lock_guard held(lock_);
    if (work_ == nullptr || given_ >= size()) return false;
    // Seats go out from index 0 up: after start(1), given_ is 1, so seats_[1] is next.
    seat = &seats_[given_];
    give(*seat);
  }
  seat->wake.notify_one();
  return true;
}

void WorkerCrew::wait() {
  std::unique_lock held(lock_);
  waitBrieflyAwake(held, finished_, [&] { return running_ == 0; });
  work_ = nullptr;
}

void WorkerCrew::park(Seat& seat) noexcept {
  for (;;) {
    const std::function<void()>* work = nullptr;
    {
      std::unique_lock held(lock_);
      seat.wake.wait(held, [&] { return ending_ || seat.go; });
      if (ending_) return;
      seat.go = false;
      work = work_;
    }
    (*work)();
    bool last = false;
    {
      const std::lock_guard held(lock_);
      // Can reach zero twice in a round, when startAnother() comes after the first thread
      // returned; wait() therefore checks the count itself.
      last = --running_ == 0;
    }
    if (last) finished_.notify_one();
  }
}

}  // namespace plenvik
