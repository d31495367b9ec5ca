/*
 * Pins down what the date functions accept, refuse and write. Expected instants are built by at
 * from calendar parts through std::chrono, so a reading test doesn't depend on the formatter. The
 * writing test also feeds formatted texts back to the parser.
 */
#include "core/records/timestamp.h"

#include <gtest/gtest.h>

namespace quarnel::core {
namespace {

using namespace std::chrono;

Timestamp at(int y, unsigned m, unsigned d, int h = 0, int mi = 0, int s = 0) {
  return Timestamp{sys_days{year{y} / month{m} / day{d}}} + hours{h} + minutes{mi} + seconds{s};
}

TEST(Timestamp, Rfc3339ReadsFractionsAndOffsets) {
  EXPECT_EQ(parse_rfc3339("2026-01-02T03:04:05Z"), at(2026, 1, 2, 3, 4, 5));
  EXPECT_EQ(parse_rfc3339("2026-01-02t03:04:05z"), at(2026, 1, 2, 3, 4, 5));
  EXPECT_EQ(parse_rfc3339("2026-01-02T03:04:05.123Z"), at(2026, 1, 2, 3, 4, 5) + milliseconds{123});
  EXPECT_EQ(parse_rfc3339("2026-01-02T03:04:05.123456Z"), at(2026, 1, 2, 3, 4, 5) + microseconds{123456});
  EXPECT_EQ(parse_rfc3339("2026-01-02T03:04:05.123456789Z"),
            at(2026, 1, 2, 3, 4, 5) + nanoseconds{123456789});
  // The offset moves the clock back to 01:34:05, while the fraction stays as it is.
  EXPECT_EQ(parse_rfc3339("2026-01-02T03:04:05.5+01:30"),
            at(2026, 1, 2, 1, 34, 5) + milliseconds{500});
  // A '-' offset is added, which here carries the time over midnight into the next year.
  EXPECT_EQ(parse_rfc3339("2025-12-31T23:00:00-02:00"), at(2026, 1, 1, 1, 0, 0));
  EXPECT_EQ(parse_rfc3339("2016-12-31T23:59:60Z"), at(2017, 1, 1));
  // Apart from the empty text, these fail for a missing time or zone, a day, month, hour or minute
  // out of range, a point without digits, a space for the 'T', an offset without its colon, text
  // after the 'Z', or a two-digit year.
  for (std::string_view bad : {"", "2026-01-02", "2026-01-02T03:04:05", "2026-02-30T00:00:00Z",
                               "2026-01-02T24:00:00Z", "2026-01-02T03:04:05.Z", "2026-01-02 03:04:05Z",
                               "2026-01-02T03:04:05+0100", "2026-01-02T03:04:05Zx", "26-01-02T03:04:05Z",
                               "2026-13-02T03:04:05Z", "2026-01-02T03:60:05Z"}) {
    EXPECT_FALSE(parse_rfc3339(bad)) << bad;
  }
}

TEST(Timestamp, Rfc3339WritesZeroThreeSixOrNineDigits) {
  const Timestamp t = at(2026, 1, 2, 3, 4, 5) + nanoseconds{123456789};
  EXPECT_EQ(format_rfc3339(t), "2026-01-02T03:04:05Z");
  EXPECT_EQ(format_rfc3339(t, 3), "2026-01-02T03:04:05.123Z");
  EXPECT_EQ(format_rfc3339(t, 6), "2026-01-02T03:04:05.123456Z");
  EXPECT_EQ(format_rfc3339(t, 9), "2026-01-02T03:04:05.123456789Z");
  // The fraction keeps its leading zeros: 7 ms must be .007, not .7.
  EXPECT_EQ(format_rfc3339(at(2026, 1, 2) + milliseconds{7}, 3), "2026-01-02T00:00:00.007Z");
  // What is written reads back, truncated to the digits written.
  EXPECT_EQ(parse_rfc3339(format_rfc3339(t, 3)), floor<milliseconds>(t));
  EXPECT_EQ(parse_rfc3339(format_rfc3339(t, 6)), floor<microseconds>(t));
  EXPECT_EQ(parse_rfc3339(format_rfc3339(t, 9)), t);
  EXPECT_EQ(format_date(t), "2026-01-02");
  EXPECT_EQ(format_sitemap_datetime(t), "2026-01-02T03:04:05+00:00");
}

TEST(Timestamp, DatesAndDayCounts) {
  EXPECT_EQ(parse_iso_date("2024-02-29"), at(2024, 2, 29));
  EXPECT_FALSE(parse_iso_date("2023-02-29"));
  EXPECT_FALSE(parse_iso_date("2024-2-29"));
  // The last, unfinished day is not counted, although only a minute is lacking.
  EXPECT_EQ(whole_days_between(at(2026, 1, 1), at(2026, 1, 8, 23, 59)), 7);
  // The span is -6 days and 23 hours; rounding down instead of toward zero would give -7.
  EXPECT_EQ(whole_days_between(at(2026, 1, 8), at(2026, 1, 1, 1)), -6);
}

}  // namespace
}  // namespace quarnel::core
