/*
 * Turns the user's exclusion patterns into one matcher that can be asked about many URLs. Patterns
 * from both sources are joined and compiled one by one, and the constructor then sorts the
 * compiled forms into plain texts and real expressions. A lookup tries the plain texts first, then
 * a single joined expression, or the separate ones where no joined form exists.
 */
#include "export/exclusion_matcher.h"

#include <re2/re2.h>

#include <algorithm>

#include "core/text/unicode.h"

namespace quarnel::exporting {

namespace {

// A dot does not rule a wildcard out: "a.b*" is one, and its dot is then matched literally.
bool is_wildcard(std::string_view pattern) {
  if (pattern.find_first_of("*?") == std::string_view::npos) return false;
  return pattern.find_first_of("^$()[]{}|+\\") == std::string_view::npos;
}

// Copies the text between wildcards in quoted runs: "/p?ge" becomes the quoted "/p", then (?s:.),
// then "ge". The s flag lets the dot match a newline too, and its group keeps the flag from the
// rest.
std::string wildcard_regex(std::string_view pattern) {
  std::string out;
  std::size_t literal_start = 0;
  auto flush = [&](std::size_t end) {
    if (end > literal_start) {
      out += RE2::QuoteMeta(
          re2::StringPiece(pattern.data() + literal_start, end - literal_start));
    }
  };
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '*' && pattern[i] != '?') continue;
    flush(i);
    out += pattern[i] == '*' ? "(?s:.*)" : "(?s:.)";
    literal_start = i + 1;
  }
  flush(pattern.size());
  return out;
}

}  // namespace

core::Result<std::shared_ptr<const re2::RE2>, core::CoreError> compile_exclude_pattern(
    std::string_view pattern) {
  const std::string_view trimmed = core::text::trim_white_space(pattern);
  if (trimmed.empty()) return core::fail(core::CoreError::config(std::string(kEmptyExcludePattern)));
  const std::string source = is_wildcard(trimmed) ? wildcard_regex(trimmed) : std::string(trimmed);
  RE2::Options options;
  // The message goes back in the returned error, so RE2 need not log it.
  options.set_log_errors(false);
  auto compiled = std::make_shared<const RE2>(source, options);
  if (!compiled->ok()) {
    return core::fail(core::CoreError::config(std::string(kInvalidPatternPrefix) + compiled->error()));
  }
  return std::shared_ptr<const RE2>(std::move(compiled));
}

ExclusionMatcher::ExclusionMatcher(std::vector<std::string> patterns,
                                   std::vector<std::shared_ptr<const RE2>> compiled)
    : patterns_(std::move(patterns)), compiled_(std::move(compiled)) {
  std::string alternation;
  for (const auto& re : compiled_) {
    // The compiled source is already trimmed and translated, unlike the text in patterns_: "*.pdf"
    // arrives with its operators and is never taken for plain text.
    const std::string& source = re->pattern();
    // No operator at all: the expression matches exactly where the text occurs.
    if (source.find_first_of("\\^$.|?*+()[]{}") == std::string::npos) {
      literals_.push_back(source);
      continue;
    }
    // The group confines flags and top-level bars: "(?i)/a$" and "/B$" join as
    // (?:(?i)/a$)|(?:/B$), so /b is not matched.
    alternation += (expressions_.empty() ? "(?:" : "|(?:") + source + ")";
    expressions_.push_back(re);
  }
  if (expressions_.size() < 2) return;
  RE2::Options options;
  options.set_log_errors(false);
  auto joined = std::make_shared<const RE2>(alternation, options);
  // If joining fails, alternation_ stays null and matches() tries the expressions singly.
  if (joined->ok()) alternation_ = std::move(joined);
}

bool ExclusionMatcher::matches(std::string_view url) const {
  for (const std::string& literal : literals_) {
    if (url.find(literal) != std::string_view::npos) return true;
  }
  const re2::StringPiece text(url.data(), url.size());
  if (alternation_) return RE2::PartialMatch(text, *alternation_);
  // One expression, or an alternation that outgrew the compiler's memory.
  return std::any_of(expressions_.begin(), expressions_.end(),
                     [&](const auto& re) { return RE2::PartialMatch(text, *re); });
}

core::Result<ExclusionMatcher, core::CoreError> crawl_exclusion_matcher(
    const std::vector<std::string>& settings_patterns,
    const std::optional<std::vector<std::string>>& crawl_patterns) {
  std::vector<std::string> joined = settings_patterns;
  if (crawl_patterns) {
    for (const std::string& p : *crawl_patterns) {
      // Compares the untrimmed texts; repeats within the settings' own list are kept.
      if (std::find(joined.begin(), joined.end(), p) == joined.end()) joined.push_back(p);
    }
  }
  std::vector<std::string> kept;
  std::vector<std::shared_ptr<const RE2>> compiled;
  for (std::string& p : joined) {
    // Skipped first because compile_exclude_pattern treats a blank pattern as an error.
    if (core::text::trim_white_space(p).empty()) continue;
    auto re = compile_exclude_pattern(p);
    if (!re) return core::fail(std::move(re).error());
    compiled.push_back(std::move(*re));
    kept.push_back(std::move(p));
  }
  return ExclusionMatcher(std::move(kept), std::move(compiled));
}

}  // namespace quarnel::exporting
