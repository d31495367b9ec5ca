// Channel<T>: a bounded queue from any number of senders to one receiver. A
// sender waits while the queue is full, which throttles producers to the speed
// of the consumer; closing wakes both sides, and the receiver still drains what
// was queued before the close.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <utility>

#include "core/async/wait_list.h"

namespace quarnel::core::async {

template <class T>
class Channel {
 public:
  explicit Channel(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  std::size_t capacity() const { return capacity_; }

  // Waits for room. False when the channel is closed (the value is dropped).
  Awaitable<bool> send(T value) {
    for (;;) {
      {
        std::lock_guard lock(waiters_.mutex());
        if (closed_) co_return false;
        if (queue_.size() < capacity_) {
          queue_.push_back(std::move(value));
          waiters_.wake_all_locked();
          co_return true;
        }
      }
      co_await waiters_.wait([this] { return closed_ || queue_.size() < capacity_; });
    }
  }

  enum class TrySend { sent, full, closed };

  // Never waits; usable from any thread, coroutine or not.
  TrySend try_send(T value) {
    std::lock_guard lock(waiters_.mutex());
    if (closed_) return TrySend::closed;
    if (queue_.size() >= capacity_) return TrySend::full;
    queue_.push_back(std::move(value));
    waiters_.wake_all_locked();
    return TrySend::sent;
  }

  // The next value; none once the channel is closed and drained.
  Awaitable<std::optional<T>> receive() {
    for (;;) {
      if (std::optional<T> value = take(); value || is_closed_and_empty()) co_return value;
      co_await waiters_.wait([this] { return closed_ || !queue_.empty(); });
    }
  }

  enum class Status { value, timed_out, closed };
  struct Received {
    Status status;
    std::optional<T> value;
  };

  // Like receive, but gives up at `deadline`. A value that arrives as the
  // deadline passes is returned, never lost.
  Awaitable<Received> receive_until(Clock::time_point deadline) {
    for (;;) {
      if (std::optional<T> value = take()) co_return Received{Status::value, std::move(value)};
      if (is_closed_and_empty()) co_return Received{Status::closed, std::nullopt};
      WaitStatus s =
          co_await waiters_.wait([this] { return closed_ || !queue_.empty(); }, deadline);
      if (s == WaitStatus::timed_out) {
        if (std::optional<T> value = take()) co_return Received{Status::value, std::move(value)};
        co_return Received{is_closed_and_empty() ? Status::closed : Status::timed_out,
                           std::nullopt};
      }
    }
  }

  // Never waits.
  std::optional<T> try_receive() { return take(); }

  // Senders fail from now on; queued values stay readable.
  void close() {
    std::lock_guard lock(waiters_.mutex());
    closed_ = true;
    waiters_.wake_all_locked();
  }

  bool is_closed() const {
    std::lock_guard lock(waiters_.mutex());
    return closed_;
  }

  std::size_t size() const {
    std::lock_guard lock(waiters_.mutex());
    return queue_.size();
  }

 private:
  std::optional<T> take() {
    std::lock_guard lock(waiters_.mutex());
    if (queue_.empty()) return std::nullopt;
    std::optional<T> value(std::move(queue_.front()));
    queue_.pop_front();
    waiters_.wake_all_locked();
    return value;
  }

  bool is_closed_and_empty() const {
    std::lock_guard lock(waiters_.mutex());
    return closed_ && queue_.empty();
  }

  const std::size_t capacity_;
  WaitList waiters_;
  std::deque<T> queue_;
  bool closed_ = false;
};

}  // namespace quarnel::core::async
