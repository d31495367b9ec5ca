// The URL seam over the core URL helpers; stateless.
#pragma once

#include "crawler/seams.h"

namespace quarnel::crawler {

class CoreUrlSeam final : public UrlSeam {
 public:
  core::Result<std::optional<std::string>, core::CoreError> normalize_url(
      std::optional<std::string_view> base, std::string_view url,
      const core::CrawlConfig& config) const override;
  bool is_internal_url(std::string_view url, const core::CrawlConfig& config) const override;
  bool should_crawl_url(std::string_view url, const core::CrawlConfig& config) const override;
};

}  // namespace quarnel::crawler
