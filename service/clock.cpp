/*
 * Reads the system clock in nanoseconds, or hands out a settable time under a mutex, so setter and
 * readers may run on different threads.
 */
#include "service/clock.h"

#include <chrono>

namespace quarnel::service {

core::Timestamp SystemClock::now() const {
  return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
}

core::Timestamp FixedClock::now() const {
  std::lock_guard lock(mutex_);
  return at_;
}

void FixedClock::set(core::Timestamp at) {
  std::lock_guard lock(mutex_);
  at_ = at;
}

}  // namespace quarnel::service
