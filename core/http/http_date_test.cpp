/*
 * Checks parse_http_date and parse_retry_after, each against a table of texts and expected
 * results. Both tests pass a fixed `now`, so centuries and waits come out the same on every run.
 * The expected instants are built from calendar parts with a small helper, and each table ends
 * with the texts that must give no value.
 */
#include "core/http/http_date.h"

#include <gtest/gtest.h>

#include <string>

#include "core/http/retry_after.h"

namespace quarnel::core::http {
namespace {

using namespace std::chrono;

// Nothing is checked here: the date must be a real one, and an hour, minute or second past its
// range would carry over into the next unit.
sys_seconds at(int y, unsigned m, unsigned d, int h = 0, int mi = 0, int s = 0) {
  return sys_seconds{sys_days{year{y} / month{m} / day{d}}} + hours{h} + minutes{mi} + seconds{s};
}

TEST(ParseHttpDate, TheThreeFormsAndTheirVariants) {
  // With `now` in March 2026, the year 76 reads as 2076, but 77 would lie more than 50 years ahead
  // and falls back to 1977, as 94 does to 1994.
  const sys_seconds now = at(2026, 3, 1);
  // The rows with a zone reach this instant by taking the offset off: 10:49:37 +0200 is 08:49:37
  // UTC, and so is 03:49:37 EST, five hours behind.
  const sys_seconds nov6 = at(1994, 11, 6, 8, 49, 37);
  struct Case {
    std::string text;
    std::optional<sys_seconds> expected;
  } cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", nov6},
      {"  Sun, 06 Nov 1994 08:49:37 GMT ", nov6},
      {"sun, 06 nov 1994 08:49:37 gmt", nov6},
      {"Sunday, 06-Nov-94 08:49:37 GMT", nov6},
      {"Sun Nov  6 08:49:37 1994", nov6},
      {"Sun Nov 06 08:49:37 1994", nov6},
      // A weekday that does not match the date says nothing more.
      {"Mon, 06 Nov 1994 08:49:37 GMT", nov6},
      {"Friday, 06-Nov-94 08:49:37 GMT", nov6},
      {"Wed Nov  6 08:49:37 1994", nov6},
      // Zones, and the parts RFC 5322 lets go.
      {"Sun, 06 Nov 1994 08:49:37 +0100", nov6 - hours{1}},
      {" 6 Nov 1994 10:49:37 +0200 ", nov6},
      {"6 Nov 1994 08:49:37 -0000", nov6},
      {"Sun, 06 Nov 1994 03:49:37 EST", nov6},
      {"Sun, 06 Nov 1994 08:49 GMT", nov6 - seconds{37}},
      {"Sun, 06 Nov 1994 08:49:60 GMT", at(1994, 11, 6, 8, 49, 59)},
      {"Thu, 01 Jan 1970 00:00:00 GMT", at(1970, 1, 1)},
      {"Wed, 31 Dec 1969 23:59:59 GMT", at(1969, 12, 31, 23, 59, 59)},
      // Two-digit years: the nearest year not more than 50 years ahead.
      {"Thursday, 01-Jan-30 00:00:00 GMT", at(2030, 1, 1)},
      {"Tuesday, 01-Jan-69 00:00:00 GMT", at(2069, 1, 1)},
      {"Monday, 01-Jan-76 00:00:00 GMT", at(2076, 1, 1)},
      {"Saturday, 01-Jan-77 00:00:00 GMT", at(1977, 1, 1)},
      {"Sun, 06 Nov 94 08:49:37 GMT", nov6},
      // Not dates.
      {"", std::nullopt},
      {"yesterday", std::nullopt},
      {"1994-11-06", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 UTC", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37", std::nullopt},
      {"Sun, 31 Feb 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 30 Feb 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Xyz 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 24:00:00 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 GMT trailing", std::nullopt},
      {"Sun Nov  6 08:49 1994", std::nullopt},
      {"Sun, 06 Nov 10000 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 1899 08:49:37 GMT", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_http_date(c.text, now), c.expected) << c.text;
}

TEST(ParseRetryAfter, SecondsOrAnHttpDate) {
  // The 250 ms prove that a wait runs from the exact instant, not from a whole second: 07:28:30 is
  // 29750 ms away, while 07:28:00 is already past and gives zero.
  const system_clock::time_point now = at(2015, 10, 21, 7, 28, 0) + milliseconds(250);
  struct Case {
    std::string text;
    // Seconds convert to this type without loss, so kLongestRetryAfter compares as 1,000,000,000
    // ms.
    std::optional<milliseconds> expected;
  } cases[] = {
      {"120", seconds{120}},  // callers cap it
      {" +10 ", seconds{10}},
      {"1.5", milliseconds{1500}},
      {"2e1", seconds{20}},
      {"0", milliseconds{0}},
      {"-0", milliseconds{0}},
      {"99999999999999999999999", kLongestRetryAfter},
      {"1e400", kLongestRetryAfter},
      {"Wed, 21 Oct 2015 07:28:30 GMT", milliseconds{29750}},
      {"Wednesday, 21-Oct-15 07:29:00 GMT", milliseconds{59750}},
      {"Wed Oct 21 07:28:00 2015", milliseconds{0}},  // already past
      {"Tue, 20 Oct 2015 07:28:00 GMT", milliseconds{0}},
      {"Thu, 21 Oct 2100 07:28:00 GMT", kLongestRetryAfter},
      {"-1", std::nullopt},
      {"-0.5", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"1.5s", std::nullopt},
      {"soon", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_retry_after(c.text, now), c.expected) << c.text;
}

}  // namespace
}  // namespace quarnel::core::http
