// Watch<T>: the latest value of something and a way to wait for the next change.
// Every set or effective update bumps a version; a Watcher remembers the version
// it has seen, so a change made between reading and waiting is never missed.
// Readers only ever see the newest value (intermediate ones may be skipped).
#pragma once

#include <cstdint>
#include <utility>

#include "core/async/wait_list.h"

namespace quarnel::core::async {

template <class T>
class Watch {
 public:
  explicit Watch(T initial) : value_(std::move(initial)) {}
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  T get() const {
    std::lock_guard lock(waiters_.mutex());
    return value_;
  }

  std::uint64_t version() const {
    std::lock_guard lock(waiters_.mutex());
    return version_;
  }

  // Replaces the value and notifies watchers, even when it is equal.
  void set(T value) {
    std::lock_guard lock(waiters_.mutex());
    value_ = std::move(value);
    ++version_;
    waiters_.wake_all_locked();
  }

  // Runs `change(T&)` under the lock; it returns whether it changed the value,
  // and only a change notifies. Returns what `change` returned. `change` must
  // not touch this Watch.
  template <class F>
  bool update(F&& change) {
    std::lock_guard lock(waiters_.mutex());
    bool changed = change(value_);
    if (changed) {
      ++version_;
      waiters_.wake_all_locked();
    }
    return changed;
  }

  // After close, waits for a change end at once (returning false).
  void close() {
    std::lock_guard lock(waiters_.mutex());
    closed_ = true;
    waiters_.wake_all_locked();
  }

  bool is_closed() const {
    std::lock_guard lock(waiters_.mutex());
    return closed_;
  }

  class Watcher {
   public:
    explicit Watcher(Watch& watch) : watch_(&watch), seen_(watch.version()) {}

    // The current value, marked as seen.
    T get() {
      std::lock_guard lock(watch_->waiters_.mutex());
      seen_ = watch_->version_;
      return watch_->value_;
    }

    bool has_changed() const { return watch_->version() != seen_; }

    // Waits until the version differs from the one last seen, and marks the
    // new one seen. False when the watch is closed (checked first).
    Awaitable<bool> changed() {
      Watch* w = watch_;
      std::uint64_t seen = seen_;
      for (;;) {
        {
          std::lock_guard lock(w->waiters_.mutex());
          if (w->closed_) co_return false;
          if (w->version_ != seen) {
            seen_ = w->version_;
            co_return true;
          }
        }
        co_await w->waiters_.wait([w, seen] { return w->closed_ || w->version_ != seen; });
      }
    }

   private:
    Watch* watch_;
    std::uint64_t seen_;
  };

  // The watcher has seen the current value; the Watch must outlive it.
  Watcher watch() { return Watcher(*this); }

 private:
  WaitList waiters_;
  T value_;
  std::uint64_t version_ = 0;
  bool closed_ = false;
};

}  // namespace quarnel::core::async
