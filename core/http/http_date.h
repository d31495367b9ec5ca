// Reading the dates of HTTP fields (Last-Modified, Date, Retry-After): every
// form a recipient must take (RFC 9110, section 5.6.7), read as browsers
// and caches read them:
//   IMF-fixdate  "Sun, 06 Nov 1994 08:49:37 GMT", also with any RFC 5322
//                zone ("+0100", "EST") and without the seconds or weekday;
//   RFC 850      "Sunday, 06-Nov-94 08:49:37 GMT", a two-digit year being
//                the nearest year that is not more than 50 years ahead;
//   asctime      "Sun Nov  6 08:49:37 1994".
// Weekday and month names in any case; a weekday that does not match the
// date is let be (it says nothing the date does not). Whole seconds, UTC; a
// leap second reads as the last second of its minute. Years 1900 to 9999.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace quarnel::core::http {

// `now` fixes the century of a two-digit year.
std::optional<std::chrono::sys_seconds> parse_http_date(
    std::string_view text,
    std::chrono::sys_seconds now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));

}  // namespace quarnel::core::http
