/*
 * Hands out permits in ticket order: acquire takes one at once or queues a ticket, and release
 * raises the count and wakes a waiter that is ready. The wait list's mutex guards both permits_
 * and queue_. A woken waiter takes its permit itself after locking again, so acquire loops until
 * its check holds under the lock.
 */
#include "core/async/semaphore.h"

#include <algorithm>
#include <exception>

namespace quarnel::core::async {

Semaphore::Semaphore(std::size_t permits) : permits_(permits) {}

bool Semaphore::try_acquire() {
  std::lock_guard lock(waiters_.mutex());
  if (permits_ == 0 || !queue_.empty()) return false;
  --permits_;
  return true;
}

void Semaphore::release() {
  std::lock_guard lock(waiters_.mutex());
  ++permits_;
  waiters_.wake_ready_locked();
}

std::size_t Semaphore::available() const {
  std::lock_guard lock(waiters_.mutex());
  return permits_;
}

Awaitable<void> Semaphore::acquire() {
  std::uint64_t ticket;
  {
    std::lock_guard lock(waiters_.mutex());
    if (permits_ > 0 && queue_.empty()) {
      --permits_;
      co_return;
    }
    ticket = next_ticket_++;
    queue_.push_back(ticket);
  }
  auto my_turn = [this, ticket] { return permits_ > 0 && queue_.front() == ticket; };
  for (;;) {
    std::exception_ptr failure;
    try {
      co_await waiters_.wait(my_turn);
    } catch (...) {
      failure = std::current_exception();
    }
    std::lock_guard lock(waiters_.mutex());
    if (failure) {
      // A ticket left at the front would match no waiter and block everyone behind it.
      queue_.erase(std::find(queue_.begin(), queue_.end(), ticket));
      // The next in line may be able to go now.
      waiters_.wake_ready_locked();
      std::rethrow_exception(failure);
    }
    if (my_turn()) {
      queue_.pop_front();
      --permits_;
      // Two releases may come before the front waiter runs: with permits_ at 2 it takes one, and
      // must wake the next for the other.
      if (permits_ > 0 && !queue_.empty()) waiters_.wake_ready_locked();
      co_return;
    }
  }
}

Awaitable<Semaphore::Permit> Semaphore::acquire_permit() {
  co_await acquire();
  co_return Permit(*this);
}

Semaphore::Permit& Semaphore::Permit::operator=(Permit&& other) noexcept {
  if (this != &other) {
    reset();
    semaphore_ = other.semaphore_;
    other.semaphore_ = nullptr;
  }
  return *this;
}

void Semaphore::Permit::reset() {
  if (semaphore_) semaphore_->release();
  semaphore_ = nullptr;
}

}  // namespace quarnel::core::async
