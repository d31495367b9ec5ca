/*
 * Decides whether a page URL matches one of the crawl's exclusion patterns. is_excluded_page sorts
 * each pattern with is_glob_pattern, turns globs into anchored expressions with glob_to_regex, and
 * stops at the first match. Blank and uncompilable patterns are passed over, so they exclude
 * nothing.
 */
#include "analysis/rules/exclusion_patterns.h"

#include <re2/re2.h>

#include "analysis/text_functions.h"
#include "core/text/pattern_cache.h"
#include "core/url/url.h"

namespace quarnel::analysis {
namespace {

std::string path_with_query(std::string_view url) {
  auto parsed = core::Url::parse(url);
  if (!parsed) return {};
  std::string out(parsed->pathname());
  if (parsed->has_query()) {
    out += '?';
    out += parsed->query();
  }
  return out;
}

}  // namespace

bool is_glob_pattern(std::string_view pattern) {
  if (pattern.find_first_of("*?") == std::string_view::npos) return false;
  if (pattern.find_first_of("$()+[\\]^{|}") != std::string_view::npos) return false;
  // A dot before the wildcard marks a regular expression: "/a/.*" is one, while "*.pdf" stays a
  // glob because its dot comes after the star.
  for (std::string_view regex_run : {".*", ".+", ".?"}) {
    if (pattern.find(regex_run) != std::string_view::npos) return false;
  }
  return true;
}

std::string glob_to_regex(std::string_view glob) {
  std::string out = "^";
  std::size_t literal_start = 0;
  auto flush = [&](std::size_t end) {
    if (end > literal_start) out += re2::RE2::QuoteMeta(glob.substr(literal_start, end - literal_start));
  };
  for (std::size_t i = 0; i < glob.size(); ++i) {
    if (glob[i] != '*' && glob[i] != '?') continue;
    flush(i);
    out += glob[i] == '*' ? ".*" : ".";
    literal_start = i + 1;
  }
  // Adds the literal text after the last wildcard, which the loop leaves pending: for "*.pdf" that
  // is ".pdf", quoted.
  flush(glob.size());
  out += '$';
  return out;
}

bool is_excluded_page(std::string_view url, const std::vector<std::string>& patterns) {
  std::optional<std::string> path;  // built on the first glob
  for (const std::string& pattern : patterns) {
    if (is_blank(pattern)) continue;
    const bool glob = is_glob_pattern(pattern);
    // The process-wide cache compiles each expression once, an invalid one too.
    const auto expression =
        core::text::compile_cached_pattern(glob ? glob_to_regex(pattern) : pattern, false);
    if (!expression) continue;
    if (re2::RE2::PartialMatch(url, *expression)) return true;
    if (!glob) continue;
    // An unparsable URL leaves an empty string here, not an unset value, so it is parsed once per
    // call however many globs follow.
    if (!path) path = path_with_query(url);
    if (!path->empty() && re2::RE2::PartialMatch(*path, *expression)) return true;
  }
  return false;
}

}  // namespace quarnel::analysis
