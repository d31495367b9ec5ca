/*
 * Supplies the time and the sleeping behind the demo, either real or under a test's control. Two
 * clocks really sleep, and one of them starts its wall time at a fixed moment. The instant clock
 * turns each sleep into a jump of its own time, while the stepped clock blocks sleepers until
 * another thread moves time on. Both of these derive steady and wall time from one elapsed_ value
 * under a mutex, so the two advance together.
 */
#include "app/backend/demo/demo_clock.h"

#include <thread>

namespace quarnel::app::demo {
namespace {

// The steady origin of the test clocks; only differences matter.
const std::chrono::steady_clock::time_point kTestEpoch{};

class SystemClock : public DemoClock {
 public:
  std::chrono::steady_clock::time_point steady_now() override { return std::chrono::steady_clock::now(); }
  std::chrono::system_clock::time_point wall_now() override { return std::chrono::system_clock::now(); }
  void sleep_for(std::chrono::nanoseconds duration) override { std::this_thread::sleep_for(duration); }
};

// Wall time starts at the fixed moment when the clock is made and then runs at real speed: 90
// seconds later it reads 16:51:30.
class FixedWallClock : public DemoClock {
 public:
  std::chrono::steady_clock::time_point steady_now() override { return std::chrono::steady_clock::now(); }
  std::chrono::system_clock::time_point wall_now() override {
    return demo_fixed_wall_time() +
           std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::steady_clock::now() - start_);
  }
  void sleep_for(std::chrono::nanoseconds duration) override { std::this_thread::sleep_for(duration); }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace

// Lies after the newest canned crawl and before the schedules' next runs, so the sample dates read
// correctly against it.
std::chrono::system_clock::time_point demo_fixed_wall_time() {
  using namespace std::chrono;
  return sys_days{year{2026} / November / 7} + hours{16} + minutes{50};
}

std::shared_ptr<DemoClock> system_demo_clock() { return std::make_shared<SystemClock>(); }
std::shared_ptr<DemoClock> fixed_demo_clock() { return std::make_shared<FixedWallClock>(); }

std::chrono::steady_clock::time_point InstantDemoClock::steady_now() {
  std::lock_guard lock(mutex_);
  return kTestEpoch + elapsed_;
}

std::chrono::system_clock::time_point InstantDemoClock::wall_now() {
  std::lock_guard lock(mutex_);
  // The cast is needed because the system clock may tick more coarsely than nanoseconds; any finer
  // part is cut off.
  return demo_fixed_wall_time() + std::chrono::duration_cast<std::chrono::system_clock::duration>(elapsed_);
}

// Sleeps add up across threads: two threads sleeping one second each move the clock by two.
void InstantDemoClock::sleep_for(std::chrono::nanoseconds duration) {
  {
    std::lock_guard lock(mutex_);
    elapsed_ += duration;
  }
  // Lets the other threads of a test run between the steps.
  std::this_thread::yield();
}

std::chrono::steady_clock::time_point SteppedDemoClock::steady_now() {
  std::lock_guard lock(mutex_);
  return kTestEpoch + elapsed_;
}

std::chrono::system_clock::time_point SteppedDemoClock::wall_now() {
  std::lock_guard lock(mutex_);
  return demo_fixed_wall_time() + std::chrono::duration_cast<std::chrono::system_clock::duration>(elapsed_);
}

// Blocks until elapsed_ reaches the wake time fixed on entry. The sleeper is counted and announced
// before it waits, so that wait_for_sleepers() and step() can see it. A zero duration returns
// without blocking but still counts as a wakeup.
void SteppedDemoClock::sleep_for(std::chrono::nanoseconds duration) {
  std::unique_lock lock(mutex_);
  const auto wake = elapsed_ + duration;
  ++sleepers_;
  changed_.notify_all();
  changed_.wait(lock, [&] { return elapsed_ >= wake; });
  --sleepers_;
  ++wakeups_;
  changed_.notify_all();
}

void SteppedDemoClock::wait_for_sleepers(std::size_t count) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return sleepers_ >= count; });
}

// Does not wait for anyone: a sleeper whose time has come stays in sleepers_ until it gets the
// mutex back.
void SteppedDemoClock::advance(std::chrono::nanoseconds duration) {
  std::lock_guard lock(mutex_);
  elapsed_ += duration;
  changed_.notify_all();
}

// Moves time once a sleeper exists, then waits for a wakeup and for then_sleepers threads to be
// asleep. The duration has to reach some sleeper's wake time, or the call goes on waiting; pass 0
// when the woken thread will end.
void SteppedDemoClock::step(std::chrono::nanoseconds duration, std::size_t then_sleepers) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return sleepers_ >= 1; });
  // Taken before time moves. sleepers_ alone could not tell a thread that slept again from one
  // that has not woken yet.
  const std::size_t woken = wakeups_;
  elapsed_ += duration;
  changed_.notify_all();
  // The sleeper wakes, does its step and sleeps again (or ends).
  changed_.wait(lock, [&] { return wakeups_ > woken && sleepers_ >= then_sleepers; });
}

}  // namespace quarnel::app::demo
