/*
 * Wakes waiters by moving a counter: notify_all raises epoch_ under the wait list's mutex, and a
 * wait ends once epoch_ differs from its ticket.
 */
#include "core/async/notifier.h"

namespace quarnel::core::async {

Notifier::Ticket Notifier::ticket() const {
  std::lock_guard lock(waiters_.mutex());
  return epoch_;
}

void Notifier::notify_all() {
  std::lock_guard lock(waiters_.mutex());
  ++epoch_;
  waiters_.wake_all_locked();
}

Awaitable<void> Notifier::wait(Ticket ticket) {
  co_await waiters_.wait([this, ticket] { return epoch_ != ticket; });
}

Awaitable<void> Notifier::wait() { co_await wait(ticket()); }

Awaitable<bool> Notifier::wait_for(Ticket ticket, Clock::duration timeout) {
  WaitStatus s = co_await waiters_.wait([this, ticket] { return epoch_ != ticket; },
                                        Clock::now() + timeout);
  if (s != WaitStatus::timed_out) co_return true;
  // A notification can land between the timeout and this lock, so epoch_ decides the result.
  std::lock_guard lock(waiters_.mutex());
  co_return epoch_ != ticket;
}

}  // namespace quarnel::core::async
