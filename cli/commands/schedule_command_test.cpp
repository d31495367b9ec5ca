/*
 * Tests schedules from the typed time text to the command that runs them. The first tests call the
 * parser, the change summary and build_os_task directly; the later ones run the command-line
 * program on a data directory of their own and read its exit code, its two output streams and
 * settings.json. That file is what one command leaves for the next, so a typical test adds a
 * schedule, takes the id from the add's output, sometimes edits the file, and then lists, runs or
 * installs the schedule. Crontab installs go to a fake crontab put first on PATH. croniter,
 * xmllint and plistutil give a second opinion on the text of the OS tasks.
 */
#include "cli/commands/schedule_command.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include <fstream>

#include "cli/commands/os_task.h"
#include "cli/testing/cli_run.h"
#include "core/json/json.h"
#include "testing/fixture_server.h"
#include "testing/free_port.h"
#include "testing/oracle.h"

namespace quarnel::cli {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing::DataDir;

// Each text is parsed and then formatted again, so the expected value is the normal form and not
// an echo: "weekly Monday 06:30" comes back as "weekly mon 06:30", and "once 2026-12-01T03:00:59"
// loses its seconds.
TEST(ScheduleWhen, ReadsAndShowsTheFourForms) {
  struct Case {
    std::string when;
    std::string shown;  // "!" + the error otherwise
  };
  // Starts with the quote that closes the echoed input, so a case joins "!cannot read 'hourly" and
  // this tail into the whole message.
  const std::string usage = "'. Use: daily HH:MM | weekly DAY HH:MM | every Nh | once YYYY-MM-DDTHH:MM";
  // Numbers fail in two ways: 0 and 9000 are read and then refused by the range 1 to 8784 (366
  // days of 24 hours), while 99999999999 gets the general "cannot read" text. Text after the hour
  // count is tolerated, so "6", "6H" and "6hh" are the same interval. Weekday names ignore case,
  // but the leading keyword does not: "Daily" is refused. "daily 3:00" keeps its single digit, so
  // code that builds a task from it has to cope with that.
  const std::vector<Case> cases = {
      {"daily 03:00", "daily 03:00"},
      {"daily 3:00", "daily 3:00"},
      {"daily 25:00", "!invalid time '25:00', expected HH:MM"},
      {"weekly Monday 06:30", "weekly mon 06:30"},
      {"weekly MON 06:30", "weekly mon 06:30"},
      {"  weekly   sun 06:30 ", "weekly sun 06:30"},
      {"weekly funday 06:30", "!unknown weekday 'funday' (mon, tue, wed, thu, fri, sat, sun)"},
      {"every 6h", "every 6h"},
      {"every 6H", "every 6h"},
      {"every 6", "every 6h"},
      {"every 6hh", "every 6h"},
      {"every +6h", "every 6h"},
      {"every 0h", "!hours must be between 1 and 8784"},
      {"every 9000h", "!hours must be between 1 and 8784"},
      {"every 99999999999h", "!cannot read 'every 99999999999h" + usage},
      {"every h", "!cannot read 'every h" + usage},
      {"every -3h", "!cannot read 'every -3h" + usage},
      {"once 2026-12-01T03:00", "once 2026-12-01T03:00"},
      {"once 2026-12-01T03:00:59", "once 2026-12-01T03:00"},
      {"once 2026-12-01 03:00", "!cannot read 'once 2026-12-01 03:00" + usage},
      {"once 2026-13-01T03:00", "!cannot read 'once 2026-13-01T03:00" + usage},
      {"Daily 03:00", "!cannot read 'Daily 03:00" + usage},
      {"hourly", "!cannot read 'hourly" + usage},
  };
  for (const Case& c : cases) {
    auto spec = parse_schedule_when(c.when);
    // The marker is cut off with substr(1) before the comparison, so the rest must equal the error
    // text in full.
    if (c.shown.starts_with("!")) {
      ASSERT_FALSE(spec) << c.when;
      EXPECT_EQ(spec.error().text(), c.shown.substr(1)) << c.when;
    } else {
      // An assertion, since the next check dereferences the result; the streamed error is
      // evaluated only when the assertion fails.
      ASSERT_TRUE(spec) << c.when << ": " << spec.error().text();
      EXPECT_EQ(format_schedule_when(*spec), c.shown) << c.when;
    }
  }
}

// Created at a midnight, so that an every-hours schedule's next runs fall on
// the fixed hours cron and Task Scheduler keep.
service::Schedule schedule_of(std::string_view when, std::string id = "ab12cd34ef") {
  // The last run is left unset, so the interval tests count from created_at unless they set
  // last_run themselves.
  service::Schedule s;
  s.id = std::move(id);
  s.name = "n";
  // Dereferenced without a check: the text passed in must be one that parse_schedule_when accepts.
  s.spec = *parse_schedule_when(when);
  s.created_at = *core::parse_rfc3339("2026-01-05T00:00:00Z");
  return s;
}

// Reads the bytes as they are, with no line-end conversion, so comparisons are exact. A file that
// cannot be opened gives an empty string and no error; FakeCron::table relies on this before the
// first install.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The whole task of each platform, as golden text.
// The console's new broken figure and verdict are the window's: pages broken
// now that were not 2xx before are told, though they make no regression.
TEST(ChangeSummaryLines, TheVerdictAgreesWithTheFigures) {
  // The numbers and the regression flag are inputs; only broken_line and verdict are expected
  // output. The verdict's wording has to follow from the flag and the figures together.
  struct Case {
    const char* name;
    std::uint64_t new_broken, newly_broken, errors_before, errors_after;
    bool regression;
    std::string broken_line, verdict;
  };
  // The broken figure has two sources: with new_broken 0 and newly_broken 1 the line shows 1, and
  // with new_broken 2 and newly_broken 0 it shows 2. The first case also has errors rising from 3
  // to 4, yet its verdict speaks of broken pages: these take precedence over the "More errors"
  // wording.
  const Case cases[] = {
      {"a redirect that broke", 0, 1, 3, 4, false, "Lost indexable: 0   new broken: 1",
       "New broken pages, but no regression: none answered 2xx before; health, error types and indexability held"},
      {"a summary kept before newly broken pages were counted", 2, 0, 3, 3, true,
       "Lost indexable: 0   new broken: 2", "Regression: new_broken"},
      {"more errors", 0, 0, 3, 4, false, "Lost indexable: 0   new broken: 0",
       "More errors, but no regression: health, error types, indexability and links held"},
      {"nothing worse", 0, 0, 3, 3, false, "Lost indexable: 0   new broken: 0", "No regression"},
  };
  for (const Case& c : cases) {
    service::ChangeSummary summary;
    summary.new_broken = c.new_broken;
    summary.newly_broken = c.newly_broken;
    summary.urls_with_errors_before = c.errors_before;
    summary.urls_with_errors_after = c.errors_after;
    summary.regression = c.regression;
    // The verdict names its reasons, so a summary flagged as a regression needs at least this one
    // to give "Regression: new_broken".
    if (c.regression) summary.reasons = {"new_broken"};
    const std::vector<std::string> lines = change_summary_lines(summary);
    // Stops the test on an empty result, because back() on an empty vector is undefined.
    ASSERT_FALSE(lines.empty()) << c.name;
    EXPECT_THAT(lines, ::testing::Contains(c.broken_line)) << c.name;
    EXPECT_EQ(lines.back(), c.verdict) << c.name;
  }
}

// Builds a weekly and a one-time task for each platform and compares the joined listings with one
// stored file, so a change to a single character of a definition, command or note shows up here.
TEST(OsTask, GoldenTasksForThreePlatforms) {
  const auto s = schedule_of("weekly sun 03:05");
  const auto once = schedule_of("once 2026-12-01T03:00");
  // The apostrophe, the spaces, "&" and "%" in these two paths each mean something to a shell, to
  // XML or to crontab, so the golden text pins the quoting of each format.
  const std::string exe = "/opt/Quarnel's/quarnel-cli";
  const std::string data = "/srv/data & 50%";
  std::string text;
  // The order of the platforms, and the weekly task before the one-time task, is the order of the
  // golden file; changing either means writing that file again.
  for (OsPlatform p : {OsPlatform::mac_os, OsPlatform::windows, OsPlatform::linux}) {
    // The true says that the data directory is not the default one, so the task has to name it;
    // the one-time task below passes false.
    auto task = build_os_task(p, s, exe, data, true, fs::path("/home/u"));
    ASSERT_TRUE(task) << task.error().text();
    text += os_task_listing(*task, s.id) + "\n\n";
    task = build_os_task(p, once, "/usr/bin/quarnel-cli", "/home/u/.config/Quarnel", false, fs::path("/home/u"));
    ASSERT_TRUE(task) << task.error().text();
    text += os_task_listing(*task, s.id) + "\n\n";
  }
  const fs::path golden = fs::path(QUARNEL_SOURCE_DIR) / "cli/testdata/os_tasks.golden";
  // With the variable set, the file is rewritten from the current output, so the comparison below
  // then passes whatever the text is; read the file's diff after using it. The unnamed stream is
  // destroyed at the end of the statement, which flushes the text before read_text opens the file.
  if (std::getenv("QUARNEL_UPDATE_GOLDEN")) std::ofstream(golden, std::ios::binary) << text;
  EXPECT_EQ(text, read_text(golden));
  // The same record in JSON, as --json prints it.
  auto linux_task = build_os_task(OsPlatform::linux, s, exe, data, true, std::nullopt);
  const auto json = core::json::parse(core::json::write_json(*linux_task, core::json::Form::pretty));
  ASSERT_TRUE(json);
  // Collected in the order they were written, so the comparison fixes the order of the JSON keys
  // as well as their names.
  std::vector<std::string> keys;
  for (const auto& m : json->as_object()) keys.push_back(m.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"platform", "definition", "file_path", "install_commands",
                                            "remove_commands", "notes"}));
  // The platform is written as a lower-case word, not as the title "Linux (cron)" that the console
  // messages use.
  EXPECT_EQ(json->as_object().find("platform")->as_string(), "linux");
}

