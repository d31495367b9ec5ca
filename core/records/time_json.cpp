/*
 * Writes a time with the shortest fraction that keeps its nanoseconds.
 */
#include "core/records/time_json.h"

#include <cstdint>

namespace quarnel::core {

std::string json_time(Timestamp t) {
  std::int64_t nanos = t.time_since_epoch().count() % 1000000000;
  // The remainder is negative before the epoch: 1 ms earlier gives -1000000, which becomes
  // 999000000 and so takes 3 digits.
  if (nanos < 0) nanos += 1000000000;
  const int digits = nanos == 0 ? 0 : nanos % 1000000 == 0 ? 3 : nanos % 1000 == 0 ? 6 : 9;
  return format_rfc3339(t, digits);
}

}  // namespace quarnel::core
