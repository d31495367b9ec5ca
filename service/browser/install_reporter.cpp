/*
 * Both the log line and the throttle start from install_percent, but only the text is rounded; the
 * throttle compares the exact values.
 */
#include "service/browser/install_reporter.h"

#include <algorithm>
#include <cmath>

namespace quarnel::service {

float install_percent(const DownloadStatus& status) {
  if (!status.total_bytes || *status.total_bytes == 0) return 0;
  // The cap matters when more bytes arrive than announced: 1200 of 1000 still gives 100.
  return static_cast<float>(std::min(1.0, double(status.received_bytes) / double(*status.total_bytes)) * 100);
}

std::string install_log_line(const DownloadStatus& status) {
  std::string line = "Chromium " + status.phase;
  if (status.total_bytes && *status.total_bytes > 0) {
    // nearbyint rounds in the default mode: to nearest, a half to even.
    line += ": " + std::to_string(static_cast<long>(std::nearbyint(install_percent(status)))) + "%";
  }
  return line;
}

bool DownloadThrottle::should_send(const DownloadStatus& status) {
  const float percent = install_percent(status);
  std::lock_guard lock(mutex_);
  // The stored percentage changes only when a report passes, so small steps add up: after 0, 3 is
  // dropped and 5 passes.
  if (last_phase_ == status.phase && std::abs(percent - last_percent_) < 5) return false;
  last_phase_ = status.phase;
  last_percent_ = percent;
  return true;
}

}  // namespace quarnel::service
