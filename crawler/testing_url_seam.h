// Test support: the URL seam answered by the URL helpers themselves, and a page
// context built on it.
#pragma once

#include <memory>
#include <unordered_set>

#include "core/url_utils/url_utils.h"
#include "crawler/scope.h"

namespace quarnel::crawler::testing {

class CoreUrlSeam final : public UrlSeam {
 public:
  core::Result<std::optional<std::string>, core::CoreError> normalize_url(
      std::optional<std::string_view> base, std::string_view url,
      const core::CrawlConfig& config) const override {
    return core::url_utils::normalize_url(base, url, config);
  }
  bool is_internal_url(std::string_view url, const core::CrawlConfig& config) const override {
    return core::url_utils::is_internal_url(url, config);
  }
  bool should_crawl_url(std::string_view url, const core::CrawlConfig& config) const override {
    return core::url_utils::should_crawl_url(url, config);
  }
};

inline std::shared_ptr<PageContext> context_for(core::CrawlConfig config) {
  std::unordered_set<std::string> seeds(config.start_urls.begin(), config.start_urls.end());
  return build_page_context(std::make_shared<const core::CrawlConfig>(std::move(config)),
                            std::make_shared<CoreUrlSeam>(), nullptr, nullptr, std::move(seeds));
}

}  // namespace quarnel::crawler::testing
