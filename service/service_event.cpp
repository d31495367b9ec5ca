/*
 * Decides which browser download reports are worth sending on, measuring each against the last one
 * sent.
 */
#include "service/service_event.h"

#include <algorithm>
#include <cmath>

namespace quarnel::service {

bool DownloadThrottle::should_send(const DownloadStatus& status) {
  double percent = 0;
  if (status.downloading && status.total_bytes && *status.total_bytes > 0) {
    percent = std::min(1.0, double(status.received_bytes) / double(*status.total_bytes)) * 100;
  }
  // A new phase goes out at once; otherwise, after 5%, a report of 9.9% waits and 10.1% goes.
  const bool phase_changed = last_phase_ != status.phase;
  if (!phase_changed && std::abs(percent - last_percent_) < 5) return false;
  last_phase_ = status.phase;
  last_percent_ = percent;
  return true;
}

}  // namespace quarnel::service
