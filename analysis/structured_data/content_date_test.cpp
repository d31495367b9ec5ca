/*
 * Checks the date readers, the collection from JSON-LD and meta values, the age arithmetic and the
 * final wording. Most tests are tables of input and expected result, built with two helpers for
 * instants and pages. Time is passed in as a fixed value, so results do not depend on the day the
 * tests run.
 */
#include "analysis/structured_data/content_date.h"

#include <gtest/gtest.h>

#include "analysis/structured_data/test_values.h"

namespace quarnel::analysis {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// Builds the expected UTC instant. It does not check the calendar date, so callers must pass a
// real one.
ContentDate at(int y, unsigned m, unsigned d, hours h = 0h, minutes min = 0min, seconds s = 0s,
               microseconds us = 0us) {
  return ContentDate(sys_days(year(y) / month(m) / day(d))) + h + min + s + us;
}

TEST(ParseContentDate, ReadingsInOrder) {
  // Besides accepted forms, the rows pin near misses: an offset without its colon, a space before
  // the offset, one-digit months and a missing seconds field all give none. The row at 23:30 with
  // offset -01:30 checks that the conversion can move the date to the next day.
  const std::pair<std::string, std::optional<ContentDate>> cases[] = {
      {"2024-05-01T10:00:00+02:00", at(2024, 5, 1, 8h)},
      {"2024-05-01T10:00:00Z", at(2024, 5, 1, 10h)},
      {"2024-05-01t10:00:00z", at(2024, 5, 1, 10h)},
      {"2024-05-01 23:30:00-01:30", at(2024, 5, 2, 1h)},
      {"2024-05-01T10:00:00.123456789Z", at(2024, 5, 1, 10h, 0min, 0s, 123456us)},
      {"2024-05-01T10:00:00.5+00:00", at(2024, 5, 1, 10h, 0min, 0s, 500000us)},
      {" 2024-05-01T10:20:30 ", at(2024, 5, 1, 10h, 20min, 30s)},
      {"2024-05-01 10:20:30", at(2024, 5, 1, 10h, 20min, 30s)},
      {"2024-05-01", at(2024, 5, 1)},
      {"2024-02-29", at(2024, 2, 29)},
      {"May 1, 2024", std::nullopt},
      {"2024/05/01", std::nullopt},
      {"2023-02-29", std::nullopt},             // no such day
      {"2024-13-01", std::nullopt},
      {"2024-05-01T24:00:00Z", std::nullopt},
      {"2024-05-01T10:00Z", std::nullopt},      // seconds needed
      {"2024-05-01T10:00:00.5", std::nullopt},  // a fraction only with an offset
      {"2024-05-01T10:00:00+0200", std::nullopt},
      {"2024-05-01T10:00:00 +02:00", std::nullopt},
      {"2024-5-1", std::nullopt},
      {"2024-05", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(parse_content_date(text), want) << text;
}

// Omitted meta values stay unset, which differs from set but unreadable. Note the order: modified
// comes before published.
core::PageData page_with(std::vector<std::string> blocks,
                         std::optional<std::string> modified = std::nullopt,
                         std::optional<std::string> published = std::nullopt) {
  core::PageData page;
  page.structured.json_ld = std::move(blocks);
  page.article_modified = std::move(modified);
  page.article_published = std::move(published);
  return page;
}

TEST(LatestContentDate, JsonLdDatesAndArticleMeta) {
  struct Case {
    std::string name;
    core::PageData page;
    std::optional<ContentDate> want;
  };
  // In the row where the published meta value wins, midnight at +01:00 is 23:00 UTC on the day
  // before, still later than the JSON-LD date. In the row with a nested object, the member "a"
  // holds a readable date but its name does not count, so the result is none.
  const Case cases[] = {
      {"none", page_with({}), std::nullopt},
      {"graph element counts",
       page_with({R"({"@graph": [{"@type": "WebPage", "dateModified": "2023-03-04"}]})"}),
       at(2023, 3, 4)},
      {"latest of several, across blocks; other date names do not count",
       page_with({R"({"datePublished": "2020-01-01", "dateCreated": "2025-01-01"})",
                  R"([{"dateModified": "2021-06-01T12:00:00Z"}, {"uploadDate": "2026-01-01"}])"}),
       at(2021, 6, 1, 12h)},
      {"a date member holding an object is ignored with everything below",
       page_with({R"({"datePublished": {"dateModified": "2024-01-01"}, "a": "2025-01-01"})"}),
       std::nullopt},
      {"unreadable texts and blocks are skipped",
       page_with({"{", R"({"datePublished": "May 1, 2024", "dateModified": "2024/05/01"})"}),
       std::nullopt},
      {"a commented block is read",
       page_with({"<!--\n{\"dateModified\": \"2022-02-02\"}\n-->"}), at(2022, 2, 2)},
      {"meta published newer than every JSON-LD date decides",
       page_with({R"({"dateModified": "2022-01-01"})"}, "2021-01-01", "2023-01-01T00:00:00+01:00"),
       at(2022, 12, 31, 23h)},
      {"unreadable meta ignored", page_with({}, "yesterday", "2019-09-09"), at(2019, 9, 9)},
  };
  for (const Case& c : cases) EXPECT_EQ(latest_content_date(c.page), c.want) << c.name;
}

TEST(CollectJsonLdDates, DeepValuesDoNotExhaustTheStack) {
  core::json::Object leaf;
  leaf.insert_or_assign("dateModified", core::json::Value("2024-01-02"));
  // The date sits under 500,000 arrays inside 500,000 objects, a depth at which one call per level
  // would risk running out of call stack. Finding it also shows that the walk passes through both
  // kinds of container.
  core::json::Value deep = test_values::nested_objects(
      test_values::nested_arrays(core::json::Value(std::move(leaf)), 500'000), "about", 500'000);
  std::vector<ContentDate> dates;
  collect_jsonld_dates(deep, dates);
  EXPECT_EQ(dates, std::vector<ContentDate>{at(2024, 1, 2)});
  test_values::dismantle(deep);
}

TEST(ContentAgeExceeds, WholeDaysStrictlyAboveTheLimit) {
  const ContentDate date = at(2024, 1, 1);
  // Builds the clock reading from the date itself, so the duration passed in is exactly the age
  // under test.
  auto now = [&](auto after) { return system_clock::time_point(date.time_since_epoch() + after); };
  struct Case {
    system_clock::time_point now;
    std::int64_t days;
    bool exceeds;
  };
  // With a limit of 365, an age of 365 days and 23 hours truncates to 365 and does not exceed it;
  // 366 days does. The last row shows truncation toward zero, where rounding down would give -1.
  const Case cases[] = {
      {now(36h), 1, false},
      {now(days(365) + 23h), 365, false},
      {now(days(366)), 366, true},
      {now(-days(400)), -400, false},
      {now(-12h), 0, false},
  };
  for (const Case& c : cases) {
    const ContentAge age = content_age_exceeds(date, 365, c.now);
    EXPECT_EQ(age.days, c.days);
    EXPECT_EQ(age.exceeds, c.exceeds) << c.days;
  }
}

TEST(StaleContentDetail, DateAndAge) {
  const auto now = system_clock::time_point((sys_days(2024y / 5 / 30) + 10h).time_since_epoch());
  // From 08:00 on 15 January 2023 to 10:00 on 30 May 2024 is 501 days and two hours; the hours are
  // dropped.
  EXPECT_EQ(stale_content_detail(page_with({}, "2023-01-15T08:00:00Z"), 365, now),
            "2023-01-15 (501 days old)");
  // 1 June 2023 is 364 whole days back, just inside the limit.
  EXPECT_EQ(stale_content_detail(page_with({}, "2023-06-01"), 365, now), std::nullopt);
  // A future date has a negative age, so it is not stale even with a limit of 0.
  EXPECT_EQ(stale_content_detail(page_with({}, "2030-01-01"), 0, now), std::nullopt);
  EXPECT_EQ(stale_content_detail(page_with({}), 0, now), std::nullopt);
  // The age is about 739,000 days. The largest threshold must still hold it back, which would fail
  // if the limit wrapped to a negative number.
  EXPECT_EQ(stale_content_detail(page_with({}, "0001-01-01"), UINT64_MAX, now), std::nullopt);
  // The year is padded to four digits, and a late hour does not push the printed day forward.
  EXPECT_EQ(stale_date_detail(at(987, 3, 9, 23h), 5), "0987-03-09 (5 days old)");
}

}  // namespace
}  // namespace quarnel::analysis
