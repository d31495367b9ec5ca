// A page's latest content date (JSON-LD "datePublished" and "dateModified",
// then the article modification and publication meta tags) and its age in
// whole days, for the stale-content finding. Pure functions of their input
// and the clock given; unreadable JSON and dates are skipped, never errors.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/value.h"
#include "core/records/page_data.h"

namespace quarnel::analysis {

// A UTC date and time of day.
using ContentDate = std::chrono::sys_time<std::chrono::microseconds>;

// An RFC 3339 date-time with offset (converted to UTC), then
// "YYYY-MM-DDTHH:MM:SS" and "YYYY-MM-DD HH:MM:SS" taken as UTC, then
// "YYYY-MM-DD" at midnight; the whole trimmed text must match. Impossible
// calendar dates give none.
std::optional<ContentDate> parse_content_date(std::string_view text);

// Appends the readable dates of every "datePublished" and "dateModified"
// text member found in `value`, in document order. Such a member holding
// anything but a text is ignored together with everything below it.
void collect_jsonld_dates(const core::json::Value& value, std::vector<ContentDate>& out);

// The latest date of the page's JSON-LD blocks and article meta values.
std::optional<ContentDate> latest_content_date(const core::PageData& page);

struct ContentAge {
  std::int64_t days = 0;  // whole days, truncated toward zero; negative for the future
  bool exceeds = false;   // days > limit
};
ContentAge content_age_exceeds(ContentDate date, std::int64_t limit_days,
                               std::chrono::system_clock::time_point now);

// "YYYY-MM-DD (N days old)".
std::string stale_date_detail(ContentDate date, std::int64_t age_days);

// The detail of the stale-content finding for `page`, or none when the page
// has no content date or it is not older than `stale_days` (the threshold;
// values beyond the signed range count as no limit reached).
std::optional<std::string> stale_content_detail(const core::PageData& page,
                                                std::uint64_t stale_days,
                                                std::chrono::system_clock::time_point now);

}  // namespace quarnel::analysis