TEST(OsTask, SchedulesAcrossPlatforms) {
  // One schedule on one platform, with a fragment its definition must contain and the exact number
  // of notes. The count matters in both directions: a missing note hides a difference, and a
  // needless one warns about nothing.
  struct Case {
    std::string when;
    OsPlatform platform;
    std::string part;  // a text the definition holds
    std::size_t notes;
  };
  const std::vector<Case> cases = {
      {"daily 03:00", OsPlatform::windows, "/TR \"\\\"/q/cli\\\" run-schedule ab12cd34ef\" /SC DAILY /ST 03:00 /F", 0},
      {"daily 3:00", OsPlatform::linux, "0 3 * * * '/q/cli' run-schedule 'ab12cd34ef' >> ", 0},
      {"every 6h", OsPlatform::windows, "/SC HOURLY /MO 6 /F", 0},
      {"every 48h", OsPlatform::windows, "/SC DAILY /MO 2 /ST 00:00 /F", 0},
      {"every 8784h", OsPlatform::windows, "/SC DAILY /MO 365 /ST 00:00", 0},
      {"every 30h", OsPlatform::windows, "/SC DAILY /MO 1 /ST 00:00", 1},
      {"every 6h", OsPlatform::linux, "0 */6 * * * ", 0},
      {"every 5h", OsPlatform::linux, "0 */5 * * * ", 1},
      {"every 24h", OsPlatform::linux, "0 0 */1 * * ", 0},
      {"every 8784h", OsPlatform::linux, "0 0 */31 * * ", 1},
      {"every 6h", OsPlatform::mac_os, "<key>StartInterval</key>\n  <integer>21600</integer>", 0},
      {"weekly Sunday 07:15", OsPlatform::linux, "15 7 * * 0 ", 0},
      {"weekly Sunday 07:15", OsPlatform::windows, "/SC WEEKLY /D SUN /ST 07:15", 0},
      {"weekly Sunday 07:15", OsPlatform::mac_os, "<key>Weekday</key><integer>0</integer>", 0},
      {"once 2026-12-01T03:00", OsPlatform::linux, "0 3 1 12 * ", 1},
      {"once 2026-12-01T03:00", OsPlatform::windows, "/SC ONCE /SD 2026/12/01 /ST 03:00", 0},
      {"once 2026-12-01T03:00", OsPlatform::mac_os, "<key>Month</key><integer>12</integer>", 1},
  };
  for (const Case& c : cases) {
    // The false marks the data directory as the default one; the last check in the loop requires
    // that such a task does not set QUARNEL_DATA_DIR.
    auto task = build_os_task(c.platform, schedule_of(c.when), "/q/cli", "/d", false, fs::path("/h"));
    ASSERT_TRUE(task) << c.when;
    EXPECT_THAT(task->definition, HasSubstr(c.part)) << c.when;
    EXPECT_EQ(task->notes.size(), c.notes) << c.when;
    EXPECT_THAT(task->definition, ::testing::Not(HasSubstr("QUARNEL_DATA_DIR"))) << "default data directory";
  }
  // The task's command finds its schedule by id, so an empty id is refused before a definition is
  // built.
  EXPECT_EQ(build_os_task(OsPlatform::linux, schedule_of("daily 03:00", ""), "/q", "/d", false, std::nullopt)
                .error()
                .text(),
            "the schedule has no id yet; save it first");
  // A crontab entry is a single line, so a program path holding a line break would split it in
  // two; the build fails instead of writing such an entry.
  EXPECT_FALSE(build_os_task(OsPlatform::linux, schedule_of("daily 03:00"), "/q\nx", "/d", false, std::nullopt));
  // With no home folder there is no place to name for the property list: file_path stays empty and
  // the install command shows a placeholder where the path would be.
  auto mac = build_os_task(OsPlatform::mac_os, schedule_of("daily 03:00"), "/q", "/d", false, std::nullopt);
  EXPECT_FALSE(mac->file_path);
  EXPECT_EQ(mac->install_commands[0], "launchctl bootstrap gui/$(id -u) <plist path>");
}

