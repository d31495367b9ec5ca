/*
 * Builds the command line for a recursive wget2 run, and afterwards reads the run's log to count
 * what was answered. The two functions share no state: the caller starts the process and hands
 * over the log's path. A log that cannot be opened gives zero counts, not an error.
 */
#include "testing/wget2_peer.h"

#include <fstream>
#include <set>

namespace quarnel::testing {

std::vector<std::string> wget2_crawl_argv(const std::filesystem::path& wget2, const std::string& start_url,
                                          std::size_t threads, const std::filesystem::path& out_dir) {
  return {wget2.string(),
          "--no-config",
          "--recursive",
          "--level=inf",
          "--no-parent",
          "--robots=on",
          "--max-threads=" + std::to_string(threads),
          "--tries=1",
          "--no-hsts",
          "--no-hpkp",
          "--directory-prefix=" + out_dir.string(),
          start_url};
}

Wget2Fetched wget2_fetched(const std::filesystem::path& log) {
  std::ifstream in(log);
  std::set<std::string> urls;
  Wget2Fetched fetched;
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("HTTP response ") && !line.starts_with("HTTP ERROR response ")) continue;
    const auto open = line.rfind('[');
    const auto close = line.rfind(']');
    // Skips a response line without a bracketed URL. Searching from the end finds the URL's pair
    // even if the status text holds brackets.
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    std::string url = line.substr(open + 1, close - open - 1);
    if (url.ends_with("/robots.txt")) {
      ++fetched.robots;
    } else {
      urls.insert(std::move(url));
    }
  }
  fetched.urls = urls.size();
  return fetched;
}

}  // namespace quarnel::testing
