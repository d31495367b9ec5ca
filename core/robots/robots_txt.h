// robots.txt files as RFC 9309 reads them: groups of user-agent lines with
// their allow and disallow rules, plus the file's sitemap lines and the
// crawl-delay extension. Reading never fails: lines that are not records
// are skipped, so any body yields a file (an HTML page yields no rules).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::core::robots {

// Only this much of a body is read (RFC 9309 asks for at least 500 KiB);
// a line cut by the limit is dropped.
inline constexpr size_t kMaxRobotsBytes = 512 * 1024;

struct RobotsRule {
  bool allow = false;
  std::string pattern;  // normalised (normalize_robots_path), starting with "/" or "*"
};

struct RobotsGroup {
  std::vector<std::string> user_agents;  // as written
  std::vector<RobotsRule> rules;         // in file order
  std::optional<double> crawl_delay;     // seconds; the group's first valid value
};

struct RobotsTxt {
  std::vector<RobotsGroup> groups;
  std::vector<std::string> sitemaps;  // values of sitemap lines, in file order
};

RobotsTxt parse_robots_txt(std::string_view body);

}  // namespace quarnel::core::robots
