// Notifier: wakes every task waiting at the moment of notify_all; nothing is
// stored for later waiters. To wait without missing a notification that comes
// between checking a condition and starting to wait, take a ticket before the
// check and wait on it: a notification after the ticket ends that wait at once.
#pragma once

#include <chrono>
#include <cstdint>

#include "core/async/wait_list.h"

namespace quarnel::core::async {

class Notifier {
 public:
  using Ticket = std::uint64_t;

  Notifier() = default;
  Notifier(const Notifier&) = delete;
  Notifier& operator=(const Notifier&) = delete;

  Ticket ticket() const;
  void notify_all();

  // Waits for a notification after `ticket`.
  Awaitable<void> wait(Ticket ticket);
  // Waits for the next notification.
  Awaitable<void> wait();
  // False when `timeout` passed without a notification after `ticket`.
  Awaitable<bool> wait_for(Ticket ticket, Clock::duration timeout);

 private:
  WaitList waiters_;
  std::uint64_t epoch_ = 0;
};

}  // namespace quarnel::core::async
