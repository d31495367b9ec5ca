// Test support: a page context on the URL seam of the core URL helpers.
#pragma once

#include <memory>
#include <unordered_set>

#include "crawler/scope.h"
#include "crawler/url_seam.h"

namespace quarnel::crawler::testing {

inline std::shared_ptr<PageContext> context_for(core::CrawlConfig config) {
  std::unordered_set<std::string> seeds(config.start_urls.begin(), config.start_urls.end());
  return build_page_context(std::make_shared<const core::CrawlConfig>(std::move(config)),
                            std::make_shared<CoreUrlSeam>(), nullptr, nullptr, std::move(seeds));
}

}  // namespace quarnel::crawler::testing