// cron itself: the line has no live "%", and croniter fires it when the
// scheduler's own next run says.
TEST(OsTask, CrontabLinesFireWhenTheNextRunSays) {
  QUARNEL_NEEDS_ORACLE(quarnel::testing::python_modules_available({"croniter"}), "python3-croniter",
                       quarnel::testing::apt_install("python3-croniter"));
  // Clock times and intervals are mixed on purpose. Each line has to be one that croniter can
  // read, but only the clock times are compared with the scheduler's next run.
  for (std::string when : {"daily 03:00", "daily 23:59", "weekly mon 06:30", "weekly sun 00:00", "every 6h",
                           "every 1h", "every 24h"}) {
    service::Schedule s = schedule_of(when);
    // The same instant as the base in the Python script below, so both sides look for the first
    // run after 10:17. For "daily 03:00" that is 03:00 on 6 March.
    s.created_at = *core::parse_rfc3339("2025-03-05T10:17:00Z");
    // The "%" and the space in the program path test the escaping, and the false keeps a data
    // directory assignment out of the command, which the split below depends on.
    auto task = build_os_task(OsPlatform::linux, s, "/q/50% cli", "/d", false, std::nullopt);
    ASSERT_TRUE(task);
    // cron turns a bare "%" in a command into a line break and passes the rest as input, so the
    // path has to carry a backslash before it even inside single quotes.
    EXPECT_THAT(task->definition, HasSubstr("/q/50\\% cli"));
    // The program path is the first quoted text on the line, so everything before " '" is the five
    // time fields: "0 3 * * *" for "daily 03:00".
    const std::string fields = task->definition.substr(0, task->definition.find(" '"));
    const std::string next = quarnel::testing::python_oracle_output(
        "import sys, datetime\nfrom croniter import croniter\n"
        "base = datetime.datetime(2025, 3, 5, 10, 17)\n"
        "print(croniter(sys.argv[1], base).get_next(datetime.datetime).strftime('%Y-%m-%dT%H:%M:%SZ'))\n",
        {fields});
    const auto ours = service::next_run_in_zone(s, "UTC");
    ASSERT_TRUE(ours);
    // cron counts intervals from midnight, the scheduler from the last run.
    if (when.starts_with("every")) continue;
    EXPECT_EQ(next, core::format_rfc3339(*ours, 0) + "\n") << when;
  }
}

// cron's every-hours line and Task Scheduler's task of whole days fire at
// fixed clock times; where the scheduler's next run, counted from the last
// run, is not one of them, the task says the two differ.
TEST(OsTask, FixedHoursThatMissTheNextRunAreNoted) {
  // A row is noted when the last run plus the interval misses the fixed times. Six hours after
  // 20:23 is 02:23, which is not one of cron's 00, 06, 12 and 18, so it is noted; six hours after
  // 12:00 is 18:00, so it is not. Twelve hours after 13:00 is 01:00, which misses 00 and 12. Tasks
  // of whole days fire at midnight, so a last run at 09:30 is noted and one at 00:00 is not.
  const struct {
    const char* when;
    OsPlatform platform;
    const char* last_run;  // UTC, the computer's zone in the tests
    bool noted;
  } cases[] = {
      {"every 6h", OsPlatform::linux, "2026-12-28T20:23:00Z", true},
      {"every 6h", OsPlatform::linux, "2026-12-28T12:00:00Z", false},
      {"every 12h", OsPlatform::linux, "2026-12-28T13:00:00Z", true},
      {"every 48h", OsPlatform::linux, "2026-12-28T09:30:00Z", true},
      {"every 48h", OsPlatform::windows, "2026-12-28T09:30:00Z", true},
      {"every 48h", OsPlatform::windows, "2026-12-28T00:00:00Z", false},
      {"every 6h", OsPlatform::windows, "2026-12-28T20:23:00Z", false},  // counts from its start, not the clock
  };
  for (const auto& c : cases) {
    service::Schedule s = schedule_of(c.when);
    // Once set, the last run replaces the midnight of created_at as the point the interval is
    // counted from.
    s.last_run = *core::parse_rfc3339(c.last_run);
    auto task = build_os_task(c.platform, s, "/q/cli", "/d", false, fs::path("/h"));
    ASSERT_TRUE(task) << c.when;
    // Looks for the prefix, because a task may carry notes of other kinds. The note and the task's
    // inexact flag are separate: here the flag must stay false even where the note is present,
    // since the interval itself is kept.
    const bool noted = std::any_of(task->notes.begin(), task->notes.end(),
                                   [](const std::string& n) { return n.starts_with("inexact: "); });
    EXPECT_EQ(noted, c.noted) << c.when << " after " << c.last_run;
    EXPECT_FALSE(task->inexact) << "it still runs every so many hours: installed, with the note";
  }
  // Pins the whole wording for one case. Comparing the full vector also proves that this is the
  // only note. The date rolls over: 28 December 20:23 plus 6 hours is 29 December 02:23.
  service::Schedule six = schedule_of("every 6h");
  six.last_run = *core::parse_rfc3339("2026-12-28T20:23:00Z");
  EXPECT_EQ(build_os_task(OsPlatform::linux, six, "/q/cli", "/d", false, std::nullopt)->notes,
            std::vector<std::string>{"inexact: cron runs this at 00:00, 06:00, 12:00, 18:00, while the scheduler runs it "
                                     "6 hours after each run (next at 2026-12-29 02:23): the two run times differ until "
                                     "a run starts at one of those times"});
}

// Two programs check the property list: xmllint that it is well-formed XML, and plistutil that it
// reads as a property list with the intended values.
TEST(OsTask, PropertyListsAreWellFormed) {
  QUARNEL_NEEDS_ORACLE(quarnel::testing::program_available("plistutil"), "plistutil",
                       quarnel::testing::apt_install("libplist-utils"));
  QUARNEL_NEEDS_ORACLE(quarnel::testing::program_available("xmllint"), "xmllint",
                       quarnel::testing::apt_install("libxml2-utils"));
  quarnel::testing::TempDir dir("quarnel-plist");
  for (std::string when : {"daily 03:00", "weekly sat 04:00", "every 6h", "once 2026-12-01T03:00"}) {
    // The path has the characters XML must escape, and a quote that may stay as it is. The true
    // puts the data directory, which has its own "&", into the list as well.
    auto task = build_os_task(OsPlatform::mac_os, schedule_of(when), "/A&B <C> 'q'", "/d&x", true, dir.path());
    ASSERT_TRUE(task);
    const fs::path file = dir / "task.plist";
    // The stream is a temporary, closed at the end of this statement, so the programs below read a
    // complete file.
    std::ofstream(file, std::ios::binary) << task->definition;
    // --nonet keeps xmllint off the network, and --noout drops its copy of the document, since
    // only the check matters.
    quarnel::testing::oracle_output({"xmllint", "--noout", "--nonet", file.string()});
    // plistutil decodes the list and writes it out again, so a path escaped twice would come back
    // with "&amp;amp;" and fail the check below.
    const std::string converted = quarnel::testing::oracle_output({"plistutil", "-i", file.string(), "-f", "xml"});
    EXPECT_THAT(converted, HasSubstr("<string>/A&amp;B &lt;C&gt; 'q'</string>")) << when;
  }
}

// Fake `crontab` first on PATH: it logs its arguments and keeps the table.
struct FakeCron {
  // Declared with its initializer so that the folder exists before the constructor writes into it.
  // The script, its call log and the table live there, so the table lasts as long as this object.
  quarnel::testing::TempDir dir{"quarnel-fakecron"};
  FakeCron() {
    const fs::path bin = dir / "bin";
    fs::create_directories(bin);
    const fs::path script = bin / "crontab";
    // With -l the script prints the table and exits 0, even when there is no table yet. Otherwise
    // it takes the new table from standard input. It writes to table.new and then renames it,
    // because an install pipes "crontab -l" into "crontab": writing straight to the table could
    // empty it while the other end of the pipe is still reading. The failure switch is tested
    // after -l, so only writing fails.
    std::ofstream(script) << "#!/bin/sh\n"
                             "echo \"$@\" >> \"" << (dir / "calls").string() << "\"\n"
                             "if [ \"$1\" = \"-l\" ]; then cat \"" << (dir / "table").string() << "\" 2>/dev/null; exit 0; fi\n"
                             "if [ -n \"$FAKE_CRON_FAIL\" ]; then echo refused >&2; exit 1; fi\n"
                             "cat > \"" << (dir / "table.new").string() << "\" && mv \""
                          << (dir / "table.new").string() << "\" \"" << (dir / "table").string() << "\"\n";
    // The stream creates a plain file; without the execute permission the lookup on PATH would
    // pass over it and reach the machine's own crontab.
    fs::permissions(script, fs::perms::owner_all);
  }
  // PATH has to stay the first entry: the remove step of the install test passes env()[0] alone to
  // /usr/bin/env. The old PATH is kept behind the fake folder because the script needs cat and mv.
  std::vector<std::string> env(bool fail = false) const {
    std::vector<std::string> e = {"PATH=" + (dir / "bin").string() + ":" + std::getenv("PATH")};
    if (fail) e.push_back("FAKE_CRON_FAIL=1");
    return e;
  }
  // Empty until a first install has written the table.
  std::string table() const { return read_text(dir / "table"); }
};

