// Dates and times of the records: RFC 3339 texts (read with any number of
// fraction digits, written with 0, 3, 6 or 9) and plain "YYYY-MM-DD" dates
// (HTTP dates: core/http/http_date.h). All times are UTC instants.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel::core {

using Timestamp = std::chrono::sys_time<std::chrono::nanoseconds>;

// "2026-01-02T03:04:05Z", "2026-01-02t03:04:05.5+01:00": date, 'T' (either
// case), time with optional fraction, then 'Z' (either case) or an offset.
// Calendar and clock ranges are checked; a leap second (:60) is accepted and
// counts as the next second.
std::optional<Timestamp> parse_rfc3339(std::string_view text);

// Exactly "YYYY-MM-DD", a real calendar date; midnight UTC.
std::optional<Timestamp> parse_iso_date(std::string_view text);

// UTC with 'Z'; `fraction_digits` is 0, 3, 6 or 9 (others round down to one
// of these).
std::string format_rfc3339(Timestamp t, int fraction_digits = 0);
// "%Y-%m-%d".
std::string format_date(Timestamp t);
// "%Y-%m-%dT%H:%M:%S+00:00", as sitemaps write a date and time.
std::string format_sitemap_datetime(Timestamp t);

// Whole days from `from` to `to`, rounded toward zero (negative when `to` is
// earlier).
std::int64_t whole_days_between(Timestamp from, Timestamp to);

}  // namespace quarnel::core
