// What the renderer takes from a crawl configuration: how many browser tabs
// it opens and which page scripts it runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/config/crawl_config.h"

namespace quarnel::core {

// One script to run in every rendered page.
struct PageScript {
  std::string name;  // trimmed of surrounding white space
  std::string code;  // unchanged
  std::uint64_t timeout_ms = 10000;
  bool action = false;  // action scripts run before extraction scripts
  friend bool operator==(const PageScript&, const PageScript&) = default;
};

inline constexpr std::uint64_t kMaxBrowserTabs = 16;

// The configuration's threads held to 1..16 (0 gives 1).
std::uint64_t browser_tab_count(const CrawlConfig& config);

// The custom scripts in list order, leaving out every script whose name or
// code is empty or only white space.
std::vector<PageScript> page_scripts(const CrawlConfig& config);

}  // namespace quarnel::core
