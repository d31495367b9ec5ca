// wget2 as the crawling peer of the benchmarks: the command line of a
// recursive spider run over a whole site, how its exit code reads, and what
// it fetched, counted from its log.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace quarnel::testing {

// wget2 from `start_url` down, with `threads` connections, robots.txt
// respected, one try per URL and the files written under `out_dir`.
std::vector<std::string> wget2_crawl_argv(const std::filesystem::path& wget2, const std::string& start_url,
                                          std::size_t threads, const std::filesystem::path& out_dir);

// 0, or 8: a URL answered with an error (a site's missing pages), which a
// crawl of a whole site expects.
inline bool wget2_crawl_succeeded(int exit_code) { return exit_code == 0 || exit_code == 8; }

struct Wget2Fetched {
  std::size_t urls = 0;    // distinct URLs answered, robots.txt left out
  std::size_t robots = 0;  // answers for robots.txt
};
// Counted from the log's "HTTP response 200 OK [URL]" and "HTTP ERROR
// response 404 Not Found [URL]" lines, one per answer.
Wget2Fetched wget2_fetched(const std::filesystem::path& log);

}  // namespace quarnel::testing
