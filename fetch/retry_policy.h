// How long to wait before repeating a request, and what a Retry-After
// header asks for.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quarnel::fetch {

inline constexpr std::uint32_t kThrottleRetryLimit = 4;
inline constexpr std::chrono::milliseconds kRetryBaseDelay{250};

// min(base x 2^min(n, 8), 60 s) for the n-th repetition (from 0).
std::chrono::milliseconds retry_delay(std::uint32_t n,
                                      std::chrono::milliseconds base = kRetryBaseDelay);

// Delay seconds ("120", "+10", "1.5"); an HTTP date, a negative number or
// other text gives none. Values beyond a minute are capped at a minute,
// which is all any wait of the fetcher allows.
std::optional<std::chrono::steady_clock::duration> parse_retry_after(std::string_view text);

}  // namespace quarnel::fetch