// A profile its runs can start from: it names a start URL.
std::string site_profile(const DataDir& data) {
  // Returns the name to give to --profile. Adding a schedule needs a start URL but no answer from
  // it, so no server is started; the test that does run such a schedule expects it to fail.
  // Calling this twice in a test just writes the same file again.
  data.dir.write("profiles/site.json", R"({"start_urls": ["http://127.0.0.1:9/"]})");
  return "site";
}

// A crawl schedule that names no start URL, in its configuration or its
// profile, is refused when it is added: every run of it would fail.
TEST(ScheduleCommand, AScheduleWithNoStartUrlIsNotStored) {
  const DataDir data;
  // Compared again at the end, byte for byte, to show that the refused adds wrote nothing. The
  // comparison also holds when the file does not exist at either point, as both reads are then
  // empty.
  const std::string settings = read_text(data.dir / "settings.json");
  const auto config = data.dir.write("c.json", R"({"threads": 2})");
  const auto inline_config = data.run({"schedule", "add", "n", "--when", "every 6h", "--config", config.string()});
  EXPECT_EQ(inline_config.exit_code, 1);
  EXPECT_EQ(inline_config.err, "error: at least one start URL is required\n");
  // The test writes no profile of this name, and the error says that it was found but has no start
  // URL. The message adds the profile's name, which the inline configuration's message has no need
  // of.
  const auto profile = data.run({"schedule", "add", "n", "--when", "every 6h", "--profile", "Quick audit"});
  EXPECT_EQ(profile.exit_code, 1);
  EXPECT_EQ(profile.err, "error: profile 'Quick audit' names no start URL: at least one start URL is required\n");
  EXPECT_EQ(read_text(data.dir / "settings.json"), settings);
}

TEST(ScheduleCommand, AddListRemoveAndInstallACronLine) {
  const DataDir data;
  const auto added = data.run({"schedule", "add", "nightly", "--when", "daily 03:00", "--profile", site_profile(data),
                               "--webhook", "https://hooks.test/x"});
  ASSERT_EQ(added.exit_code, 0) << added.err;
  // Standard output holds just the id and a line break, so cutting the last character leaves the
  // id. The explanation goes to standard error, which lets a script capture the id directly.
  const std::string id = added.out.substr(0, added.out.size() - 1);
  EXPECT_EQ(id.size(), 10u);
  EXPECT_EQ(added.err, "added 'nightly' (daily 03:00); it runs while `quarnel-cli serve` or the app is open, or "
                       "install an OS task: quarnel-cli schedule os-task " + id + " --install\n");
  const auto abc = data.run({"schedule", "add", "other", "--when", "every 6h", "--profile", site_profile(data)});
  ASSERT_EQ(abc.exit_code, 0) << abc.err;
  const std::string other = abc.out.substr(0, abc.out.size() - 1);

  const auto list = data.run({"schedule", "list"});
  ASSERT_EQ(list.exit_code, 0) << list.err;
  EXPECT_TRUE(list.out.starts_with("Id ")) << list.out;
  EXPECT_THAT(list.out, HasSubstr("daily 03:00"));
  EXPECT_THAT(list.out, HasSubstr("crawl (profile site)"));
  // The scheme in capitals is refused, and the message repeats the URL as typed. The command names
  // no profile either, so this also shows that the webhook's error is the one reported.
  const auto bad = data.run({"schedule", "add", "x", "--when", "daily 03:00", "--webhook", "HTTP://a/"});
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_THAT(bad.err, HasSubstr("--webhook needs an http or https URL (got 'HTTP://a/')"));
  const auto none = data.run({"schedule", "add", "x", "--when", "daily 03:00"});
  EXPECT_THAT(none.err, HasSubstr("a crawl schedule needs a profile or a config"));

  // Without --install the command prints the entry on standard output and the reminder on standard
  // error, so the output can be saved or piped by itself.
  const auto printed = data.run({"schedule", "os-task", id, "--platform", "linux"});
  ASSERT_EQ(printed.exit_code, 0) << printed.err;
  EXPECT_THAT(printed.out, HasSubstr("# Linux (cron) task for schedule " + id + "\n0 3 * * * "));
  EXPECT_EQ(printed.err, "nothing was installed; add --install to do it (it asks first)\n");
  // --yes does not get past the platform check. The expected text names Linux as the running
  // platform, so this part assumes the test runs there.
  const auto elsewhere = data.run({"schedule", "os-task", id, "--platform", "windows", "--install", "--yes"});
  EXPECT_THAT(elsewhere.err, HasSubstr("--install only works for the platform this machine runs (Linux (cron)); "
                                       "--platform Windows (Task Scheduler) can only be printed"));
  // Without --yes and without an answer the install counts as refused: exit code 1, with no table
  // changed.
  const auto unconfirmed = data.run({"schedule", "os-task", id, "--install"});
  EXPECT_EQ(unconfirmed.exit_code, 1);
  EXPECT_THAT(unconfirmed.err, HasSubstr("not installed: confirmation missing"));

  // Created before the first confirmed install, so that the machine's real crontab stays
  // untouched; every install that follows has to be given cron.env().
  FakeCron cron;
  for (const std::string& s : {id, other}) {
    // Goes through run_cli and not data.run because it needs the environment with the fake PATH;
    // data.with supplies the arguments that select the data directory.
    const auto installed = testing::run_cli(data.with({"schedule", "os-task", s, "--install", "--yes"}), cron.env());
    ASSERT_EQ(installed.exit_code, 0) << installed.err;
    EXPECT_EQ(installed.out, "installed\n");
    EXPECT_THAT(installed.err, HasSubstr("This will change your Linux (cron) configuration:\n  1. run: (crontab -l"));
  }
  // Installing again replaces the schedule's own line.
  for (int again = 0; again < 2; ++again) {
    ASSERT_EQ(testing::run_cli(data.with({"schedule", "os-task", id, "--install", "--yes"}), cron.env()).exit_code, 0);
  }
  // Four installs have run by now, two for the first schedule and one for the other plus one more
  // repeat: the first schedule had three in total. One line each must remain, so the table has two
  // line breaks.
  const std::string table = cron.table();
  EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 2) << table;
  EXPECT_THAT(cron.table(), HasSubstr("run-schedule '" + id + "' >> "));
  EXPECT_THAT(cron.table(), HasSubstr("run-schedule '" + other + "' >> "));
  // Reading the table still works and only the write is refused, so this covers a failure at the
  // last step: the message carries the exit status of the failed command.
  const auto failing = testing::run_cli(data.with({"schedule", "os-task", id, "--install", "--yes"}), cron.env(true));
  EXPECT_EQ(failing.exit_code, 1);
  EXPECT_THAT(failing.err, HasSubstr("` failed (exit status: 1)"));

  // The remove command of one schedule keeps the other's line.
  auto task = build_os_task(OsPlatform::linux, schedule_of("daily 03:00", id), "/q", "/d", false, std::nullopt);
  // The task was rebuilt with the program "/q", which is not the one in the installed line, so the
  // removal can succeed only if it finds its line by the schedule and not by the whole command.
  // The command runs through /bin/sh because it is a shell pipeline, with the fake crontab on
  // PATH.
  auto run_remove = quarnel::testing::run_program(
      {"/usr/bin/env", cron.env()[0], "/bin/sh", "-c", task->remove_commands[0]});
  ASSERT_TRUE(run_remove);
  EXPECT_THAT(cron.table(), ::testing::Not(HasSubstr(id)));
  EXPECT_THAT(cron.table(), HasSubstr("run-schedule '" + other + "'"));

  const auto json = data.run({"--json", "schedule", "remove", id});
  EXPECT_EQ(json.out, "{\n  \"removed\": \"" + id + "\"\n}\n");
  // A second removal is an error and not a silent success, so a mistyped id is noticed.
  EXPECT_EQ(data.run({"schedule", "remove", id}).err, "error: schedule '" + id + "' does not exist\n");
}

