/*
 * Suspends a coroutine until a readiness test, a wake, a deadline or a cancellation lets it go on,
 * and posts the resumption to the coroutine's own executor. `wait` arms the timer and links a
 * Waiter under the state's mutex; `finish_locked` later marks it done, unlinks it and hands out
 * its `fire` for the caller to run. The timer handler and Canceller go through `finish`, which
 * takes the mutex, while the wake functions need it held already. Suspended coroutines share the
 * State, so it can outlive the WaitList.
 */
#include "core/async/wait_list.h"

#include <list>

#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/cancellation_type.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

namespace quarnel::core::async {

namespace asio = boost::asio;

namespace {

// Completion outcomes of one registration; `aborted` becomes an exception.
enum class Outcome { ready, woken, timed_out, aborted };

// Its fields change only under the State's mutex. A linked waiter is never done, and `position` is
// valid only while `linked` is true.
struct Waiter {
  bool done = false;
  Outcome outcome = Outcome::woken;
  bool linked = false;
  std::list<std::shared_ptr<Waiter>>::iterator position;
  // The waiter's readiness test, in its suspended coroutine's frame, which
  // `fire` keeps alive while the waiter is linked.
  const std::function<bool()>* ready = nullptr;
  // Posts the coroutine's resumption to its own executor.
  std::function<void(Outcome)> fire;
};

}  // namespace

struct WaitList::State {
  mutable std::mutex mutex;
  std::list<std::shared_ptr<Waiter>> waiters;

  // Ends one registration once; whoever comes first (wake, deadline,
  // cancellation) decides the outcome.
  void finish(const std::shared_ptr<Waiter>& waiter, Outcome outcome) {
    // Stays empty when the deadline passes before `wait` has linked the waiter; the outcome
    // recorded in the waiter is then posted by `wait` itself.
    std::function<void(Outcome)> fire;
    {
      std::lock_guard lock(mutex);
      if (waiter->done) return;
      finish_locked(*waiter, outcome, fire);
    }
    if (fire) fire(outcome);
  }

  void finish_locked(Waiter& waiter, Outcome outcome, std::function<void(Outcome)>& fire) {
    waiter.done = true;
    waiter.outcome = outcome;
    if (waiter.linked) {
      waiters.erase(waiter.position);
      waiter.linked = false;
    }
    // `fire` owns the handler of a coroutine whose frame holds this waiter, so keeping it would
    // leave an ownership cycle. A moved-from std::function has an unspecified value, hence the
    // explicit reset.
    fire = std::move(waiter.fire);
    waiter.fire = nullptr;
  }
};

namespace {

struct Canceller {
  // Weak, so that a handler left in the cancellation slot after the wait keeps neither the list
  // state nor the waiter alive.
  std::weak_ptr<WaitList::State> state;
  std::weak_ptr<Waiter> waiter;
  void operator()(asio::cancellation_type type) {
    if (type == asio::cancellation_type::none) return;
    auto s = state.lock();
    auto w = waiter.lock();
    if (s && w) s->finish(w, Outcome::aborted);
  }
};

}  // namespace

WaitList::WaitList() : state_(std::make_shared<State>()) {}

WaitList::~WaitList() {
  std::list<std::function<void(Outcome)>> fires;
  {
    std::lock_guard lock(state_->mutex);
    while (!state_->waiters.empty()) {
      // An own reference, since finish_locked erases the list's one while still working on the
      // waiter.
      std::shared_ptr<Waiter> w = state_->waiters.front();
      std::function<void(Outcome)> fire;
      state_->finish_locked(*w, Outcome::aborted, fire);
      if (fire) fires.push_back(std::move(fire));
    }
  }
  for (auto& fire : fires) fire(Outcome::aborted);
}

std::mutex& WaitList::mutex() const { return state_->mutex; }

void WaitList::wake_ready_locked() {
  for (auto it = state_->waiters.begin(); it != state_->waiters.end();) {
    std::shared_ptr<Waiter> w = *it++;  // finishing it unlinks it
    // Resumed coroutines cannot take the mutex before the caller releases it, so waiters that
    // share a test which holds now are all woken.
    if (!w->ready || !(*w->ready)()) continue;
    std::function<void(Outcome)> fire;
    state_->finish_locked(*w, Outcome::woken, fire);
    if (fire) fire(Outcome::woken);
  }
}

void WaitList::wake_all_locked() {
  while (!state_->waiters.empty()) {
    std::shared_ptr<Waiter> w = state_->waiters.front();
    std::function<void(Outcome)> fire;
    state_->finish_locked(*w, Outcome::woken, fire);
    // Posting only queues the resumption, so it is safe under the lock.
    if (fire) fire(Outcome::woken);
  }
}

Awaitable<WaitStatus> WaitList::wait(std::function<bool()> ready,
                                     std::optional<Clock::time_point> deadline) {
  // From here on the coroutine uses this copy and not the WaitList, which may be destroyed while
  // it is suspended.
  auto state = state_;
  auto waiter = std::make_shared<Waiter>();
  std::optional<asio::steady_timer> timer;
  if (deadline) {
    timer.emplace(co_await asio::this_coro::executor, *deadline);
    timer->async_wait([state, waiter](const boost::system::error_code& ec) {
      if (!ec) state->finish(waiter, Outcome::timed_out);
    });
  }

  auto initiate = [&](auto handler) {
    auto slot = asio::get_associated_cancellation_slot(handler);
    if (slot.is_connected()) {
      slot.template emplace<Canceller>(Canceller{state, waiter});
    }
    // Tracked work keeps the execution context from running out of work while the coroutine waits
    // only in this list.
    auto executor = asio::prefer(asio::get_associated_executor(handler),
                                 asio::execution::outstanding_work.tracked);
    // std::function needs a copyable target and the handler can only be moved, so it is shared.
    auto shared_handler = std::make_shared<decltype(handler)>(std::move(handler));
    auto fire = [executor, shared_handler](Outcome outcome) {
      asio::post(executor, [shared_handler, outcome] { std::move(*shared_handler)(outcome); });
    };
    std::unique_lock lock(state->mutex);
    if (!waiter->done && ready()) {
      waiter->done = true;
      waiter->outcome = Outcome::ready;
    }
    // Covers both a test that just held and a deadline that passed before this lock was taken.
    // Linking a done waiter would leave it in the list with nothing to end it.
    if (waiter->done) {
      Outcome outcome = waiter->outcome;
      lock.unlock();
      fire(outcome);
      return;
    }
    waiter->fire = std::move(fire);
    waiter->ready = &ready;
    waiter->position = state->waiters.insert(state->waiters.end(), waiter);
    waiter->linked = true;
  };

  Outcome outcome =
      co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(Outcome)>(
          initiate, asio::use_awaitable);
  if (timer) timer->cancel();
  // A cancellation that came while the resumption was queued: the caller must
  // not go on to take anything it would then lose.
  if (outcome != Outcome::aborted &&
      (co_await asio::this_coro::cancellation_state).cancelled() != asio::cancellation_type::none) {
    outcome = Outcome::aborted;
  }
  switch (outcome) {
    case Outcome::ready: co_return WaitStatus::ready;
    case Outcome::woken: co_return WaitStatus::woken;
    case Outcome::timed_out: co_return WaitStatus::timed_out;
    case Outcome::aborted: break;
  }
  throw boost::system::system_error(asio::error::operation_aborted);
}

}  // namespace quarnel::core::async
