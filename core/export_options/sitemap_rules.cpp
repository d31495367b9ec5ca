/*
 * Works out the lastmod, priority and change frequency of one sitemap entry from the request's
 * rules. entry_lastmod comes first; its instant goes through entry_age_days, and the resulting age
 * feeds the priority and frequency rules. An empty optional means that the entry has no such
 * value, and it passes down this chain without an error. check_sitemap_options is where bad
 * settings are reported, so it belongs before the first entry.
 */
#include "core/export_options/sitemap_rules.h"

#include <re2/re2.h>

#include <variant>
#include <vector>

#include "core/http/http_date.h"

namespace quarnel::core {
namespace {

// With values {1.0, 0.8}, depth 0 gives 1.0, while depth 9 is capped to index 1 and gives 0.8.
template <class T>
std::optional<T> by_depth(const std::vector<T>& values, std::optional<std::uint32_t> depth) {
  // Must come first: back() needs an element, and size() - 1 would wrap around for an empty list.
  if (values.empty()) return std::nullopt;
  if (!depth) return values.back();
  return values[std::min<std::size_t>(*depth, values.size() - 1)];
}

// Takes the first pair whose limit is not below the age, in list order and without sorting, so
// limits should ascend. With {7, 1.0} and {30, 0.5}, age 7 gives 1.0, age 10 gives 0.5, and age
// 400 passes both limits and gets the last value, 0.5.
template <class T>
std::optional<T> by_age(const std::vector<std::pair<std::uint32_t, T>>& pairs,
                        std::optional<std::int64_t> age_days) {
  if (pairs.empty() || !age_days) return std::nullopt;
  for (const auto& [most_days, value] : pairs) {
    if (static_cast<std::int64_t>(most_days) >= *age_days) return value;
  }
  return pairs.back().second;
}

// Priority and change frequency follow the same rule shapes: none, one
// value, a value per depth, or a value per age.
template <class T>
std::optional<T> by_rule(const std::variant<std::monostate, T, std::vector<T>,
                                            std::vector<std::pair<std::uint32_t, T>>>& rule,
                         std::optional<std::uint32_t> depth, std::optional<std::int64_t> age_days) {
  // The default branch stands for by_last_modified, so a further rule shape would need its own
  // case before it.
  switch (rule.index()) {
    case rule::kNone: return std::nullopt;
    case rule::kFixed: return std::get<rule::kFixed>(rule);
    case rule::kByDepth: return by_depth(std::get<rule::kByDepth>(rule), depth);
    default: return by_age(std::get<rule::kByLastModified>(rule), age_days);
  }
}

// Tries the same two formats in the same order as entry_lastmod. The two must stay in step, or a
// text could pass the check and then give no lastmod.
std::optional<Timestamp> custom_time(std::string_view text) {
  if (auto date = parse_iso_date(text)) return date;
  return parse_rfc3339(text);
}

}  // namespace

std::optional<EntryLastMod> entry_lastmod(const SitemapOptions& options,
                                          std::optional<std::string_view> last_modified) {
  std::optional<Timestamp> time;
  switch (options.lastmod.index()) {
    case lastmod::kNone: return std::nullopt;
    case lastmod::kFromLastModified:
      // A missing or unparsable header leaves time empty, and the page simply gets no lastmod.
      if (last_modified) {
        if (auto date = http::parse_http_date(*last_modified)) time = *date;
      }
      break;
    default: {
      const std::string& text = std::get<lastmod::kCustom>(options.lastmod);
      // Returns early so that a plain date keeps its own text even when lastmod_datetime is set. A
      // full date and time goes on to the common formatting below.
      if (auto date = parse_iso_date(text)) return EntryLastMod{*date, text};
      time = parse_rfc3339(text);
    }
  }
  if (!time) return std::nullopt;
  return EntryLastMod{*time, options.lastmod_datetime ? format_sitemap_datetime(*time)
                                                      : format_date(*time)};
}

// Without a lastmod there is no age, and the age rules then give no value.
std::optional<std::int64_t> entry_age_days(const std::optional<EntryLastMod>& lastmod, Timestamp now) {
  if (!lastmod) return std::nullopt;
  return whole_days_between(lastmod->time, now);
}

std::optional<float> entry_priority(const PriorityRule& rule, std::optional<std::uint32_t> depth,
                                    std::optional<std::int64_t> age_days) {
  return by_rule(rule, depth, age_days);
}

std::optional<ChangeFreq> entry_changefreq(const ChangeFreqRule& rule, std::optional<std::uint32_t> depth,
                                           std::optional<std::int64_t> age_days) {
  return by_rule(rule, depth, age_days);
}

float clamp_priority(float priority) {
  if (!(priority >= 0.0f)) return 0.0f;  // NaN too
  return priority > 1.0f ? 1.0f : priority;
}

// Stops at the first problem, in the order URL limit, include patterns, exclude patterns, custom
// date.
Result<void, std::string> check_sitemap_options(const SitemapOptions& options) {
  if (options.max_urls_per_file == 0) return fail(std::string("max_urls_per_file must be > 0"));
  for (const auto* patterns : {&options.include_patterns, &options.exclude_patterns}) {
    for (const std::string& pattern : *patterns) {
      // Compiled only to see whether it is valid. Quiet keeps RE2 from logging the error, which is
      // returned to the caller instead.
      const re2::RE2 re(pattern, re2::RE2::Quiet);
      if (!re.ok()) return fail("invalid sitemap pattern '" + pattern + "': " + re.error());
    }
  }
  // entry_lastmod treats an unreadable custom text as no value, so without this check the lastmod
  // would just vanish from the entries.
  if (options.lastmod.index() == lastmod::kCustom) {
    const std::string& text = std::get<lastmod::kCustom>(options.lastmod);
    if (!custom_time(text)) {
      return fail("custom lastmod '" + text + "' is not YYYY-MM-DD or RFC 3339");
    }
  }
  return {};
}

}  // namespace quarnel::core
