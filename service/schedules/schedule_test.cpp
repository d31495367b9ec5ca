/*
 * Checks three sides of a schedule: the JSON it is stored as, the rules that accept or refuse it,
 * and the instant of its next run. Most tests walk a table of cases over a schedule from one
 * shared builder and change just the part under test. Timing is worked out for a named zone and
 * compared as UTC text, so the results don't depend on the zone of the computer running the tests.
 * The one test that does read TZ sets it and puts it back. Two tests also set the program's
 * answers beside outside sources, Python's zoneinfo and zdump.
 */
#include "service/schedules/schedule.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "testing/oracle.h"
#include "testing/temp_dir.h"

namespace quarnel::service {
namespace {

namespace json = core::json;

// Dereferences the parse result unchecked, so it is for literals known to be valid RFC 3339.
core::Timestamp utc(std::string_view text) { return *core::parse_rfc3339(text); }

// The rest of the schedule is valid, so a refusal in a test comes from the spec or from what the
// test adds. The creation time carries milliseconds so that the round trip shows they are kept;
// timing tests overwrite it.
Schedule crawl_schedule(ScheduleSpec spec) {
  Schedule s;
  s.id = "s1";
  s.name = "Nightly";
  s.spec = std::move(spec);
  s.action = CrawlAction{"Quick audit", std::nullopt, std::string("nightly")};
  s.created_at = utc("2025-03-01T03:00:00.250Z");
  return s;
}

TEST(ScheduleRecord, RoundTripsWithEveryKeyPresent) {
  // Weekdays count from Monday as 0, so 4 is written as "Fri".
  Schedule s = crawl_schedule(WeeklySpec{4, "06:30"});
  s.imports.push_back({"/data/gsc.csv", "gsc", 0, std::nullopt});
  ScheduleResult r;
  r.started_at = utc("2025-03-02T03:00:00Z");
  r.message = "running";
  r.outputs = {"/out/a.csv"};
  ChangeSummary changes;
  changes.counts = {{"new_urls", 2}};
  changes.new_findings = {{"https://a.test/", "title.missing"}};
  changes.baseline = "c1";
  r.changes = changes;
  s.last_result = r;
  s.last_run = r.started_at;
  // The text is checked before it is read back: a writer and a reader that changed together would
  // still round-trip, but files already stored would no longer match. Optional values that are
  // unset are written as null, and whole seconds carry no fraction.
  const std::string text = json::write_json(s, json::Form::compact);
  EXPECT_THAT(text, ::testing::HasSubstr(R"("spec":{"weekly":{"weekday":"Fri","time":"06:30"}})"));
  EXPECT_THAT(text, ::testing::HasSubstr(R"("created_at":"2025-03-01T03:00:00.250Z")"));
  EXPECT_THAT(text, ::testing::HasSubstr(R"("last_run":"2025-03-02T03:00:00Z")"));
  EXPECT_THAT(text, ::testing::HasSubstr(R"("baseline_crawl":null,"alert_webhook":null)"));
  auto back = json::read_json<Schedule>(text);
  ASSERT_TRUE(back) << back.error().to_string();
  EXPECT_EQ(*back, s);
}

TEST(ScheduleRecord, MinimalScheduleTakesItsDefaults) {
  // Taken before the read: the JSON has no created_at, so the reader fills in a time of its own,
  // which must not be earlier than this.
  const core::Timestamp before = schedule_read_time();
  auto s = json::read_json<Schedule>(
      R"({"id": "a", "name": "n", "spec": {"every_hours": {"hours": 6}}, "action": {"mirror": {"urls": ["x"]}}})");
  ASSERT_TRUE(s) << s.error().to_string();
  EXPECT_TRUE(s->enabled);
  EXPECT_TRUE(s->exports.empty() && s->imports.empty());
  EXPECT_FALSE(s->last_run || s->last_result || s->baseline_crawl || s->alert_webhook);
  EXPECT_GE(s->created_at, before);
  EXPECT_EQ(std::get<MirrorAction>(s->action).options.urls, std::vector<std::string>{"x"});
}

TEST(ScheduleRecord, ReadingRules) {
  struct Case {
    std::string text;
    std::string error;  // empty: reads; "*": refused with any message
  };
  // The opening shared by the cases, so that each one differs in its spec, its action or an extra
  // key.
  const std::string head = R"("id": "a", "name": "n", )";
  // Weekday names are read in any letter case, short or long, but "fr" is neither. A once time
  // needs its seconds here and may carry a fraction. 4294967296 is 2^32, one more than 32 unsigned
  // bits hold, and is refused as a value before the 1 to 8784 bound is told. The bound itself is
  // tried at both ends and one step outside each.
  const Case cases[] = {
      {"{" + head + R"("spec": {"daily": {"time": "03:00"}}})", "missing field `action`"},
      {"{" + head + R"("spec": "daily", "action": {"crawl": {}}})", "invalid type"},
      {"{" + head + R"("spec": {"daily": {"time": "1"}, "once": {"at": "x"}}, "action": {"crawl": {}}})", "*"},
      {"{" + head + R"("spec": {"hourly": {}}, "action": {"crawl": {}}})", "unknown variant `hourly`"},
      {"{" + head + R"("spec": {"weekly": {"weekday": "friday", "time": "06:30"}}, "action": {"crawl": {}}})", ""},
      {"{" + head + R"("spec": {"weekly": {"weekday": "SUNDAY", "time": "06:30"}}, "action": {"crawl": {}}})", ""},
      {"{" + head + R"("spec": {"weekly": {"weekday": "fr", "time": "06:30"}}, "action": {"crawl": {}}})",
       "short or long weekday names expected"},
      {"{" + head + R"("spec": {"once": {"at": "2025-05-01T10:00"}}, "action": {"crawl": {}}})", "invalid value"},
      {"{" + head + R"("spec": {"once": {"at": "2025-05-01T10:00:00.5"}}, "action": {"crawl": {}}})", ""},
      {"{" + head + R"("Id": 1, "spec": {"every_hours": {"hours": 4294967296}}, "action": {"crawl": {}}})",
       "invalid value"},
      // Under the bound a schedule is added with, whoever wrote the file.
      {"{" + head + R"("spec": {"every_hours": {"hours": 0}}, "action": {"crawl": {}}})",
       "hours must be between 1 and 8784"},
      {"{" + head + R"("spec": {"every_hours": {"hours": 8785}}, "action": {"crawl": {}}})",
       "hours must be between 1 and 8784"},
      {"{" + head + R"("spec": {"every_hours": {"hours": 8784}}, "action": {"crawl": {}}})", ""},
      {"{" + head + R"("spec": {"every_hours": {"hours": 1}}, "action": {"crawl": {}}})", ""},
  };
  for (const Case& c : cases) {
    auto read = json::read_json<Schedule>(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(read) << c.text << ": " << read.error().to_string();
    } else {
      // ASSERT rather than EXPECT, as error() is read next and exists only when the read was
      // refused.
      ASSERT_FALSE(read) << c.text;
      if (c.error != "*") {
        EXPECT_THAT(read.error().message, ::testing::HasSubstr(c.error)) << c.text;
      }
    }
  }
}

TEST(ScheduleRecord, Validation) {
  struct Case {
    ScheduleSpec spec;
    std::string error;
  };
  // Hours are tried at the upper bound and one past it. A time may have blanks around it and a
  // one-digit hour, as " 3:05 ", but no seconds. The message quotes the time as it was given.
  const Case cases[] = {
      {EveryHoursSpec{0}, "hours must be between 1 and 8784"},
      {EveryHoursSpec{8785}, "hours must be between 1 and 8784"},
      {EveryHoursSpec{8784}, ""},
      {DailySpec{" 3:05 "}, ""},
      {DailySpec{"25:00"}, "invalid time '25:00', expected HH:MM"},
      {WeeklySpec{0, "03:05:00"}, "invalid time '03:05:00', expected HH:MM"},
      {WeeklySpec{0, "noon"}, "invalid time 'noon', expected HH:MM"},
      {OnceSpec{}, ""},
  };
  for (const Case& c : cases) {
    auto checked = validate_schedule(crawl_schedule(c.spec));
    if (c.error.empty()) {
      EXPECT_TRUE(checked) << c.error;
    } else {
      ASSERT_FALSE(checked);
      EXPECT_EQ(checked.error().kind, ServiceErrorKind::InvalidInput);
      // The whole message is compared, not a part of it as in the reading cases.
      EXPECT_EQ(checked.error().message, c.error);
    }
  }
}

// An export folder named as an archive, as one written into settings.json
// by hand: refused where the schedule is checked, so that the list warns
// and no run makes a folder of that name.
TEST(ScheduleRecord, AnExportFolderNamedAsAnArchiveIsRefused) {
  // The archive ending must be seen by itself, behind a trailing slash, and after a {crawl}
  // placeholder with a double ending.
  for (const char* dir : {"/x/z.tar", "/x/y.tar/", "/x/{crawl}.csv.gz"}) {
    Schedule s = crawl_schedule(OnceSpec{});
    s.exports.push_back(core::ExportSpec{core::TabExport{core::Tab::internal, std::nullopt}, core::Format::csv, dir,
                                         false});
    auto checked = refuse_stored_schedule(s);
    ASSERT_FALSE(checked) << dir;
    EXPECT_THAT(checked.error().message, ::testing::HasSubstr("exports[].dir")) << dir;
    EXPECT_FALSE(validate_schedule(s)) << dir;
  }
  // The counterpart: a folder with the same placeholder but no archive ending passes, so it is the
  // ending that is refused.
  Schedule plain = crawl_schedule(OnceSpec{});
  plain.exports.push_back(core::ExportSpec{core::TabExport{core::Tab::internal, std::nullopt}, core::Format::csv,
                                           "/x/out/{crawl}", false});
  EXPECT_TRUE(refuse_stored_schedule(plain));
}

// Local times become UTC by the offset of their day: 03:00 in January is 02:00Z. Created at 09:00Z
// the daily run waits for the next day; created at 01:59Z it comes a minute later. On 2025-03-30
// the time 02:30 does not exist, so the run moves to 03:30 at UTC+2, which is 01:30Z.
TEST(ScheduleTiming, NextRunInAZone) {
  struct Case {
    // The weekday is judged in the zone, not in UTC: 23:30Z on Sunday 2025-01-05 is already 00:30
    // on Monday in Berlin, so the Monday run comes that same morning at 05:30Z.
    ScheduleSpec spec;
    std::string created;                 // UTC
    // Once set, it replaces the creation time as the starting point, and the next run is strictly
    // later: a last run at exactly 02:00Z gives 02:00Z of the next day. Hourly intervals are
    // elapsed time, so six hours from 00:17:12Z end at 06:17:12Z although the clocks change in
    // between. An interval of 0 counts as 1 here.
    std::optional<std::string> last_run;  // UTC
    // None for a once schedule that has run, and for a time that can't be read, such as "noon".
    std::optional<std::string> next;      // UTC; none: no next run
  };
  // Europe/Berlin: UTC+1 in winter, UTC+2 from 2025-03-30 02:00 local.
  const Case cases[] = {
      {DailySpec{"03:00"}, "2025-01-10T09:00:00Z", std::nullopt, "2025-01-11T02:00:00Z"},
      // As an earlier version stored a time accepted with blanks.
      {DailySpec{" 03:00 "}, "2025-01-10T09:00:00Z", std::nullopt, "2025-01-11T02:00:00Z"},
      {DailySpec{"03:00"}, "2025-01-10T01:59:00Z", std::nullopt, "2025-01-10T02:00:00Z"},
      {DailySpec{"03:00"}, "2025-01-01T00:00:00Z", "2025-01-10T02:00:00Z", "2025-01-11T02:00:00Z"},
      {DailySpec{"02:30"}, "2025-03-29T12:00:00Z", std::nullopt, "2025-03-30T01:30:00Z"},  // skipped hour
      {WeeklySpec{0, "06:30"}, "2025-01-06T06:00:00Z", std::nullopt, "2025-01-13T05:30:00Z"},
      {WeeklySpec{0, "06:30"}, "2025-01-05T23:30:00Z", std::nullopt, "2025-01-06T05:30:00Z"},
      {EveryHoursSpec{6}, "2025-01-01T00:00:00Z", "2025-03-30T00:17:12Z", "2025-03-30T06:17:12Z"},
      {EveryHoursSpec{0}, "2025-01-01T00:00:00Z", std::nullopt, "2025-01-01T01:00:00Z"},
      {OnceSpec{}, "2025-01-01T00:00:00Z", "2025-01-02T00:00:00Z", std::nullopt},
      {DailySpec{"noon"}, "2025-01-01T00:00:00Z", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    Schedule s = crawl_schedule(c.spec);
    s.created_at = utc(c.created);
    if (c.last_run) s.last_run = utc(*c.last_run);
    auto next = next_run_in_zone(s, "Europe/Berlin");
    if (c.next) {
      ASSERT_TRUE(next) << c.created;
      EXPECT_EQ(core::format_rfc3339(*next), *c.next) << c.created;
    } else {
      EXPECT_FALSE(next) << c.created;
    }
  }
}

// The JSON has no created_at, so the schedule counts as created now, years after its date. The
// date is still returned and not dropped as past: 10:00 in June at UTC+2 is 08:00Z.
TEST(ScheduleTiming, OnceAtAPastLocalTimeIsDueAtOnce) {
  auto read = json::read_json<Schedule>(
      R"({"id": "a", "name": "n", "spec": {"once": {"at": "2020-06-01T10:00:00"}}, "action": {"crawl": {}}})");
  ASSERT_TRUE(read);
  auto next = next_run_in_zone(*read, "Europe/Berlin");
  ASSERT_TRUE(next);
  EXPECT_EQ(core::format_rfc3339(*next), "2020-06-01T08:00:00Z");
}

// A once date that no calendar has is refused by both readers: the JSON
// form and the command line's minutes-or-seconds form.
TEST(ScheduleTiming, OnceDatesThatDoNotExistAreRefused) {
  struct Case {
    std::string date;  // YYYY-MM-DD
    bool exists;
  };
  const Case cases[] = {
      {"2025-04-31", false}, {"2025-02-29", false}, {"2025-13-01", false}, {"2025-00-10", false},
      {"2024-02-29", true},  {"2025-04-30", true},
  };
  for (const Case& c : cases) {
    // This variable hides the namespace alias of the same name, but a name before :: is looked up
    // among namespaces and types only, so json::read_json below still works.
    const auto json = R"({"id": "a", "name": "n", "spec": {"once": {"at": ")" + c.date +
                      R"(T10:00:00"}}, "action": {"crawl": {}}})";
    EXPECT_EQ(json::read_json<Schedule>(json).ok(), c.exists) << c.date;
    EXPECT_EQ(parse_local_minutes_or_seconds(c.date + "T10:00").has_value(), c.exists) << c.date;
    EXPECT_EQ(parse_local_minutes_or_seconds(c.date + "T10:00:30").has_value(), c.exists) << c.date;
  }
}

