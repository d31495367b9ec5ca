// The issue-exclusion patterns as the service reports them: the export
// layer's matcher (settings' patterns, then the crawl's that are new, blanks
// dropped), with a pattern that does not compile an invalid-input error
// ("empty exclude pattern", "invalid pattern: {}").
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/exclusion_matcher.h"
#include "service/service_error.h"

namespace quarnel::service {

using IssueExcludeFilter = exporting::ExclusionMatcher;

ServiceResult<std::shared_ptr<const re2::RE2>> compile_exclude_pattern(std::string_view pattern);

ServiceResult<IssueExcludeFilter> issue_exclude_filter(
    const std::vector<std::string>& settings_patterns,
    const std::optional<std::vector<std::string>>& crawl_patterns = std::nullopt);

}  // namespace quarnel::service
