/*
 * Turns exclude patterns into compiled regular expressions and searches URLs with them. Lists from
 * the settings and the crawl need merging first, since merging drops blank entries while creating
 * a filter fails on them. A filter keeps the pattern texts and their compiled forms in the same
 * order, and a URL matches when one of them is found in it.
 */
#include "service/issue_exclude.h"

#include <algorithm>

#include <re2/re2.h>

#include "core/text/unicode.h"

namespace quarnel::service {

namespace {

constexpr std::string_view kRegexCharacters = "^$()[]{}|+\\";

std::string wildcard_to_regex(std::string_view pattern) {
  std::string out;
  for (char c : pattern) {
    if (c == '*') {
      out += ".*";
    } else if (c == '?') {
      out += '.';
    } else {
      out += RE2::QuoteMeta(std::string_view(&c, 1));
    }
  }
  return out;
}

}  // namespace

ServiceResult<std::shared_ptr<const re2::RE2>> compile_exclude_pattern(std::string_view pattern) {
  const std::string_view trimmed = core::text::trim_white_space(pattern);
  if (trimmed.empty()) return core::fail(ServiceError::invalid_input("empty exclude pattern"));
  // A dot does not make a regular expression: /a.* is a wildcard with a literal dot, while ^/a.*
  // is an expression.
  const bool wildcard = trimmed.find_first_of("*?") != std::string_view::npos &&
                        trimmed.find_first_of(kRegexCharacters) == std::string_view::npos;
  const std::string expression = wildcard ? wildcard_to_regex(trimmed) : std::string(trimmed);
  RE2::Options options;
  // The caller gets the error text, so RE2 need not log it.
  options.set_log_errors(false);
  auto compiled = std::make_shared<const re2::RE2>(expression, options);
  if (!compiled->ok()) {
    return core::fail(ServiceError::invalid_input("invalid pattern: " + compiled->error()));
  }
  return std::shared_ptr<const re2::RE2>(std::move(compiled));
}

ServiceResult<IssueExcludeFilter> IssueExcludeFilter::create(const std::vector<std::string>& patterns) {
  IssueExcludeFilter filter;
  for (const std::string& pattern : patterns) {
    auto compiled = compile_exclude_pattern(pattern);
    if (!compiled) return core::fail(std::move(compiled).error());
    filter.patterns_.push_back(pattern);
    filter.compiled_.push_back(std::move(*compiled));
  }
  return filter;
}

bool IssueExcludeFilter::matches(std::string_view url) const {
  return std::any_of(compiled_.begin(), compiled_.end(),
                     [&](const auto& re) { return RE2::PartialMatch(url, *re); });
}

std::vector<std::string> merge_exclude_patterns(const std::vector<std::string>& settings_patterns,
                                                const std::vector<std::string>& crawl_patterns) {
  std::vector<std::string> merged = settings_patterns;
  for (const std::string& p : crawl_patterns) {
    // Compared with everything merged so far, so a repeat within the crawl's own list goes too.
    if (std::find(merged.begin(), merged.end(), p) == merged.end()) merged.push_back(p);
  }
  std::erase_if(merged, [](const std::string& p) { return core::text::trim_white_space(p).empty(); });
  return merged;
}

}  // namespace quarnel::service
