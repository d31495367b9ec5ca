// Broadcast<T>: every receiver sees every value sent after it subscribed, as
// long as it keeps up. The channel keeps the last `capacity` values; a receiver
// that falls further behind is told how many it missed and continues with the
// oldest value still kept. Sending never waits and works from any thread; a send
// without receivers is normal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/async/wait_list.h"

namespace quarnel::core::async {

template <class T>
class Broadcast {
  struct Shared {
    explicit Shared(std::size_t capacity) : ring(capacity) {}
    WaitList waiters;
    std::vector<std::optional<T>> ring;
    std::uint64_t next = 0;  // sequence number of the next value sent
    bool closed = false;
    std::size_t receivers = 0;
  };

 public:
  explicit Broadcast(std::size_t capacity)
      : shared_(std::make_shared<Shared>(capacity == 0 ? 1 : capacity)) {}
  Broadcast(const Broadcast&) = delete;
  Broadcast& operator=(const Broadcast&) = delete;
  ~Broadcast() { close(); }

  // Returns the number of receivers at the time of sending.
  std::size_t send(T value) {
    Shared& s = *shared_;
    std::lock_guard lock(s.waiters.mutex());
    if (s.closed) return 0;
    s.ring[s.next % s.ring.size()] = std::move(value);
    ++s.next;
    s.waiters.wake_all_locked();
    return s.receivers;
  }

  // Receivers drain what is kept, then see `closed`.
  void close() {
    std::lock_guard lock(shared_->waiters.mutex());
    shared_->closed = true;
    shared_->waiters.wake_all_locked();
  }

  enum class Status { value, lagged, closed, empty };
  struct Received {
    Status status;
    std::optional<T> value;   // with `value`
    std::uint64_t missed = 0;  // with `lagged`: values dropped before the next one
  };

  class Receiver {
   public:
    explicit Receiver(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {
      std::lock_guard lock(shared_->waiters.mutex());
      position_ = shared_->next;
      ++shared_->receivers;
    }
    Receiver(Receiver&& other) noexcept
        : shared_(std::move(other.shared_)), position_(other.position_) {}
    Receiver& operator=(Receiver&&) = delete;
    Receiver(const Receiver&) = delete;
    ~Receiver() {
      if (!shared_) return;
      std::lock_guard lock(shared_->waiters.mutex());
      --shared_->receivers;
    }

    // Never waits: a value, `lagged`, `closed`, or `empty` when nothing is new.
    Received try_receive() {
      std::lock_guard lock(shared_->waiters.mutex());
      return take_locked();
    }

    // Waits for the next value; `lagged` and `closed` as with try_receive.
    Awaitable<Received> receive() {
      Shared* s = shared_.get();
      for (;;) {
        Received r = try_receive();
        if (r.status != Status::empty) co_return r;
        std::uint64_t position = position_;
        co_await s->waiters.wait([s, position] { return s->closed || s->next != position; });
      }
    }

   private:
    Received take_locked() {
      Shared& s = *shared_;
      std::uint64_t oldest = s.next > s.ring.size() ? s.next - s.ring.size() : 0;
      if (position_ < oldest) {
        Received r{Status::lagged, std::nullopt, oldest - position_};
        position_ = oldest;
        return r;
      }
      if (position_ < s.next) {
        Received r{Status::value, s.ring[position_ % s.ring.size()], 0};
        ++position_;
        return r;
      }
      return Received{s.closed ? Status::closed : Status::empty, std::nullopt, 0};
    }

    std::shared_ptr<Shared> shared_;
    std::uint64_t position_ = 0;
  };

  // A receiver that sees only values sent from now on.
  Receiver subscribe() { return Receiver(shared_); }

  std::size_t receiver_count() const {
    std::lock_guard lock(shared_->waiters.mutex());
    return shared_->receivers;
  }

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace quarnel::core::async
