#include "fetch/retry_policy.h"

#include <algorithm>

namespace quarnel::fetch {

using namespace std::chrono_literals;

std::chrono::milliseconds retry_delay(std::uint32_t n, std::chrono::milliseconds base) {
  auto d = base * (std::int64_t{1} << std::min<std::uint32_t>(n, 8));
  return std::min<std::chrono::milliseconds>(d, 60s);
}

}  // namespace quarnel::fetch
