// How a sitemap request gives one page's entry values (lastmod, priority,
// change frequency), and the checks the sitemap writer makes before it
// writes anything. Only xml sitemaps carry these values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/export_options/sitemap_options.h"
#include "core/records/timestamp.h"
#include "core/result.h"

namespace quarnel::core {

// A page's lastmod as the request gives it: the instant (for the age rules)
// and the text written into <lastmod>.
struct EntryLastMod {
  Timestamp time;
  std::string text;
};

// `last_modified` is the page's Last-Modified header, when it has one. A
// custom "YYYY-MM-DD" is written as given; every other value in the form
// that lastmod_datetime chooses. None when the rule or the header gives none.
std::optional<EntryLastMod> entry_lastmod(const SitemapOptions& options,
                                          std::optional<std::string_view> last_modified);

// The age rules need the page's lastmod (age in whole days at `now`). The
// depth rules give a page without a depth (no link from the start reaches
// it) the last value, as they give the pages deeper than their list.
std::optional<float> entry_priority(const PriorityRule& rule, std::optional<std::uint32_t> depth,
                                    std::optional<std::int64_t> age_days);
std::optional<ChangeFreq> entry_changefreq(const ChangeFreqRule& rule, std::optional<std::uint32_t> depth,
                                           std::optional<std::int64_t> age_days);
std::optional<std::int64_t> entry_age_days(const std::optional<EntryLastMod>& lastmod, Timestamp now);

// The priority as the sitemap writes it: within 0.0 to 1.0.
float clamp_priority(float priority);

// The values a request may hold but a sitemap cannot be written with: no
// room for URLs, a pattern that does not compile, an unreadable custom date.
Result<void, std::string> check_sitemap_options(const SitemapOptions& options);

}  // namespace quarnel::core
