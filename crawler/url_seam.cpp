/*
 * Each method passes its arguments unchanged to the core::url_utils function of the same name and
 * returns its answer as it is. The calls must stay qualified: the bare name would find the method
 * itself and recurse.
 */
#include "crawler/url_seam.h"

#include "core/url_utils/url_utils.h"

namespace quarnel::crawler {

core::Result<std::optional<std::string>, core::CoreError> CoreUrlSeam::normalize_url(
    std::optional<std::string_view> base, std::string_view url,
    const core::CrawlConfig& config) const {
  return core::url_utils::normalize_url(base, url, config);
}

bool CoreUrlSeam::is_internal_url(std::string_view url, const core::CrawlConfig& config) const {
  return core::url_utils::is_internal_url(url, config);
}

bool CoreUrlSeam::should_crawl_url(std::string_view url, const core::CrawlConfig& config) const {
  return core::url_utils::should_crawl_url(url, config);
}

}  // namespace quarnel::crawler
