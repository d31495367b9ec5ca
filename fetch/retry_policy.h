// How long to wait before repeating a request.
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

}  // namespace quarnel::fetch
