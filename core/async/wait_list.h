// WaitList: the one suspension point under every primitive in this folder. A
// primitive keeps its state under the list's mutex; a coroutine that finds the
// state not ready registers itself (the readiness test runs under the same lock,
// so no wake-up between test and registration is lost) and is resumed on its own
// executor when woken, when its deadline passes, or when its operation is
// cancelled. No lock is held while a coroutine is suspended.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include <boost/asio/awaitable.hpp>

namespace quarnel::core::async {

template <class T>
using Awaitable = boost::asio::awaitable<T>;

using Clock = std::chrono::steady_clock;

enum class WaitStatus {
  ready,      // the readiness test held (checked under the lock)
  woken,      // a wake ran (wake_all_locked, wake_ready_locked); the caller tests its state again
  timed_out,  // the deadline passed first
};

class WaitList {
 public:
  WaitList();
  // Pending waiters are resumed with operation_aborted: the state they would
  // test again is gone.
  ~WaitList();
  WaitList(const WaitList&) = delete;
  WaitList& operator=(const WaitList&) = delete;

  // Guards the waiter list and the owning primitive's state.
  std::mutex& mutex() const;

  // Suspends until `ready` holds (tested under mutex() before suspending), a
  // wake_all_locked, or `deadline`. Cancellation (an Asio cancellation slot,
  // e.g. from awaitable operators) throws boost::system::system_error with
  // operation_aborted; a cancellation that arrives after a wake-up is ignored.
  Awaitable<WaitStatus> wait(std::function<bool()> ready,
                             std::optional<Clock::time_point> deadline = std::nullopt);

  // Resumes every current waiter with `woken`. The caller holds mutex().
  void wake_all_locked();
  // Resumes only the current waiters whose readiness test holds now (tested
  // here, under mutex(), which the caller holds): for a state change that
  // lets one waiter on, so the others are not resumed only to wait again.
  void wake_ready_locked();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace quarnel::core::async
