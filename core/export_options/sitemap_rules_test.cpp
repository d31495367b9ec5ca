/*
 * Checks the per-entry rules with small fixed inputs, mostly at their edges: the last list
 * element, a limit hit exactly, and missing depth, age or header. Values are passed in directly,
 * with no crawl or JSON involved, and the current time is a parameter, so results do not depend on
 * the clock.
 */
#include "core/export_options/sitemap_rules.h"

#include <gtest/gtest.h>

namespace quarnel::core {
namespace {

using namespace std::chrono;

TEST(SitemapRules, PriorityByDepthAndByAge) {
  const PriorityRule depth = std::vector<float>{1.0f, 0.8f};
  EXPECT_EQ(entry_priority(depth, 0, std::nullopt), 1.0f);
  EXPECT_EQ(entry_priority(depth, 1, std::nullopt), 0.8f);
  EXPECT_EQ(entry_priority(depth, 9, std::nullopt), 0.8f);
  EXPECT_EQ(entry_priority(depth, std::nullopt, std::nullopt), 0.8f);  // no link from the start reaches it
  // An empty depth list gives no value, the same result as the none rule below.
  EXPECT_FALSE(entry_priority(PriorityRule{std::vector<float>{}}, 0, std::nullopt));
  EXPECT_FALSE(entry_priority(PriorityRule{}, 0, 3));
  EXPECT_EQ(entry_priority(PriorityRule{0.3f}, 5, std::nullopt), 0.3f);

  const PriorityRule age = std::vector<std::pair<std::uint32_t, float>>{{7, 1.0f}, {30, 0.5f}};
  EXPECT_EQ(entry_priority(age, 0, 3), 1.0f);
  // The limit is inclusive: age 7 still belongs to the 7-day pair, and age 10 moves on to the
  // 30-day pair.
  EXPECT_EQ(entry_priority(age, 0, 7), 1.0f);
  EXPECT_EQ(entry_priority(age, 0, 10), 0.5f);
  EXPECT_EQ(entry_priority(age, 0, 400), 0.5f);
  EXPECT_FALSE(entry_priority(age, 0, std::nullopt));
  // Shows that pairs are tried as listed. Age 3 already fits the 30-day limit, so the tighter
  // 7-day pair after it is not reached.
  const PriorityRule reversed = std::vector<std::pair<std::uint32_t, float>>{{30, 0.5f}, {7, 1.0f}};
  EXPECT_EQ(entry_priority(reversed, 0, 3), 0.5f);

  EXPECT_EQ(clamp_priority(1.5f), 1.0f);
  EXPECT_EQ(clamp_priority(-0.2f), 0.0f);
  EXPECT_EQ(clamp_priority(0.4f), 0.4f);
}

TEST(SitemapRules, ChangeFrequency) {
  const ChangeFreqRule age =
      std::vector<std::pair<std::uint32_t, ChangeFreq>>{{1, ChangeFreq::daily}, {30, ChangeFreq::monthly}};
  EXPECT_EQ(entry_changefreq(age, 0, 0), ChangeFreq::daily);
  // Age 31 is past both limits and falls back to the last pair.
  EXPECT_EQ(entry_changefreq(age, 0, 31), ChangeFreq::monthly);
  EXPECT_EQ(entry_changefreq(ChangeFreqRule{ChangeFreq::never}, 3, std::nullopt), ChangeFreq::never);
  // A one-element list acts like a fixed value, since depth 4 is capped to index 0.
  EXPECT_EQ(entry_changefreq(ChangeFreqRule{std::vector<ChangeFreq>{ChangeFreq::always}}, 4, std::nullopt),
            ChangeFreq::always);
}

TEST(SitemapRules, LastModAndAge) {
  // The default request takes lastmod from the header, so no rule is set for the first checks.
  SitemapOptions o;
  const auto header = std::optional<std::string_view>("Sun, 06 Nov 1994 08:49:37 GMT");
  auto lm = entry_lastmod(o, header);
  ASSERT_TRUE(lm);
  EXPECT_EQ(lm->text, "1994-11-06");
  o.lastmod_datetime = true;
  EXPECT_EQ(entry_lastmod(o, header)->text, "1994-11-06T08:49:37+00:00");
  EXPECT_FALSE(entry_lastmod(o, std::nullopt));
  // A header that is not an HTTP date counts as absent.
  EXPECT_FALSE(entry_lastmod(o, std::optional<std::string_view>("yesterday")));

  o.lastmod = LastMod{std::in_place_index<lastmod::kCustom>, "2026-01-02"};
  EXPECT_EQ(entry_lastmod(o, header)->text, "2026-01-02");  // a date stays as given
  // The offset is converted to UTC, so 10:00 at +02:00 is written as 08:00. With lastmod_datetime
  // off, only the date of that instant remains.
  o.lastmod = LastMod{std::in_place_index<lastmod::kCustom>, "2026-01-02T10:00:00+02:00"};
  EXPECT_EQ(entry_lastmod(o, header)->text, "2026-01-02T08:00:00+00:00");
  o.lastmod_datetime = false;
  EXPECT_EQ(entry_lastmod(o, header)->text, "2026-01-02");
  o.lastmod = LastMod{std::in_place_index<lastmod::kNone>};
  EXPECT_FALSE(entry_lastmod(o, header));
  EXPECT_FALSE(entry_age_days(std::nullopt, Timestamp{}));

  const Timestamp now = *parse_rfc3339("2026-01-12T12:00:00Z");
  // The text can stay empty because the age is computed from the instant alone. The gap is 10 days
  // and 4 hours, and only whole days count.
  const EntryLastMod ten_days{*parse_rfc3339("2026-01-02T08:00:00Z"), ""};
  EXPECT_EQ(entry_age_days(ten_days, now), 10);
}

// Each step repairs the previous fault before adding the next, because the check returns only the
// first one it meets.
TEST(SitemapRules, ChecksBeforeWriting) {
  SitemapOptions o;
  EXPECT_TRUE(check_sitemap_options(o).ok());
  o.max_urls_per_file = 0;
  EXPECT_EQ(check_sitemap_options(o).error(), "max_urls_per_file must be > 0");
  o.max_urls_per_file = 10;
  o.exclude_patterns = {"(unclosed"};
  // The part after the colon is RE2's own error text.
  EXPECT_EQ(check_sitemap_options(o).error(), "invalid sitemap pattern '(unclosed': missing ): (unclosed");
  o.exclude_patterns.clear();
  // Month and day need two digits, so this fits neither accepted format.
  o.lastmod = LastMod{std::in_place_index<lastmod::kCustom>, "2026-1-2"};
  EXPECT_EQ(check_sitemap_options(o).error(), "custom lastmod '2026-1-2' is not YYYY-MM-DD or RFC 3339");
  // Fractional seconds are allowed in a custom date and time.
  o.lastmod = LastMod{std::in_place_index<lastmod::kCustom>, "2026-01-02T00:00:00.25Z"};
  EXPECT_TRUE(check_sitemap_options(o).ok());
}

}  // namespace
}  // namespace quarnel::core
