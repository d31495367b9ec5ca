/*
 * Checks that json_time picks the shortest fraction width that loses nothing, and that
 * parse_rfc3339 turns each text back into the same instant.
 */
#include "core/records/time_json.h"

#include <gtest/gtest.h>

namespace quarnel::core {
namespace {

using namespace std::chrono;

TEST(TimeJson, AFractionOnlyWithAsManyDigitsAsItNeeds) {
  const Timestamp second = Timestamp{sys_days{year{2026} / 1 / 2}} + hours{3} + minutes{4} + seconds{5};
  // Widths go up in steps of three, so 120 ms is written .120 rather than .12, and 7 ns takes all
  // nine digits.
  const std::pair<Timestamp, std::string_view> cases[] = {
      {second, "2026-01-02T03:04:05Z"},
      {second + milliseconds{120}, "2026-01-02T03:04:05.120Z"},
      {second + microseconds{123450}, "2026-01-02T03:04:05.123450Z"},
      {second + nanoseconds{7}, "2026-01-02T03:04:05.000000007Z"},
      // Before the epoch the fraction still counts forward from the second.
      {Timestamp{} - milliseconds{1}, "1969-12-31T23:59:59.999Z"},
  };
  for (const auto& [t, text] : cases) {
    EXPECT_EQ(json_time(t), text);
    EXPECT_EQ(parse_rfc3339(json_time(t)), t) << text;
  }
}

}  // namespace
}  // namespace quarnel::core