// What a crontab line cannot express is refused, with the reason, and
// nothing is written; a relative data directory is written absolute.
// A run whose process was killed (its record says running, its lock is
// free) is listed as interrupted, not as running; and `run-schedule` takes
// the name `schedule add` was given.
TEST(ScheduleCommand, AKilledRunIsListedInterruptedAndANameRuns) {
  const DataDir data;
  const auto added = data.run({"schedule", "add", "nightly", "--when", "daily 03:00", "--profile", site_profile(data)});
  ASSERT_EQ(added.exit_code, 0) << added.err;
  const fs::path settings_file = data.dir / "settings.json";
  auto settings = core::json::parse(read_text(settings_file));
  ASSERT_TRUE(settings.ok()) << read_text(settings_file);
  // A reference into the parsed settings, so the change below lands in the document that is
  // written back. The test added one schedule, which makes the first one the right one.
  core::json::Value& schedule = settings->as_object().find("schedules")->as_array().front();
  // The state a killed process leaves: started, with no finish time and no verdict. No process
  // holds the schedule's lock here, and that is what separates it from a run still in progress.
  const auto running = core::json::parse(R"({"started_at": "2025-03-07T14:05:09Z", "finished_at": null, "ok": null,
      "message": "running", "crawl_id": null, "mirror_job": null, "outputs": [], "changes": null})");
  ASSERT_TRUE(running.ok());
  schedule.as_object().insert_or_assign("last_result", *running);
  // The temporary stream closes here, so the next command reads the complete edited file.
  std::ofstream(settings_file, std::ios::trunc) << core::json::serialize(*settings);
  const auto list = data.run({"schedule", "list"});
  ASSERT_EQ(list.exit_code, 0) << list.err;
  EXPECT_THAT(list.out, HasSubstr("failed: interrupted: the process running it ended")) << list.out;
  EXPECT_THAT(list.out, ::testing::Not(HasSubstr("running: running"))) << list.out;

  const auto by_name = data.run({"-q", "run-schedule", "nightly"});
  EXPECT_EQ(by_name.exit_code, 1) << by_name.err;  // its site is down
  EXPECT_THAT(by_name.err, ::testing::Not(HasSubstr("does not exist"))) << by_name.err;
  // The run by name has replaced the planted record: the listing now gives the crawl's own failure
  // and no longer the interruption.
  EXPECT_THAT(data.run({"schedule", "list"}).out, HasSubstr("failed: crawl ")) << by_name.err;
}

// A file to import that is not there is refused where it is typed; the
// schedule is not stored. A schedule is removed by its name too.
TEST(ScheduleCommand, AMissingImportFileIsRefusedAndANameIsRemoved) {
  const DataDir data;
  // A path that is never created; the exact error below repeats it in full.
  const fs::path missing = data.dir / "gone.csv";
  const auto refused = data.run(
      {"schedule", "add", "imp", "--when", "every 6h", "--profile", site_profile(data), "--import", missing.string()});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.err, "error: " + missing.string() + " does not exist: choose the file to import\n");
  EXPECT_THAT(data.run({"schedule", "list"}).out, ::testing::Not(HasSubstr("imp")));
  // A header without rows is enough, because the add is expected to accept a file that exists.
  const fs::path present = data.dir.write("clicks.csv", "URL,Clicks\n");
  ASSERT_EQ(data.run({"schedule", "add", "imp", "--when", "every 6h", "--profile", site_profile(data), "--import",
                      present.string()})
                .exit_code,
            0);
  const auto removed = data.run({"schedule", "remove", "imp"});
  EXPECT_EQ(removed.exit_code, 0) << removed.err;
  EXPECT_THAT(data.run({"schedule", "list"}).out, ::testing::Not(HasSubstr("imp")));
}

TEST(ScheduleCommand, CronLinesSayOnlyWhatTheScheduleSays) {
  const DataDir data;
  FakeCron cron;
  // An empty refusal means that the install must succeed and the id must appear in the table;
  // otherwise the table must stay as it was.
  struct Case {
    std::string when;
    std::string refusal;  // empty: installed
  };
  // 24 is not a multiple of 5 and 25 is longer than a day, so the step would be uneven at
  // midnight, and both are refused. The one-time schedule is refused because its line has no year.
  // This is stricter than the note about run times: such a note alone does not stop an install,
  // which is why "every 6h" goes in whatever time the schedule was added.
  const std::vector<Case> cases = {
      {"every 25h", "not installed: cron cannot repeat every 25 hours exactly"},
      {"every 5h", "not installed: cron cannot repeat every 5 hours exactly"},
      {"once 2026-12-01T03:00", "not installed: cron has no one-shot jobs: the line would run again every year"},
      {"every 6h", ""},
      {"every 48h", ""},
  };
  for (const auto& c : cases) {
    // The same name is added in every round and accepted each time, so names need not be unique;
    // the test keeps to the id.
    const auto added = data.run({"schedule", "add", "s", "--when", c.when, "--profile", site_profile(data)});
    ASSERT_EQ(added.exit_code, 0) << added.err;
    const std::string id = added.out.substr(0, added.out.size() - 1);
    // Taken per case, so a refusal is compared with the table just before it, whatever earlier
    // cases installed.
    const std::string before = cron.table();
    const auto installed = testing::run_cli(data.with({"schedule", "os-task", id, "--install", "--yes"}), cron.env());
    if (c.refusal.empty()) {
      EXPECT_EQ(installed.exit_code, 0) << c.when << installed.err;
      EXPECT_THAT(cron.table(), HasSubstr(id)) << c.when;
    } else {
      EXPECT_EQ(installed.exit_code, 1) << c.when;
      EXPECT_THAT(installed.err, HasSubstr(c.refusal)) << c.when;
      EXPECT_EQ(cron.table(), before) << c.when;
      // Printing it still shows the entry and its note.
      EXPECT_EQ(data.run({"schedule", "os-task", id}).exit_code, 0) << c.when;
    }
  }

  const auto added = data.run({"schedule", "add", "rel", "--when", "daily 03:00", "--profile", site_profile(data)});
  const std::string id = added.out.substr(0, added.out.size() - 1);
  const fs::path dir = data.dir.path();
  // The word after a "sh -c" script becomes $0, so $0 is the program, $1 the parent folder, $2 the
  // bare folder name and $3 the id. Changing to the parent first makes the bare name a valid
  // relative data directory.
  const auto relative = testing::run_cli(
      {"-c", "cd \"$1\" && \"$0\" --data-dir \"$2\" schedule os-task \"$3\" --platform linux", QUARNEL_CLI_PATH,
       dir.parent_path().string(), dir.filename().string(), id},
      {}, "/bin/sh");
  ASSERT_EQ(relative.exit_code, 0) << relative.err;
  // cron starts its jobs in another folder, where a relative path would point elsewhere, so both
  // the variable and the log path must be absolute.
  EXPECT_THAT(relative.out, HasSubstr("QUARNEL_DATA_DIR=" + shell_single_quote(dir.string()) + " "));
  EXPECT_THAT(relative.out, HasSubstr(" >> " + shell_single_quote((dir / "logs" / ("schedule-" + id + ".log")).string())));
}

