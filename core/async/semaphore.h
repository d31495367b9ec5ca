// Semaphore: a count of permits handed out first come, first served: a waiter
// that arrives later never overtakes one that waits already, even when a permit
// is free. A cancelled waiter leaves the queue and passes on any permit it was
// about to take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "core/async/wait_list.h"

namespace quarnel::core::async {

class Semaphore {
 public:
  explicit Semaphore(std::size_t permits);
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;

  // Returns a permit to release() when done.
  Awaitable<void> acquire();
  // Takes a permit only when one is free and nobody waits.
  bool try_acquire();
  void release();

  std::size_t available() const;

  // RAII form: releases on destruction.
  class Permit {
   public:
    Permit() = default;
    explicit Permit(Semaphore& semaphore) : semaphore_(&semaphore) {}
    Permit(Permit&& other) noexcept : semaphore_(other.semaphore_) { other.semaphore_ = nullptr; }
    Permit& operator=(Permit&& other) noexcept;
    Permit(const Permit&) = delete;
    Permit& operator=(const Permit&) = delete;
    ~Permit() { reset(); }
    void reset();
    explicit operator bool() const { return semaphore_ != nullptr; }

   private:
    Semaphore* semaphore_ = nullptr;
  };

  Awaitable<Permit> acquire_permit();

 private:
  WaitList waiters_;
  std::size_t permits_;
  std::uint64_t next_ticket_ = 0;
  std::deque<std::uint64_t> queue_;  // tickets of waiting acquirers, oldest first
};

// A mutex without data for coroutines, FIFO like the semaphore it wraps. Never
// hold it across anything long; it exists for short critical sections that
// contain an await (a claim from a store on the blocking pool, say).
class AsyncMutex {
 public:
  AsyncMutex() : semaphore_(1) {}
  using Guard = Semaphore::Permit;
  Awaitable<Guard> lock() { return semaphore_.acquire_permit(); }
  bool try_lock() { return semaphore_.try_acquire(); }
  void unlock() { semaphore_.release(); }

 private:
  Semaphore semaphore_;
};

}  // namespace quarnel::core::async
