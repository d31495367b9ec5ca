/*
 * Checks by fixed examples, with no database opened, how crawl states, unsigned decimals and RFC
 * 3339 times are read, and how states and times are written.
 */
#include "store/meta.h"

#include <gtest/gtest.h>

namespace quarnel::store {
namespace {

TEST(Meta, CrawlStateTexts) {
  EXPECT_EQ(state_text(CrawlState::analysing), "analysing");
  EXPECT_EQ(parse_crawl_state("finished"), CrawlState::finished);
  EXPECT_EQ(parse_crawl_state("Running"), std::nullopt);
  EXPECT_EQ(crawl_state_or_idle(std::nullopt), CrawlState::idle);
  EXPECT_EQ(crawl_state_or_idle("stopped"), CrawlState::idle);
  EXPECT_EQ(crawl_state_or_idle("paused"), CrawlState::paused);
}

TEST(Meta, DecimalReading) {
  // The two 20-digit texts straddle the limit: 2^64-1 still reads, one more overflows to none.
  const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
      {"", std::nullopt},  {"-5", std::nullopt}, {"12a", std::nullopt},
      {"+", std::nullopt}, {"+7", 7},            {"007", 7},
      {"18446744073709551615", UINT64_MAX},      {"18446744073709551616", std::nullopt},
      {" 1", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_decimal_u64(text), expected) << text;
}

TEST(Meta, Rfc3339) {
  EXPECT_EQ(rfc3339_utc(0, 0), "1970-01-01T00:00:00+00:00");
  EXPECT_EQ(rfc3339_utc(1700000000, 120000000), "2023-11-14T22:13:20.120+00:00");
  // 1000 ns is one microsecond, which three digits would lose, so six are written.
  EXPECT_EQ(rfc3339_utc(1700000000, 1000), "2023-11-14T22:13:20.000001+00:00");
  EXPECT_EQ(rfc3339_utc(1700000000, 7), "2023-11-14T22:13:20.000000007+00:00");
  // The fraction counts by place: .12 is 120000000 ns, not 12.
  EXPECT_EQ(parse_rfc3339("2023-11-14T22:13:20.12+00:00"), (UtcTime{1700000000, 120000000}));
  // Taking off the two-hour offset crosses midnight, back to 22:13:20 on the 14th.
  EXPECT_EQ(parse_rfc3339("2023-11-15T00:13:20+02:00"), (UtcTime{1700000000, 0}));
  EXPECT_EQ(parse_rfc3339("2023-11-14T22:13:20Z"), (UtcTime{1700000000, 0}));
  EXPECT_EQ(parse_rfc3339("2023-02-29T00:00:00Z"), std::nullopt);
  EXPECT_EQ(parse_rfc3339("yesterday"), std::nullopt);
  // The clock's value varies, so this checks just that the written form reads back.
  const std::string now = rfc3339_now();
  EXPECT_TRUE(parse_rfc3339(now).has_value()) << now;
}

}  // namespace
}  // namespace quarnel::store
