// Reading a Retry-After field (RFC 9110, section 10.2.3): a number of
// seconds or an HTTP date. The seconds are read leniently, as servers write
// them: an optional "+", and a fraction or exponent ("1.5", "2e1"). The wait
// is never negative (a date in the past asks for none) and is held to a
// million seconds, so no caller's arithmetic overflows; each caller caps it
// to the longest wait it allows.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace quarnel::core::http {

inline constexpr std::chrono::seconds kLongestRetryAfter{1'000'000};

// None for anything else: text, a negative number, a lone sign.
std::optional<std::chrono::milliseconds> parse_retry_after(
    std::string_view text,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace quarnel::core::http
