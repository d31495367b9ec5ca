// The service's system status (process memory and processor use, the data
// directory's size, a summary of every open crawl's job) and the desktop
// backend's polling task that keeps the window's view of the shown crawl, the
// downloads and the browser up to date.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "service/crawls/crawl_records.h"
#include "service/status/desktop_records.h"

namespace quarnel::service {

class Service;

struct JobSummary {
  std::string crawl_id;
  CrawlProgress progress;
  CrawlState state = CrawlState::idle;
};

struct SystemStatus {
  std::filesystem::path data_dir;
  std::vector<JobSummary> jobs;
  std::uint64_t process_memory = 0;
  std::uint64_t total_memory = 0;
  std::uint64_t data_dir_size = 0;
  std::uint64_t open_crawls = 0;
  std::uint64_t active_crawls = 0;
  std::uint64_t running_downloads = 0;
  double urls_per_second = 0;
  float process_cpu = 0;
};

// Sizes of the files below `root`; links count as themselves, unreadable
// entries are skipped. An explicit stack of folders, no recursion.
std::uint64_t folder_size(const std::filesystem::path& root);

// Runs until the backend's shared state is gone; one pass about every 250 ms.
boost::asio::awaitable<void> system_status_task(Service service, std::weak_ptr<DesktopBackendState> backend);

}  // namespace quarnel::service