// A schedule's start URLs, in its configuration or its profile, are read by
// the rule a typed start URL is read by: stored in that form, or refused.
TEST(ScheduleCommand, StartUrlsAreReadAsTyped) {
  const DataDir data;
  const std::string settings = read_text(data.dir / "settings.json");
  // The first has a scheme but no slashes after it, and the second is not a web address at all.
  // Each is tried in an inline configuration and then in a profile, whose error adds the profile's
  // name.
  for (const char* refused : {"http:typed.test:8080/", "mailto:a@typed.test"}) {
    const auto config = data.dir.write("c.json", std::string(R"({"start_urls": [")") + refused + R"("]})");
    const auto added = data.run({"schedule", "add", "n", "--when", "every 6h", "--config", config.string()});
    EXPECT_EQ(added.exit_code, 1) << refused;
    EXPECT_EQ(added.err, "error: '" + std::string(refused) + "' is not an http(s) URL\n");
    data.dir.write("profiles/bad.json", std::string(R"({"start_urls": [")") + refused + R"("]})");
    const auto profiled = data.run({"schedule", "add", "n", "--when", "every 6h", "--profile", "bad"});
    EXPECT_EQ(profiled.exit_code, 1) << refused;
    EXPECT_EQ(profiled.err, "error: profile 'bad': '" + std::string(refused) + "' is not an http(s) URL\n");
  }
  // Checked before the accepted add below, which does change the file.
  EXPECT_EQ(read_text(data.dir / "settings.json"), settings);
  // The two shortened forms that are accepted: a host with a port but no scheme, and an address
  // starting with "//". Both are completed with https.
  const auto config = data.dir.write("c.json", R"({"start_urls": ["typed.test:8080/x", "//typed.test/"]})");
  const auto added = data.run({"schedule", "add", "n", "--when", "every 6h", "--config", config.string()});
  ASSERT_EQ(added.exit_code, 0) << added.err;
  const std::string stored = read_text(data.dir / "settings.json");
  EXPECT_THAT(stored, HasSubstr("\"https://typed.test:8080/x\""));
  EXPECT_THAT(stored, HasSubstr("\"https://typed.test/\""));
  EXPECT_THAT(stored, ::testing::Not(HasSubstr("https:////")));
}

TEST(ScheduleCommand, ListingsMaskStoredCredentials) {
  const DataDir data;
  const auto config = data.dir.write(
      "c.json", R"({"start_urls": ["https://a.test/"], "auth": {"type": "http", "username": "u", "password": "hunter2"}})");
  const auto added = data.run({"--json", "schedule", "add", "n", "--when", "every 6h", "--config", config.string()});
  ASSERT_EQ(added.exit_code, 0) << added.err;
  // The add prints the schedule too in JSON form, so it needs the same masking as the listing.
  EXPECT_THAT(added.out, ::testing::Not(HasSubstr("hunter2")));
  const auto list = data.run({"--json", "schedule", "list"});
  EXPECT_THAT(list.out, ::testing::Not(HasSubstr("hunter2")));
  // The mask belongs to the output alone: saving a masked copy would lose the password that the
  // crawl has to log in with.
  EXPECT_THAT(read_text(data.dir / "settings.json"), HasSubstr("hunter2")) << "the stored schedule keeps it";
}

// The command, in `folder`, as a shell started there runs it.
testing::CliRun run_in(const fs::path& folder, const std::vector<std::string>& args) {
  // The program is $0 and the folder is $1. The shift drops the folder, so "$@" passes on just the
  // command's arguments with their spaces intact, and exec puts the program in the shell's place,
  // so its exit code is the one returned.
  std::vector<std::string> sh = {"-c", "cd \"$1\" && shift && exec \"$0\" \"$@\"", QUARNEL_CLI_PATH, folder.string()};
  sh.insert(sh.end(), args.begin(), args.end());
  return testing::run_cli(sh, {}, "/bin/sh");
}

// A download's folders are the ones meant where the schedule was added:
// run from another folder (as serve, the window and an OS task run it),
// it saves into the first and reads the cookies there.
TEST(ScheduleCommand, AMirrorKeepsTheFoldersTypedWhereItWasAdded) {
  quarnel::testing::FixtureServer site;
  site.serve("/", quarnel::testing::Response::html(R"(<html><body><a href="/b">b</a></body></html>)"));
  site.serve("/b", quarnel::testing::Response::html("<html><body>b</body></html>"));
  const DataDir data;
  const quarnel::testing::TempDir places;
  // The second folder exists so that the run can start there; the last check shows that nothing
  // was saved in it.
  fs::create_directories(places / "elsewhere");
  places.write("typed/cookies.txt", "# Netscape HTTP Cookie File\n");
  // Both the target folder and the cookie file are relative, and the whole download command is one
  // argument that the program splits itself.
  const auto added = run_in(places / "typed", data.with({"schedule", "add", "copy", "--when", "daily 03:00", "--mirror",
                                                         "wget -r -l 1 -P site-copy --load-cookies cookies.txt " +
                                                             site.url("/")}));
  ASSERT_EQ(added.exit_code, 0) << added.err;
  const std::string id = added.out.substr(0, added.out.size() - 1);
  const std::string stored = read_text(data.dir / "settings.json");
  // The paths are already absolute in the file after the add, which is what makes the later run
  // independent of its folder.
  EXPECT_THAT(stored, HasSubstr("\"directory_prefix\": \"" + (places / "typed" / "site-copy").string() + "\""));
  EXPECT_THAT(stored, HasSubstr("\"load_cookies\": \"" + (places / "typed" / "cookies.txt").string() + "\""));

  const auto ran = run_in(places / "elsewhere", data.with({"schedule", "run", id}));
  ASSERT_EQ(ran.exit_code, 0) << ran.err;
  std::size_t saved = 0;
  for (const auto& entry : fs::recursive_directory_iterator(places / "typed" / "site-copy")) {
    // Adds 1 for each saved page: the bool converts to 0 or 1. The mirror's own record file is
    // left out, so the start page and "/b", one link away, make 2.
    saved += entry.is_regular_file() && entry.path().filename() != ".quarnel-mirror.json";
  }
  EXPECT_EQ(saved, 2u);
  EXPECT_FALSE(fs::exists(places / "elsewhere" / "site-copy"));
}

// "~" in a download's folder is the home folder, as a shell reads it, never
// a folder named "~" where the schedule was added; another account's home
// is refused by name. A list of URLs is read within its cap, and the add
// says its URLs are kept as they are now.
TEST(ScheduleCommand, AMirrorReadsTheHomeFolderAndSaysItsListIsKept) {
  const DataDir data;
  const quarnel::testing::TempDir places;
  fs::create_directories(places / "home");
  // Two URLs, a comment and a blank line: the note below must count 2, so neither of the other
  // lines is taken for an address.
  places.write("typed/list.txt", "https://a.test/one\n# a note\n\nhttps://a.test/two\n");
  // Like run_in, but with HOME set to a folder of the test, so "~" has a known meaning and the
  // real home folder is not involved.
  const auto in_typed = [&](const std::vector<std::string>& args) {
    std::vector<std::string> sh = {"-c", "cd \"$1\" && shift && exec \"$0\" \"$@\"", QUARNEL_CLI_PATH,
                                   (places / "typed").string()};
    const std::vector<std::string> with = data.with(args);
    sh.insert(sh.end(), with.begin(), with.end());
    return testing::run_cli(sh, {"HOME=" + (places / "home").string()}, "/bin/sh");
  };
  // The "~" sits inside a single argument, so the shell does not expand it; the program has to do
  // so itself.
  const auto added =
      in_typed({"schedule", "add", "copy", "--when", "daily 03:00", "--mirror", "wget -r -P ~/site-copy -i list.txt"});
  ASSERT_EQ(added.exit_code, 0) << added.err;
  EXPECT_THAT(added.err, HasSubstr("note: --input-file list.txt: its 2 URLs are kept with the schedule as they are "
                                   "now; a later change to the file is not read\n"));
  const std::string stored = read_text(data.dir / "settings.json");
  EXPECT_THAT(stored, HasSubstr("\"directory_prefix\": \"" + (places / "home" / "site-copy").string() + "\""));
  // A "~" taken literally would have been placed under the folder the add ran in.
  EXPECT_FALSE(fs::exists(places / "typed" / "~"));

  // Only the plain "~" is expanded. The refusal tells the user to give a full path, which avoids a
  // folder literally named "~bob".
  const auto other = in_typed({"schedule", "add", "c2", "--when", "daily 03:00", "--mirror",
                               "wget -r -P ~bob/site-copy https://a.test/"});
  EXPECT_EQ(other.exit_code, 1);
  EXPECT_THAT(other.err, HasSubstr("~bob/site-copy: \"~name\" is not read as another account's home folder; give a "
                                   "full path"));
}

// What a scheduled download will not do is said when it is added, as the
// `mirror` command says it: its runs have no one to tell.
TEST(ScheduleCommand, AMirrorSaysWhatItsRunsWillNotDo) {
  const DataDir data;
  // Both options are accepted but have no effect, so the add succeeds with exit code 0 and reports
  // each one as a note on standard error.
  const auto added = data.run({"schedule", "add", "copy", "--when", "daily 03:00", "--mirror",
                               "wget -r --save-cookies kept.txt --dns-timeout 5 https://a.test/"});
  ASSERT_EQ(added.exit_code, 0) << added.err;
  EXPECT_THAT(added.err, HasSubstr("note: --save-cookies ignored: cookies are kept for the session only\n"));
  EXPECT_THAT(added.err, HasSubstr("note: --dns-timeout ignored\n"));
}

// A configuration a crawl would refuse to start with is refused when a
// schedule or a profile stores it, in the start's words, and nothing is
// stored: a schedule holding it would fail at every run.
TEST(ScheduleCommand, ConfigurationsOutsideTheLimitsAreNotStored) {
  const DataDir data;
  const std::string settings = read_text(data.dir / "settings.json");
  struct Case {
    std::string config;
    std::string refusal;
  };
  // One value above the limit and two below it. The messages differ in kind: the upper limit
  // repeats the value it got, and the one for max_rps says how to ask for no cap.
  const Case cases[] = {
      {R"({"start_urls": ["https://a.test/"], "threads": 1000})", "threads must be at most 512 (got 1000)"},
      {R"({"start_urls": ["https://a.test/"], "threads": 0})", "threads must be at least 1"},
      {R"({"start_urls": ["https://a.test/"], "max_rps": 0})",
       "max_rps must be more than 0 and at most 1000000000 (got 0); leave it out for no cap"},
  };
  for (const Case& c : cases) {
    // Each round overwrites the same file, so after the loop it holds the last case. The crawl
    // command at the end depends on that and expects the message of cases[2].
    const auto config = data.dir.write("c.json", c.config);
    const auto scheduled = data.run({"schedule", "add", "n", "--when", "every 6h", "--config", config.string()});
    EXPECT_EQ(scheduled.exit_code, 1) << c.config;
    EXPECT_EQ(scheduled.err, "error: " + c.refusal + "\n");
    const auto saved = data.run({"profiles", "save", "p", "--config", config.string()});
    EXPECT_EQ(saved.exit_code, 1) << c.config;
    EXPECT_EQ(saved.err, "error: " + c.refusal + "\n");
  }
  EXPECT_EQ(read_text(data.dir / "settings.json"), settings);
  EXPECT_FALSE(fs::exists(data.dir / "profiles" / "p.json"));
  // The crawl refuses the file with the same sentence as the two commands that store it, so the
  // three cannot drift apart unnoticed.
  const auto started = data.run({"crawl", "https://a.test/", "--config", (data.dir / "c.json").string()});
  EXPECT_EQ(started.exit_code, 1);
  EXPECT_EQ(started.err, "error: " + cases[2].refusal + "\n");
}

TEST(ScheduleCommand, RunScheduleFiresOnceAndPrintsItsOutputs) {
  quarnel::testing::FixtureServer site;
  site.serve("/", quarnel::testing::Response::html("<html><head><title>A page of a test site</title></head><body>"
                                                   "<h1>Hi</h1><a href=\"/b\">b</a></body></html>"));
  site.serve("/b", quarnel::testing::Response::html("<html><head><title>B</title></head><body>b</body></html>"));
  const DataDir data;
  const auto config = data.dir.write("c.json", R"({"start_urls": [")" + site.url("/") + R"("], "threads": 1})");
  const fs::path out = data.dir / "out";
  const auto added = data.run({"schedule", "add", "n", "--when", "daily 03:00", "--config", config.string(),
                               "--export", "internal", "--out", (out / "{crawl}").string()});
  ASSERT_EQ(added.exit_code, 0) << added.err;
  const std::string id = added.out.substr(0, added.out.size() - 1);
  // The first run has nothing to compare itself with; the second finds the first one's crawl,
  // which is why changes.json is expected only then.
  for (int run = 0; run < 2; ++run) {
    const auto fired = data.run({"run-schedule", id});
    ASSERT_EQ(fired.exit_code, 0) << fired.err;
    EXPECT_THAT(fired.err, HasSubstr("] running schedule " + id + "\n"));
    EXPECT_THAT(fired.err, HasSubstr(" finished, 1 export file(s)\n"));
    EXPECT_THAT(fired.out, HasSubstr("/Internal.csv\n"));
    // run-schedule prints the files it wrote and not the summary, while `schedule run` below
    // prints the "Health: " line.
    EXPECT_THAT(fired.out, ::testing::Not(HasSubstr("Health:")));
    if (run == 1) {
      EXPECT_THAT(fired.out, HasSubstr("changes.json\n"));
    }
  }
  // The site has not changed between the runs, so there is no regression and the flag leaves the
  // exit code at 0.
  const auto shown = data.run({"schedule", "run", id, "--fail-on-regression"});
  ASSERT_EQ(shown.exit_code, 0) << shown.err;
  EXPECT_THAT(shown.out, HasSubstr("Health: "));
  EXPECT_THAT(data.run({"run-schedule", "nope"}).err,
              ::testing::EndsWith("] running schedule nope\nerror: schedule 'nope' does not exist\n"));
}

// A value of a schedule's own configuration that did not read (set by hand
// or by a newer version) is kept in the file, and the schedule does not run
// with the default in its place: its run fails naming the value, as a
// profile that does not read is refused, and the listing says why.
TEST(ScheduleCommand, AScheduleHoldingAValueThatDidNotReadDoesNotRun) {
  quarnel::testing::FixtureServer site;
  site.serve("/", quarnel::testing::Response::html("<html><body>a</body></html>"));
  // Each case finds a stored value by pattern, so the test does not depend on how the add wrote
  // it. The word "many" has the wrong type, and 1e309 is written as a number but is larger than a
  // double can hold.
  const struct {
    std::regex stored;
    std::string typed;
    std::string path;
  } cases[] = {
      {std::regex(R"("threads": [0-9]+)"), R"("threads": "many")", "action.crawl.config.threads"},
      {std::regex(R"("max_rps": [^,\n]+)"), R"("max_rps": 1e309)", "action.crawl.config.max_rps"},
  };
  for (const auto& c : cases) {
    // A new directory for each case, so that one case's damaged value is not still there in the
    // next.
    const DataDir data;
    const auto config = data.dir.write("c.json", R"({"start_urls": [")" + site.url("/") + R"("], "threads": 1})");
    const auto added = data.run({"schedule", "add", "n", "--when", "daily 03:00", "--config", config.string()});
    ASSERT_EQ(added.exit_code, 0) << added.err;
    const std::string id = added.out.substr(0, added.out.size() - 1);
    const std::string stored = read_text(data.dir / "settings.json");
    // If the pattern matched nothing, the replacement would change nothing and a valid schedule
    // would run, so the test stops here first.
    ASSERT_TRUE(std::regex_search(stored, c.stored)) << stored;
    data.dir.write("settings.json", std::regex_replace(stored, c.stored, c.typed));

    const auto fired = data.run({"run-schedule", id});
    EXPECT_EQ(fired.exit_code, 1) << c.typed;
    EXPECT_THAT(fired.err, HasSubstr("the schedule's " + c.path + " is invalid (")) << fired.err;
    EXPECT_THAT(fired.err, HasSubstr("the schedule does not run until it is set again")) << fired.err;
    // The listing still succeeds: one unusable schedule is a warning on standard error and does
    // not hide the rest.
    const auto listed = data.run({"schedule", "list"});
    ASSERT_EQ(listed.exit_code, 0) << listed.err;
    EXPECT_THAT(listed.err, HasSubstr("warning: schedule '" + id + "' does not run: the schedule's " + c.path))
        << listed.err;
    // The value stays in the file as it was typed.
    EXPECT_THAT(read_text(data.dir / "settings.json"), HasSubstr(c.typed));
  }
  // The server saw no request in either case, so the run was refused before it fetched the start
  // page.
  EXPECT_TRUE(site.requests_for("/").empty());
}

// A schedule written by hand with a value past its limit is named when the
// schedules are listed, by the rule a run applies, before it fails at every
// run.
TEST(ScheduleCommand, AScheduleWrittenPastALimitIsNamedWhenListed) {
  // These values read well but break a limit, unlike the wrong types of the test before. The 513
  // is one past the highest allowed number of threads, and the warning gives the configuration's
  // path followed by the rule's own sentence.
  const struct {
    std::regex stored;
    std::string typed;
    std::string said;
  } cases[] = {
      {std::regex(R"("threads": [0-9]+)"), R"("threads": 0)", "threads must be at least 1"},
      {std::regex(R"("threads": [0-9]+)"), R"("threads": 513)", "threads must be at most 512 (got 513)"},
      {std::regex(R"("max_urls": [0-9]+)"), R"("max_urls": 0)", "max_urls must be at least 1 (got 0)"},
      {std::regex(R"("max_rps": [^,\n]+)"), R"("max_rps": 0)", "max_rps must be more than 0"},
      // A start URL the typed rule refuses, as every run reads it.
      {std::regex(R"("https://a\.test/")"), R"("http:a.test/")", "'http:a.test/' is not an http(s) URL"},
  };
  for (const auto& c : cases) {
    const DataDir data;
    // Sets every value that the patterns look for, so each case has something to replace.
    const auto config =
        data.dir.write("c.json", R"({"start_urls": ["https://a.test/"], "threads": 1, "max_urls": 5, "max_rps": 2})");
    const auto added = data.run({"schedule", "add", "n", "--when", "daily 03:00", "--config", config.string()});
    ASSERT_EQ(added.exit_code, 0) << added.err;
    const std::string id = added.out.substr(0, added.out.size() - 1);
    const std::string stored = read_text(data.dir / "settings.json");
    ASSERT_TRUE(std::regex_search(stored, c.stored)) << stored;
    data.dir.write("settings.json", std::regex_replace(stored, c.stored, c.typed));
    const auto listed = data.run({"schedule", "list"});
    ASSERT_EQ(listed.exit_code, 0) << listed.err;
    EXPECT_THAT(listed.err, HasSubstr("warning: schedule '" + id + "' does not run: the schedule's "
                                      "action.crawl.config: " + c.said))
        << c.typed << "\n" << listed.err;
    // With --json the warning still goes to standard error, so standard output stays free for the
    // JSON.
    const auto as_json = data.run({"--json", "schedule", "list"});
    ASSERT_EQ(as_json.exit_code, 0) << as_json.err;
    EXPECT_THAT(as_json.err, HasSubstr("warning: schedule '" + id + "' does not run: ")) << as_json.err;
  }
}

// A run whose site is down fails; the program ends with its crawl closed:
// the plug-in store's log is folded in, not left beside it (the run ended
// before its crawl's last steps).
TEST(ScheduleCommand, ARunThatFailedLeavesOnlyItsCrawlsFiles) {
  const DataDir data;
  // A port with no listener makes the connection fail at once as refused, with no wait for a
  // timeout.
  const std::string down = "http://127.0.0.1:" + std::to_string(quarnel::testing::free_port()) + "/";
  const auto config = data.dir.write("c.json", R"({"start_urls": [")" + down + R"("], "threads": 1})");
  const auto added = data.run({"schedule", "add", "down", "--when", "daily 03:00", "--config", config.string()});
  ASSERT_EQ(added.exit_code, 0) << added.err;
  const std::string id = added.out.substr(0, added.out.size() - 1);
  // Repeated so that files left behind by an earlier failure would be there to be found, and to
  // show that each run fails in the same way.
  for (int run = 0; run < 3; ++run) {
    const auto fired = data.run({"run-schedule", id});
    EXPECT_EQ(fired.exit_code, 1) << fired.err;
    EXPECT_THAT(fired.err, HasSubstr("ended Failed: the crawl reached no page: Connection refused by "));
  }
  std::vector<std::string> left;
  // The iterator throws when the folder is missing, so the check cannot pass merely because no
  // crawl was ever written.
  for (const auto& entry : fs::directory_iterator(data.dir / "crawls")) {
    const std::string name = entry.path().filename().string();
    // SQLite keeps these two files beside a database in write-ahead mode and removes them when the
    // last connection closes properly; finding one means that the store was left open at exit.
    for (const char* side : {"-plugins.db-wal", "-plugins.db-shm"}) {
      if (name.ends_with(side)) left.push_back(name);
    }
  }
  EXPECT_TRUE(left.empty()) << (left.empty() ? "" : left.front());
}

}  // namespace
}  // namespace quarnel::cli
