// The HTTP date text of conditional requests (If-Modified-Since).
#pragma once

#include <chrono>
#include <string>

namespace quarnel::mirror {

// "Sun, 06 Nov 1994 08:49:37 GMT": UTC, cut to the whole second at or
// before `time`, English names (the IMF-fixdate form of HTTP dates).
std::string format_http_date(std::chrono::system_clock::time_point time);

}  // namespace quarnel::mirror
