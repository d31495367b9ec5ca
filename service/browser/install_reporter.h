// What a managed-browser download tells the user: every report becomes the
// current download status, and a change of phase or a move of 5 percentage
// points or more since the last one sent becomes a service event and, for a
// crawl that waits for the download, a line in the crawl's log.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "service/browser/browser_support.h"

namespace quarnel::service {

// The share done of a report with a known, non-zero total, 0 to 100; 0
// otherwise.
float install_percent(const DownloadStatus& status);

// The crawl log line of a report: "Chromium Downloading: 35%", the
// percentage rounded to the nearest whole number (a half to the even one),
// or "Chromium Verifying" when the report has no total.
std::string install_log_line(const DownloadStatus& status);

// Decides which download reports are sent on: a change of phase, or a move
// of 5 percentage points or more since the last one sent. The first report
// always passes. Safe from several threads.
class DownloadThrottle {
 public:
  bool should_send(const DownloadStatus& status);

 private:
  std::mutex mutex_;
  std::optional<std::string> last_phase_;
  float last_percent_ = -100;
};

}  // namespace quarnel::service
