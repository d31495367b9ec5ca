// The exclusion matcher of one crawl: the URL patterns that the user keeps
// out of every export and list of findings, gathered from the settings and
// the crawl's configuration and compiled once. A URL is excluded when any
// pattern matches anywhere in its text; an empty matcher excludes nothing.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/core_error.h"
#include "core/result.h"
#include "store/finding_exclusions.h"

namespace re2 {
class RE2;
}

namespace quarnel::exporting {

inline constexpr std::string_view kEmptyExcludePattern = "empty exclude pattern";
inline constexpr std::string_view kInvalidPatternPrefix = "invalid pattern: ";

// One pattern, trimmed. A pattern with "*" or "?" and none of ^ $ ( ) [ ] { }
// | + or the backslash is a wildcard ("*" any run, "?" one character, the
// rest literal); any other pattern is a regular expression. Neither form is
// anchored. Errors (Config): "empty exclude pattern", "invalid pattern: "
// and the compiler's message.
core::Result<std::shared_ptr<const re2::RE2>, core::CoreError> compile_exclude_pattern(
    std::string_view pattern);

class ExclusionMatcher : public store::FindingExclusions {
 public:
  ExclusionMatcher() = default;
  // The source texts (the cache key of the finding counts) and their
  // compiled forms, in the same order.
  ExclusionMatcher(std::vector<std::string> patterns,
                   std::vector<std::shared_ptr<const re2::RE2>> compiled);

  bool empty() const override { return compiled_.empty(); }
  bool matches(std::string_view url) const override;
  const std::vector<std::string>& patterns() const { return patterns_; }

 private:
  std::vector<std::string> patterns_;
  std::vector<std::shared_ptr<const re2::RE2>> compiled_;
  // The same test in fewer steps, as every URL of a crawl may be asked: the
  // plain-text expressions as substrings, the others as one alternation.
  std::vector<std::string> literals_;
  std::vector<std::shared_ptr<const re2::RE2>> expressions_;
  std::shared_ptr<const re2::RE2> alternation_;
};

// The settings' patterns, then each of the crawl configuration's patterns
// not already listed (none when the stored configuration was unreadable);
// blank ones dropped, the rest compiled. The first pattern that does not
// compile fails the whole matcher. The caller copies both lists under their
// locks and releases them before calling.
core::Result<ExclusionMatcher, core::CoreError> crawl_exclusion_matcher(
    const std::vector<std::string>& settings_patterns,
    const std::optional<std::vector<std::string>>& crawl_patterns);

}  // namespace quarnel::exporting
