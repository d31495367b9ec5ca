/*
 * Pins down how form text turns into a stored schedule, with no service or runtime started. Date
 * parsing is checked on its own first, then through whole schedules built from a small form
 * helper, and last the export choices. The current time is passed in as a fixed value, so results
 * that count from it can be compared exactly.
 */
#include "app/backend/service/schedule_form.h"

#include <gtest/gtest.h>

namespace quarnel::app {
namespace {

TEST(ScheduleForm, DateAndTimeReadAsTheDateParserReadsThem) {
  const std::pair<std::string, std::string> refused[] = {
      {"2025-02-30 10:00", "input is out of range"},
      {"2025-13-01 10:00", "input is out of range"},
      {"2025-01-05 24:00", "input is out of range"},
      {"2025-01-05 10:00:00", "trailing input"},
      {"tomorrow", "input contains invalid characters"},
      {"2025-01-05", "premature end of input"},
      {"", "premature end of input"},
      {"2025/01/05 10:00", "input contains invalid characters"},
  };
  // The message is compared word for word, so a change in the parser's wording fails here too.
  for (const auto& [text, message] : refused) {
    auto parsed = parse_local_minutes(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error(), message) << text;
  }
  auto parsed = parse_local_minutes("2025-01-05 09:07");
  ASSERT_TRUE(parsed);
  // Seconds cannot be typed, so they must read back as zero.
  EXPECT_EQ(service::format_local_date_time(*parsed, "%Y-%m-%d %H:%M:%S"), "2025-01-05 09:07:00");
  EXPECT_TRUE(parse_local_minutes("2025-1-5 9:07"));  // one digit is enough
}

// The blanks around the name and the URL are deliberate: the name must keep them, while the URL
// must lose both the spaces and the tab.
NewSchedule form(ScheduleCadence cadence, ScheduleExportChoice choice = ScheduleExportChoice::none) {
  return {"Nightly  ", "  https://s.test/ \t", std::nullopt, std::move(cadence), choice};
}

TEST(ScheduleForm, TheFormBecomesACompleteCrawlSchedule) {
  core::CrawlConfig defaults;
  // Three threads mark the defaults, to show they are carried over; the old start URL must be
  // replaced, not added to.
  defaults.threads = 3;
  defaults.start_urls = {"https://old.test/"};
  const core::Timestamp now{std::chrono::seconds(1'700'000'000)};
  auto built = schedule_from_form(form(cadence::Weekly{"10:30", 7}), defaults, "/data", now);
  ASSERT_TRUE(built);
  EXPECT_EQ(built->id, "");
  EXPECT_EQ(built->name, "Nightly  ");  // as typed
  // Weekday 7 of the form is stored as 0, while the time stays text.
  EXPECT_EQ(std::get<service::WeeklySpec>(built->spec), (service::WeeklySpec{0, "10:30"}));
  const auto& action = std::get<service::CrawlAction>(built->action);
  ASSERT_TRUE(action.config);
  EXPECT_EQ(action.config->start_urls, std::vector<std::string>{"https://s.test/"});
  EXPECT_EQ(action.config->threads, 3u);
  EXPECT_EQ(action.name, "Nightly  ");
  EXPECT_FALSE(action.profile);
  EXPECT_EQ(built->created_at, now);
  EXPECT_TRUE(built->enabled);
  EXPECT_TRUE(built->exports.empty());

  auto at = schedule_from_form(form(cadence::OnceAt{"2025-02-30 10:00"}), defaults, "/data", now);
  // An unreadable date fails the whole schedule, with the parser's own message passed on
  // unchanged.
  ASSERT_FALSE(at);
  EXPECT_EQ(at.error(), "input is out of range");

  auto in = schedule_from_form(form(cadence::OnceIn{24}), defaults, "/data", now);
  ASSERT_TRUE(in);
  // 24 hours on from 1700000000 is 1700086400; converting the expected value to local time too
  // keeps this true in any time zone.
  EXPECT_EQ(std::get<service::OnceSpec>(in->spec).at, service::to_local_date_time(now + std::chrono::hours(24)));
}

TEST(ScheduleForm, ExportChoicesWriteIntoTheCrawlsExportFolder) {
  const std::pair<ScheduleExportChoice, std::size_t> cases[] = {
      {ScheduleExportChoice::none, 0}, {ScheduleExportChoice::csv_internal, 1},
      {ScheduleExportChoice::xlsx_internal_issues, 2}, {ScheduleExportChoice::xml_internal_issues, 2}};
  for (const auto& [choice, count] : cases) {
    auto built = schedule_from_form(form(cadence::Daily{"03:00"}, choice), {}, "/data", core::Timestamp{});
    ASSERT_TRUE(built);
    ASSERT_EQ(built->exports.size(), count);
    for (const core::ExportSpec& spec : built->exports) {
      // The braces stay in the folder as written; no crawl name is filled in when the schedule is
      // built.
      EXPECT_EQ(spec.dir, "/data/exports/{crawl}");
      EXPECT_FALSE(spec.csv_bom);
    }
  }
  auto two = schedule_from_form(form(cadence::Daily{"03:00"}, ScheduleExportChoice::ndjson_internal_issues), {},
                                "/data", core::Timestamp{});
  ASSERT_TRUE(two);
  // Order matters here: the internal tab comes first, the findings second.
  EXPECT_EQ(two->exports[0].format, core::Format::ndjson);
  EXPECT_EQ(std::get<core::TabExport>(two->exports[0].kind), (core::TabExport{core::Tab::internal, std::nullopt}));
  EXPECT_EQ(std::get<core::BulkExport>(two->exports[1].kind).id, core::BulkExportId::findings);
}

}  // namespace
}  // namespace quarnel::app
