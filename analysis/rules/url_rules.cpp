/*
 * Splits the page URL once into path, query and parameter names, then runs a table of checks over
 * these shared facts. A check reads the raw URL, the path or the names depending on what it should
 * ignore: capitals in the query, for instance, do not count. A URL the parser rejects is split by
 * hand, so the table runs for it as well.
 */
#include "analysis/rules/url_rules.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <map>

#include "analysis/fixed_patterns.h"
#include "analysis/text_functions.h"
#include "core/text/ascii.h"
#include "core/url/url.h"

namespace quarnel::analysis {
namespace {

// Entries must be lower case, because the names looked up here have been lower-cased. The array
// size must equal the number of entries: a larger one would add empty entries, which the nameless
// parameter in "?=x" would match.
constexpr std::array<std::string_view, 12> kSearchParams = {
    "s",       "q",        "qs",         "find",        "term",         "query",
    "search",  "keyword",  "keywords",   "searchterm",  "search_term",  "search_query"};

constexpr std::array<std::string_view, 17> kTrackingParams = {
    "_ga",    "_gl",    "_gac",   "gclid",  "dclid",  "yclid",   "gclsrc", "fbclid", "wbraid",
    "gbraid", "ttclid", "twclid", "igshid", "mc_cid", "mc_eid", "msclkid", "srsltid"};

// `url` is a view of the page's URL, while path, query and names are copies that checks may view
// while the table runs.
struct UrlFacts {
  const RuleContext& context;
  std::string_view url;
  UrlParts parts;
  std::string path_with_query;
  std::vector<std::string> names;
};

template <std::size_t N>
bool is_one_of(std::string_view text, const std::array<std::string_view, N>& set) {
  return std::find(set.begin(), set.end(), text) != set.end();
}

std::vector<std::string_view> split_path(std::string_view path) {
  std::vector<std::string_view> segments;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    const std::size_t end = std::min(path.find('/', pos), path.size());
    // Empty segments are dropped, so "/a//b/" gives "a" and "b".
    if (end > pos) segments.push_back(path.substr(pos, end - pos));
    pos = end + 1;
  }
  return segments;
}

constexpr Rule<UrlFacts> kUrlRules[] = {
    {"url.non_ascii",
     [](const UrlFacts& f) {
       // The cast is needed where char is signed: such bytes would be negative and never reach
       // 0x80.
       const bool high_byte = std::any_of(f.url.begin(), f.url.end(),
                                          [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
       return raise_if(high_byte ||
                       re2::RE2::PartialMatch(f.path_with_query, patterns::high_byte_escape()));
     }},
    {"url.underscores",
     [](const UrlFacts& f) { return raise_if(f.parts.path.find('_') != std::string::npos); }},
    {"url.uppercase",
     [](const UrlFacts& f) {
       // Works on a copy with the percent escapes removed, so the hex letters of "%C3" do not
       // count as capitals.
       std::string path = f.parts.path;
       re2::RE2::GlobalReplace(&path, patterns::percent_escape(), "");
       return raise_if(std::any_of(path.begin(), path.end(), [](char c) { return c >= 'A' && c <= 'Z'; }));
     }},
    {"url.multiple_slashes",
     [](const UrlFacts& f) { return raise_if(f.parts.path.find("//") != std::string::npos); }},
    {"url.repetitive_path", [](const UrlFacts& f) { return raise_if(has_repetitive_path(f.parts.path)); }},
    {"url.contains_space",
     [](const UrlFacts& f) {
       return raise_if(f.url.find(' ') != std::string_view::npos ||
                       f.url.find("%20") != std::string_view::npos);
     }},
    {"url.parameters", [](const UrlFacts& f) { return raise_list(f.names); }},
    {"url.internal_search",
     [](const UrlFacts& f) {
       // A search path needs at least one parameter to count: "/search" passes, "/search?page=2"
       // is raised.
       if (f.names.empty()) return pass();
       for (const std::string& name : f.names) {
         if (is_one_of(name, kSearchParams)) return raise();
       }
       for (std::string_view segment : split_path(f.parts.path)) {
         if (core::text::ascii_iequals(segment, "search")) return raise();
       }
       return pass();
     }},
    {"url.tracking_parameters",
     [](const UrlFacts& f) {
       std::vector<std::string_view> tracking;
       for (const std::string& name : f.names) {
         if (is_tracking_parameter(name)) tracking.push_back(name);
       }
       return raise_list(tracking);
     }},
    {"url.too_long",
     [](const UrlFacts& f) {
       const std::uint64_t chars = char_count(f.url);
       // A URL of exactly the maximum length still passes.
       if (chars <= f.context.thresholds().url_max_chars) return pass();
       return raise(fmt::format("{} characters", chars));
     }},
};

}  // namespace

UrlParts split_page_url(std::string_view url) {
  if (auto parsed = core::Url::parse(url)) {
    UrlParts parts{std::string(parsed->pathname()), std::nullopt};
    if (parsed->has_query()) parts.query = std::string(parsed->query());
    return parts;
  }
  std::string_view rest = url;
  if (const std::size_t scheme = rest.find("://"); scheme != std::string_view::npos) {
    rest = rest.substr(scheme + 3);
  }
  rest = rest.substr(0, rest.find('#'));
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return {};
  rest = rest.substr(slash);
  const std::size_t question = rest.find('?');
  if (question == std::string_view::npos) return {std::string(rest), std::nullopt};
  return {std::string(rest.substr(0, question)), std::string(rest.substr(question + 1))};
}

std::vector<std::string> query_param_names(std::string_view query) {
  std::vector<std::string> names;
  std::size_t pos = 0;
  while (pos <= query.size()) {
    const std::size_t end = std::min(query.find('&', pos), query.size());
    const std::string_view part = query.substr(pos, end - pos);
    // Empty pieces are skipped and repeated names kept: "A=1&&b&a=2" gives "a", "b", "a".
    if (!part.empty()) names.push_back(core::text::ascii_lower(part.substr(0, part.find('='))));
    pos = end + 1;
  }
  return names;
}

// Expects a lower-case name, as query_param_names returns it.
bool is_tracking_parameter(std::string_view name) {
  return name.starts_with("utm_") || is_one_of(name, kTrackingParams);
}

bool has_repetitive_path(std::string_view path) {
  const std::vector<std::string_view> segments = split_path(path);
  std::map<std::string_view, int> seen;
  for (std::string_view segment : segments) {
    // The third occurrence of a segment is enough, adjacent or not: "/a/b/a/c/a" is repetitive.
    if (++seen[segment] > 2) return true;
  }
  const std::size_t n = segments.size();
  for (std::size_t k = 1; k <= n / 2; ++k) {
    // Looks for a run of k segments directly followed by the same run. "/a/b/a/b" has n = 4 and
    // matches at k = 2, i = 0. The bound i + 2k <= n keeps the second run inside the vector.
    for (std::size_t i = 0; i + 2 * k <= n; ++i) {
      if (std::equal(segments.begin() + i, segments.begin() + i + k, segments.begin() + i + k)) {
        return true;
      }
    }
  }
  return false;
}

void check_url_rules(RuleContext& context) {
  UrlFacts facts{context, context.page.url, split_page_url(context.page.url), {}, {}};
  facts.path_with_query = facts.parts.path;
  if (facts.parts.query) {
    facts.path_with_query += '?';
    facts.path_with_query += *facts.parts.query;
  }
  // The names are copies, so they do not depend on the temporary string that value_or returns.
  facts.names = query_param_names(facts.parts.query.value_or(""));
  run_rules<UrlFacts>(context, facts, kUrlRules);
}

}  // namespace quarnel::analysis
