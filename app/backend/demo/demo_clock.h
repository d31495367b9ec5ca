// The clock of the demo backend: the steady time its simulated runs measure,
// the wall time its canned records are stamped with, and the sleep between
// their steps. The program uses the platform's clocks; screenshots use a
// fixed wall time so that every picture shows the same dates; tests use a
// clock whose time moves only when the test moves it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

namespace quarnel::app::demo {

class DemoClock {
 public:
  virtual ~DemoClock() = default;
  virtual std::chrono::steady_clock::time_point steady_now() = 0;
  virtual std::chrono::system_clock::time_point wall_now() = 0;
  virtual void sleep_for(std::chrono::nanoseconds duration) = 0;
};

// The wall time a fixed clock shows: 2026-11-07 16:50:00 UTC, the day the
// canned crawls were "made".
std::chrono::system_clock::time_point demo_fixed_wall_time();

// The platform's steady and system clocks and its sleep.
std::shared_ptr<DemoClock> system_demo_clock();
// Steady time and sleep as the platform's; the wall time starts at
// demo_fixed_wall_time() and moves with the steady time.
std::shared_ptr<DemoClock> fixed_demo_clock();

// A test clock: a sleep adds its duration to the time and returns at once,
// so a simulated run takes no real time and every tick measures exactly
// its sleep. Several threads sleeping at once all move the same time.
class InstantDemoClock : public DemoClock {
 public:
  std::chrono::steady_clock::time_point steady_now() override;
  std::chrono::system_clock::time_point wall_now() override;
  void sleep_for(std::chrono::nanoseconds duration) override;

 private:
  std::mutex mutex_;
  std::chrono::nanoseconds elapsed_{0};
};

// A test clock that the test drives: a sleeping thread waits until the test
// has advanced the time past its wake-up, so each step of a simulated run
// happens exactly when the test says.
class SteppedDemoClock : public DemoClock {
 public:
  std::chrono::steady_clock::time_point steady_now() override;
  std::chrono::system_clock::time_point wall_now() override;
  void sleep_for(std::chrono::nanoseconds duration) override;

  // Blocks until `count` threads sleep on this clock.
  void wait_for_sleepers(std::size_t count);
  void advance(std::chrono::nanoseconds duration);
  // Waits for one sleeper, advances to its wake-up and waits until it has
  // done its step and sleeps again (or `then_sleepers` threads sleep).
  void step(std::chrono::nanoseconds duration, std::size_t then_sleepers = 1);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::chrono::nanoseconds elapsed_{0};
  std::size_t sleepers_ = 0;
  std::size_t wakeups_ = 0;  // sleeps that have ended, for step()
};

}  // namespace quarnel::app::demo
