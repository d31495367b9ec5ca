#include "service/crawls/issue_exclude.h"

namespace quarnel::service {

namespace {

// The export layer reports patterns as configuration errors; to the service's
// callers a bad pattern is bad input, with the same text.
ServiceError bad_pattern(const core::CoreError& error) { return ServiceError::invalid_input(error.message); }

}  // namespace

ServiceResult<std::shared_ptr<const re2::RE2>> compile_exclude_pattern(std::string_view pattern) {
  auto compiled = exporting::compile_exclude_pattern(pattern);
  if (!compiled) return core::fail(bad_pattern(compiled.error()));
  return std::move(*compiled);
}

ServiceResult<IssueExcludeFilter> issue_exclude_filter(
    const std::vector<std::string>& settings_patterns,
    const std::optional<std::vector<std::string>>& crawl_patterns) {
  auto matcher = exporting::crawl_exclusion_matcher(settings_patterns, crawl_patterns);
  if (!matcher) return core::fail(bad_pattern(matcher.error()));
  return std::move(*matcher);
}

}  // namespace quarnel::service
