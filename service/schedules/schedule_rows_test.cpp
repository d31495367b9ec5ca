/*
 * Tests the rows against a service opened on a temporary directory. Storing a schedule matters
 * here only to its next run, as the other fields checked come from the schedule passed in or from
 * the running set. The first test fixes the next run by a function of its own, so the clock plays
 * no part; the others go through schedule_row and check other fields.
 */
#include "service/schedules/schedule_rows.h"

#include <gtest/gtest.h>

#include "service/service.h"
#include "service/service_testing.h"

namespace quarnel::service {
namespace {

using quarnel::testing::TempDir;
using testing::open_or_die;
using testing::small_options;

struct Rows {
  // Declared before the service, so it is created first and destroyed last: the service never
  // outlives its directory.
  TempDir dir{"quarnel-rows"};
  Service service = open_or_die(small_options(dir / "data"));
  void store(const std::vector<Schedule>& schedules) {
    // Replaces the whole list. A failed ASSERT here leaves only this function, and the calling
    // test goes on.
    ASSERT_TRUE(service.modify_settings([&](Settings& s) { s.schedules = schedules; }));
  }
};

Schedule daily(std::string id, bool enabled) {
  Schedule s;
  s.id = std::move(id);
  s.name = "n";
  s.spec = DailySpec{"03:00"};
  // A profile and no config, so the row's target falls back to the profile's name.
  s.action = CrawlAction{std::string("Full"), std::nullopt, std::nullopt};
  s.enabled = enabled;
  return s;
}

core::ExportSpec spec(core::ExportKind kind, core::Format format = core::Format::csv) {
  core::ExportSpec e;
  e.kind = std::move(kind);
  e.format = format;
  return e;
}

TEST(ScheduleRows, NextRunStates) {
  Rows r;
  Schedule on = daily("on", true), off = daily("off", false), gone = daily("gone", true);
  Schedule ran_once = daily("once", true);
  ran_once.spec = OnceSpec{};
  // The last run is what tells Done from Soon when no next run is computed.
  ran_once.last_run = *core::parse_rfc3339("2020-01-01T00:00:00Z");
  Schedule never = daily("never", true);
  never.spec = OnceSpec{};
  // `gone` is left out, so looking it up fails and no next run is computed for it.
  r.store({on, off, ran_once, never});
  // Stands in for the real computation: no next run for a once schedule, one set time for the
  // others.
  const auto fixed = [](const Schedule& s) -> std::optional<core::Timestamp> {
    if (std::holds_alternative<OnceSpec>(s.spec)) return std::nullopt;
    return *core::parse_rfc3339("2030-01-01T00:00:00Z");
  };
  EXPECT_TRUE(std::holds_alternative<next_at::At>(schedule_row_with(r.service, on, fixed).next));
  // The expected text goes through the same formatter, so the check holds in any local time zone.
  EXPECT_EQ(std::get<next_at::At>(schedule_row_with(r.service, on, fixed).next).local_time,
            format_local_minutes(*core::parse_rfc3339("2030-01-01T00:00:00Z")));
  EXPECT_TRUE(std::holds_alternative<next_at::Disabled>(schedule_row_with(r.service, off, fixed).next));
  EXPECT_TRUE(std::holds_alternative<next_at::Done>(schedule_row_with(r.service, ran_once, fixed).next));
  EXPECT_TRUE(std::holds_alternative<next_at::Soon>(schedule_row_with(r.service, never, fixed).next));
  // `fixed` would give a time for this daily schedule; Soon shows that it was not asked.
  EXPECT_TRUE(std::holds_alternative<next_at::Soon>(schedule_row_with(r.service, gone, fixed).next));
}

TEST(ScheduleRows, TargetKindRunningAndLabels) {
  Rows r;
  Schedule s = daily("s", true);
  // Five exports make four labels: the first two reports merge, while the third comes after a tab
  // and keeps its own.
  s.exports = {spec(core::Report{}), spec(core::Report{}), spec(core::TabExport{core::Tab::h1, std::nullopt}),
               spec(core::Report{}), spec(core::CardsExportOptions{}, core::Format::json)};
  Schedule mirror = daily("m", true);
  MirrorAction download;
  download.options.urls = {"https://m.test/"};
  mirror.action = download;
  r.store({s, mirror});
  // Marks only "s", so the mirror's row below must still say it is not running.
  r.service.set_schedule_running("s", true);
  ScheduleRow row = schedule_row(r.service, s);
  EXPECT_EQ(row.target, "profile: Full");
  EXPECT_EQ(row.profile, "Full");
  EXPECT_FALSE(row.is_download);
  EXPECT_TRUE(row.running);
  ASSERT_EQ(row.exports.size(), 4u);  // the two reports in a row show once
  EXPECT_EQ(row.exports[0].format, "csv");
  EXPECT_TRUE(std::holds_alternative<export_what::Report>(row.exports[0].what));
  EXPECT_EQ(std::get<export_what::Tab>(row.exports[1].what).tab, core::Tab::h1);
  EXPECT_TRUE(std::holds_alternative<export_what::Report>(row.exports[2].what));
  EXPECT_EQ(row.exports[3].format, "json");

  ScheduleRow m = schedule_row(r.service, mirror);
  EXPECT_EQ(m.target, "https://m.test/");
  EXPECT_EQ(m.profile, std::nullopt);
  EXPECT_TRUE(m.is_download);
  EXPECT_FALSE(m.running);
}

// A schedule stored past a limit (written by hand) says on its row what
// keeps it from running, in the words the console's list warns with.
TEST(ScheduleRows, AScheduleThatDoesNotRunSaysWhy) {
  Rows r;
  const Schedule runs = daily("runs", true);
  Schedule past = daily("past", true);
  core::CrawlConfig config;
  config.start_urls = {"https://a.test/"};
  // The start URL above is given so that the thread count is what gets refused.
  config.threads = 0;
  past.action = CrawlAction{std::nullopt, config, std::nullopt};
  // Neither schedule is stored: the refusal is judged on the schedule passed in.
  EXPECT_EQ(schedule_row(r.service, runs).does_not_run, std::nullopt);
  const auto refused = refuse_stored_schedule(past);
  // An ASSERT, since the lines below read the error, which exists only on a refusal.
  ASSERT_FALSE(refused);
  EXPECT_EQ(schedule_row(r.service, past).does_not_run, refused.error().message);
  EXPECT_NE(refused.error().message.find("threads must be at least 1"), std::string::npos) << refused.error().message;
}

}  // namespace
}  // namespace quarnel::service