// Python's zoneinfo applies the same rules (the earlier of a repeated time,
// a skipped time one hour later) over a grid of bases and times around the
// transitions of zones with odd rules; both must agree everywhere.
TEST(ScheduleTiming, AgreesWithZoneinfoAroundTransitions) {
  QUARNEL_NEEDS_ORACLE(quarnel::testing::python_modules_available({"zoneinfo"}), "python3 zoneinfo",
                       quarnel::testing::apt_install("python3 tzdata"));
  struct Window {
    std::string zone;
    std::string day;  // UTC, a day near a transition
  };
  // Lord Howe moves its clocks by half an hour, Santiago changes at midnight, Apia skipped the
  // whole of 2011-12-30, and Kolkata has no change at all.
  const Window windows[] = {
      {"Europe/Berlin", "2025-03-29"},       {"Europe/Berlin", "2025-10-25"},
      {"America/New_York", "2025-03-08"},    {"America/New_York", "2025-11-01"},
      {"Australia/Lord_Howe", "2025-04-05"}, {"Australia/Lord_Howe", "2025-10-04"},
      {"America/Santiago", "2025-04-05"},    {"America/Santiago", "2025-09-06"},
      {"Pacific/Apia", "2011-12-28"},        {"Asia/Kolkata", "2025-03-29"},
  };
  const std::string times[] = {"00:00", "00:15", "00:30", "01:30", "02:00", "02:15", "02:30", "03:00", "12:00", "23:59"};
  std::ostringstream grid;
  std::vector<std::string> ours;
  for (const Window& w : windows) {
    const core::Timestamp start = utc(w.day + "T00:00:00Z");
    for (int step = 0; step < 16; ++step) {  // every 5 hours over 3 days and more
      // The 7 minutes keep a base from ever equalling one of the times below, even in zones with a
      // half-hour offset. Steps of 5 hours do not divide a day, so the bases fall on varied local
      // hours.
      const core::Timestamp base = start + std::chrono::hours(5 * step) + std::chrono::minutes(7);
      for (const std::string& time : times) {
        Schedule s = crawl_schedule(DailySpec{time});
        s.created_at = base;
        const auto next = next_run_in_zone(s, w.zone);
        // One grid line and one answer are added together, so the same index finds both; "none" is
        // also the word the script prints.
        grid << w.zone << " " << core::format_rfc3339(base) << " " << time << "\n";
        ours.push_back(next ? core::format_rfc3339(*next) : "none");
      }
    }
  }
  quarnel::testing::TempDir dir("quarnel-zones");
  const auto file = dir.write("grid.txt", grid.str());
  // A local time is tried with both folds and kept only if it converts back to itself, which drops
  // skipped times; the earlier instant wins. A skipped time is retried an hour later. In Apia's
  // missing day that fails too, and the search goes on to the next day, up to eight days after the
  // base's own.
  const std::string script = R"(
import sys, datetime
from zoneinfo import ZoneInfo
UTC = datetime.timezone.utc
def to_utc(zone, naive):
    found = []
    for fold in (0, 1):
        instant = naive.replace(tzinfo=zone, fold=fold).astimezone(UTC)
        if instant.astimezone(zone).replace(tzinfo=None) == naive:
            found.append(instant)
    return min(found) if found else None
def place(zone, naive):
    return to_utc(zone, naive) or to_utc(zone, naive + datetime.timedelta(hours=1))
for line in open(sys.argv[1]):
    name, base, time = line.split()
    zone = ZoneInfo(name)
    base = datetime.datetime.strptime(base, '%Y-%m-%dT%H:%M:%SZ').replace(tzinfo=UTC)
    h, m = map(int, time.split(':'))
    day = base.astimezone(zone).date()
    answer = 'none'
    for k in range(9):
        d = day + datetime.timedelta(days=k)
        at = place(zone, datetime.datetime(d.year, d.month, d.day, h, m))
        if at is not None and at > base:
            answer = at.strftime('%Y-%m-%dT%H:%M:%SZ')
            break
    print(answer)
)";
  std::istringstream theirs(quarnel::testing::python_oracle_output(script, {file.string()}));
  // The grid is read again beside the answers so that a mismatch can name its zone, base and time.
  std::istringstream asked(grid.str());
  std::string line, question;
  std::size_t i = 0;
  while (std::getline(theirs, line) && std::getline(asked, question)) {
    ASSERT_LT(i, ours.size());
    EXPECT_EQ(ours[i], line) << question;
    ++i;
  }
  // A script that stopped early would agree on every line it did print; the count shows that lines
  // are missing.
  EXPECT_EQ(i, ours.size());
}

