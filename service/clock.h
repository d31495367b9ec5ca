// Clock: the service's one source of the current UTC time. Crawl names and the
// scheduler read the time from it and from nowhere else, so tests can fix it.
#pragma once

#include <memory>
#include <mutex>

#include "core/records/timestamp.h"

namespace quarnel::service {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual core::Timestamp now() const = 0;
};

class SystemClock final : public Clock {
 public:
  core::Timestamp now() const override;
};

// A clock that always answers the same time until it is set again.
class FixedClock final : public Clock {
 public:
  explicit FixedClock(core::Timestamp at) : at_(at) {}
  core::Timestamp now() const override;
  void set(core::Timestamp at);

 private:
  mutable std::mutex mutex_;
  core::Timestamp at_;
};

}  // namespace quarnel::service
