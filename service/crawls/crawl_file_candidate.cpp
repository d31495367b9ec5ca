/*
 * Turns one directory entry into its path and last write time, or nothing, testing the name before
 * asking for the time.
 */
#include "service/crawls/crawl_file_candidate.h"

#include <string>

#include "service/crawls/crawl_naming.h"

namespace quarnel::service {

std::optional<CrawlFileCandidate> crawl_file_candidate(const std::filesystem::directory_entry& entry,
                                                       std::error_code error) {
  if (error) return std::nullopt;
  const std::string name = entry.path().filename().string();
  if (name.empty() || name == "..") return std::nullopt;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  // The slice keeps its full stop: "a.b.quarnel" is cut at 3 to ".quarnel" and passes,
  // "crawl.quarnel.bak" leaves ".bak".
  if (std::string_view(name).substr(dot) != kCrawlExtension) return std::nullopt;
  std::error_code time_error;
  // The listing's cached time where the platform gives one.
  const auto last_write = entry.last_write_time(time_error);
  // A file removed since the listing can fail here.
  if (time_error) return std::nullopt;
  return CrawlFileCandidate{last_write, entry.path()};
}

}  // namespace quarnel::service
