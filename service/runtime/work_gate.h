// WorkGate: the service's own tasks (the finishing task of each run) do their
// work in steps taken through the gate; when the last handle on the service
// goes, the gate closes and waits for the steps under way, so no step of
// the service's outlives it. A task that finds the gate closed ends.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

namespace quarnel::service {

class WorkGate {
 public:
  // Held for one step; empty when the gate was closed.
  class Step {
   public:
    Step() = default;
    Step(Step&& other) noexcept : gate_(std::move(other.gate_)) {}
    Step& operator=(Step&& other) noexcept {
      if (this != &other) {
        end();
        gate_ = std::move(other.gate_);
      }
      return *this;
    }
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;
    ~Step() { end(); }
    explicit operator bool() const { return gate_ != nullptr; }

   private:
    friend class WorkGate;
    explicit Step(std::shared_ptr<WorkGate> gate) : gate_(std::move(gate)) {}
    void end() {
      if (!gate_) return;
      {
        std::lock_guard lock(gate_->mutex_);
        --gate_->steps_;
      }
      gate_->idle_.notify_all();
      gate_.reset();
    }
    std::shared_ptr<WorkGate> gate_;
  };

  // The step keeps the gate itself alive, not what the gate guards.
  static Step begin(const std::shared_ptr<WorkGate>& gate) {
    std::lock_guard lock(gate->mutex_);
    if (gate->closed_) return Step();
    ++gate->steps_;
    return Step(gate);
  }

  // No step begins after this; returns once the steps under way have ended,
  // false when `limit` passed first.
  bool close_and_wait(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    closed_ = true;
    return idle_.wait_for(lock, limit, [this] { return steps_ == 0; });
  }

  // No step begins after this; the steps under way are not waited for.
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  std::size_t steps_ = 0;
  bool closed_ = false;
};

}  // namespace quarnel::service