// zdump lists the transitions the zone database holds: the instants just
// before and after each one map to local times an hour apart (or the zone's
// own step), and a daily time inside a skipped hour runs after it.
TEST(ScheduleTiming, SkippedHoursFromZdumpRunOneHourLater) {
  QUARNEL_NEEDS_ORACLE(quarnel::testing::program_available("zdump"), "zdump", quarnel::testing::apt_install("libc-bin"));
  const std::string out = quarnel::testing::oracle_output({"zdump", "-v", "-c", "2025,2026", "Europe/Berlin"});
  // "Europe/Berlin  Sun Mar 30 01:00:00 2025 UT = Sun Mar 30 03:00:00 2025 CEST isdst=1 gmtoff=7200"
  EXPECT_THAT(out, ::testing::HasSubstr("Sun Mar 30 01:00:00 2025 UT = Sun Mar 30 03:00:00 2025 CEST"));
  Schedule s = crawl_schedule(DailySpec{"02:30"});
  // This is 23:00 in Berlin, so the next 02:30 falls in the hour skipped that night and runs at
  // 03:30 local time, 01:30Z.
  s.created_at = utc("2025-03-29T22:00:00Z");
  EXPECT_EQ(core::format_rfc3339(*next_run_in_zone(s, "Europe/Berlin")), "2025-03-30T01:30:00Z");
}

// The computer's zone is the one TZ names, else the system's.
TEST(ScheduleTiming, TheLocalZoneComesFromTz) {
  const char* old = std::getenv("TZ");
  // Copied into a string, because the pointer from getenv may no longer hold the old value once
  // setenv has run.
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  ::setenv("TZ", "Australia/Lord_Howe", 1);
  Schedule s = crawl_schedule(DailySpec{"02:15"});
  s.created_at = utc("2025-10-04T12:00:00Z");  // Lord Howe skips 02:00-02:30 that night
  const auto local = next_run(s);
  // Put back before the first ASSERT, which would leave the test and let the changed zone reach
  // later ones.
  if (saved) {
    ::setenv("TZ", saved->c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ASSERT_TRUE(local);
  EXPECT_EQ(local, next_run_in_zone(s, "Australia/Lord_Howe"));
  // The gap is only half an hour, yet 02:15 moves by a full hour, to 03:15 and not 02:45.
  EXPECT_EQ(core::format_rfc3339(*local), "2025-10-04T16:15:00Z");  // 03:15 at +11:00
}

}  // namespace
}  // namespace quarnel::service
