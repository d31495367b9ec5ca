// The patterns of URLs whose findings the outputs leave out. A pattern with a
// * or ? and none of the characters ^$()[]{}|+\ is a wildcard (* any run, ?
// any one character, all else literal); every other pattern is a regular
// expression as written. Both are searched anywhere in the URL, unanchored.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "service/service_error.h"
#include "store/finding_exclusions.h"

namespace re2 {
class RE2;
}

namespace quarnel::service {

// Invalid input "empty exclude pattern" or "invalid pattern: {}".
ServiceResult<std::shared_ptr<const re2::RE2>> compile_exclude_pattern(std::string_view pattern);

class IssueExcludeFilter final : public store::FindingExclusions {
 public:
  // Compiles in order and stops at the first failure.
  static ServiceResult<IssueExcludeFilter> create(const std::vector<std::string>& patterns);

  bool empty() const override { return compiled_.empty(); }
  bool matches(std::string_view url) const override;
  const std::vector<std::string>& patterns() const { return patterns_; }

 private:
  std::vector<std::string> patterns_;
  std::vector<std::shared_ptr<const re2::RE2>> compiled_;
};

// The settings' patterns, then those of the crawl that are not already there
// (exact text), blank entries dropped; order kept.
std::vector<std::string> merge_exclude_patterns(const std::vector<std::string>& settings_patterns,
                                                const std::vector<std::string>& crawl_patterns);

}  // namespace quarnel::service
