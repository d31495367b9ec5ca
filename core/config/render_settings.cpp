#include "core/config/render_settings.h"

#include <algorithm>

#include "core/text/unicode.h"

namespace quarnel::core {

std::uint64_t browser_tab_count(const CrawlConfig& config) {
  return std::clamp<std::uint64_t>(config.threads, 1, kMaxBrowserTabs);
}

std::vector<PageScript> page_scripts(const CrawlConfig& config) {
  std::vector<PageScript> scripts;
  for (const CustomScript& script : config.custom_scripts) {
    const std::string_view name = text::trim_white_space(script.name);
    if (name.empty() || text::trim_white_space(script.code).empty()) continue;
    PageScript page;
    page.name = std::string(name);
    page.code = script.code;
    page.action = script.action;
    scripts.push_back(std::move(page));
  }
  return scripts;
}

}  // namespace quarnel::core
