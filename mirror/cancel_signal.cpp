#include "mirror/cancel_signal.h"

namespace quarnel::mirror {

void CancelSignal::cancel() {
  flag_.store(true, std::memory_order_release);
  raised_.notify_all();
}

core::async::Awaitable<void> CancelSignal::wait_cancelled() {
  for (;;) {
    // The ticket is taken before the flag is read.
    const auto ticket = raised_.ticket();
    if (is_cancelled()) co_return;
    co_await raised_.wait(ticket);
  }
}

}  // namespace quarnel::mirror
