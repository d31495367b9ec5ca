// Reading the dates of HTTP headers (Last-Modified): the RFC 2822 form with
// any zone, else the IMF-fixdate form. Whole seconds, UTC; nothing before
// 1970 and nothing that is not a date.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace quarnel::mirror {

std::optional<std::chrono::system_clock::time_point> parse_http_date(std::string_view text);

}  // namespace quarnel::mirror
