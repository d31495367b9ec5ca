#include "app/exports/compare_crawl_list.h"

#include <filesystem>

#include "core/url_utils/url_utils.h"

namespace quarnel::app {

std::optional<std::size_t> find_crawl_index(const std::vector<StoredCrawlRow>& crawls, const std::string& key) {
  for (std::size_t i = 0; i < crawls.size(); ++i) {
    const StoredCrawlRow& c = crawls[i];
    if (c.name == key || c.path_text == key) return i;
    // A crawl file is named by its crawl's id.
    if (!c.path_text.empty() && std::filesystem::path(c.path_text).stem().string() == key) return i;
  }
  return std::nullopt;
}

std::optional<std::size_t> preferred_baseline(const std::vector<StoredCrawlRow>& crawls, std::size_t current) {
  if (current >= crawls.size()) return std::nullopt;
  for (std::size_t i = current + 1; i < crawls.size(); ++i) {
    // A failed, stopped or unrendered crawl is no whole crawl to measure
    // the newer one by: as with a scheduled run, only one that went well.
    if (crawls[i].told && !crawls[i].told->ok()) continue;
    if (core::url_utils::same_site_urls(crawls[i].start_url, crawls[current].start_url)) return i;
  }
  return std::nullopt;
}

AppliedCrawlList apply_crawl_list(const std::vector<StoredCrawlRow>& crawls, CompareChoices previous,
                                  const std::optional<std::pair<std::string, std::string>>& pending,
                                  const std::optional<std::string>& on_screen) {
  if (pending) {
    const auto baseline = find_crawl_index(crawls, pending->first);
    const auto current = find_crawl_index(crawls, pending->second);
    if (baseline && current) return {{baseline, current}, true};
  }
  // A choice still in range keeps its position, not the crawl it named.
  if (previous.baseline && *previous.baseline >= crawls.size()) previous.baseline.reset();
  if (previous.current && *previous.current >= crawls.size()) previous.current.reset();
  if (!previous.baseline && !previous.current && crawls.size() >= 2) {
    // The crawl the user looks at, beside its own site's crawl before it.
    const std::size_t current = (on_screen ? find_crawl_index(crawls, *on_screen) : std::nullopt).value_or(0);
    previous.current = current;
    previous.baseline = preferred_baseline(crawls, current);
  }
  return {previous, false};
}

}  // namespace quarnel::app
