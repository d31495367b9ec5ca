// Work the desktop hands to the background: a schedule run at once, a
// website download to its end, the plug-ins and the profiles of the data
// directory, and the notices and finished jobs they leave.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <thread>

#include "app/backend/service/service_backend_fixture.h"
#include "service/service_testing.h"

namespace quarnel::app {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// Notices and finished jobs gathered until `done` holds of them.
struct Gathered {
  std::vector<Notice> notices;
  std::vector<FinishedJob> jobs;
};

// Taking empties the backend's queues, so each pass appends to what earlier passes collected. The
// condition can then hold for a notice and a job that arrived in different passes.
bool gather_until(ServiceBackend& backend, Gathered& out, const std::function<bool(const Gathered&)>& done,
                  std::chrono::milliseconds limit = 90s) {
  return eventually(
      [&] {
        for (auto& n : backend.take_notices()) out.notices.push_back(std::move(n));
        for (auto& j : backend.take_finished_jobs()) out.jobs.push_back(std::move(j));
        return done(out);
      },
      limit, 20ms);
}

// Returns the first job of the asked type, or null. The pointer leads into the gathered list, so
// it must not be used after more jobs are appended.
template <class Job>
const Job* find_job(const Gathered& g) {
  for (const auto& job : g.jobs) {
    if (const auto* found = std::get_if<Job>(&job)) return found;
  }
  return nullptr;
}

// Compares the whole notice, so the error flag must match as well as the text.
bool has_notice(const Gathered& g, const Notice& notice) {
  return std::find(g.notices.begin(), g.notices.end(), notice) != g.notices.end();
}

// Follows one schedule from the form through its run, export and table row to its removal, with
// the refusals on the way.
TEST(ServiceBackendJobs, AScheduleRunNowCrawlsExportsAndReportsItsEnd) {
  BackendSite env(12);
  ServiceBackend& backend = *env.backend;
  // The spaces around the URL are deliberate: a pasted address with blanks must still be accepted.
  NewSchedule form{"Site check", "  " + env.server.url("/") + " ", std::nullopt, cadence::EveryHours{24},
                   ScheduleExportChoice::csv_internal};
  ASSERT_EQ(backend.add_schedule(form), std::nullopt);
  auto rows = backend.list_schedules();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].name, "Site check");
  const std::string id = rows[0].id;

  // Refusals of the service name their kind.
  NewSchedule bad = form;
  // 9000 lies above the upper limit of 8784.
  bad.cadence = cadence::EveryHours{9000};
  EXPECT_EQ(backend.add_schedule(bad), "Not accepted: hours must be between 1 and 8784");
  // The form's format ends at the minutes, so ":00" is left over after parsing and is refused.
  bad.cadence = cadence::OnceAt{"2025-01-05 10:00:00"};
  EXPECT_EQ(backend.add_schedule(bad), "trailing input");
  // Neither refused form left a schedule behind.
  EXPECT_EQ(backend.list_schedules().size(), 1u);

  // No value means the run was accepted, not that it has ended; the outcome arrives through the
  // queues.
  EXPECT_EQ(backend.run_schedule_now(id), std::nullopt);
  Gathered g;
  // The periodic table refresh may see the stored result before the run's
  // end event is handled, so the job can come before the notice: wait for both.
  ASSERT_TRUE(gather_until(backend, g, [](const Gathered& g) {
    return find_job<service::finished::Schedule>(g) && has_notice(g, {false, "Site check finished."});
  }));
  EXPECT_EQ(*find_job<service::finished::Schedule>(g), (service::finished::Schedule{"Site check", true, false}));
  EXPECT_TRUE(has_notice(g, {false, "Schedule \"Site check\" started"}));
  EXPECT_TRUE(has_notice(g, {false, "Site check finished."}));
  // The table follows with the same pass or the next.
  ASSERT_TRUE(eventually([&] {
    rows = backend.list_schedules();
    // The result is absent until a run has been recorded, so its presence is tested before it is
    // read.
    return rows[0].last_result && rows[0].last_result->ok == true;
  }));
  bool exported = false;
  // Searches below the exports folder at any depth, so the test does not depend on how a run names
  // its subfolder.
  for (const auto& entry : fs::recursive_directory_iterator(env.data_dir() / "exports")) {
    exported |= entry.path().extension() == ".csv";
  }
  EXPECT_TRUE(exported);

  // Unknown ids: the call answers at once, the failure arrives as a notice.
  EXPECT_EQ(backend.run_schedule_now("nope"), std::nullopt);
  backend.set_schedule_enabled("nope", false);
  Gathered unknown;
  // Both calls with the unknown id fail, so two notices are due, and they carry the same text.
  ASSERT_TRUE(gather_until(backend, unknown, [](const Gathered& g) { return g.notices.size() >= 2; }));
  for (const auto& notice : unknown.notices) {
    EXPECT_EQ(notice, (Notice{true, "Not found: schedule 'nope' does not exist"}));
  }

  backend.set_schedule_enabled(id, false);
  // Read straight after the call without waiting: the list must already show the change.
  EXPECT_FALSE(backend.list_schedules()[0].enabled);
  backend.remove_schedule(id);
  EXPECT_TRUE(backend.list_schedules().empty());
}

// Checks that results are told apart by whether they were there at the start: an old one stays
// silent, and a new one is reported exactly once.
TEST(ServiceBackendJobs, AResultAnotherProcessWritesRaisesOneFinishedJob) {
  quarnel::testing::TempDir dir;
  const fs::path data = dir / "data";
  // Another program on the same data directory, with a schedule that already ran.
  service::Service other = service::testing::open_or_die(service::testing::small_options(data));
  service::Schedule schedule;
  schedule.name = "Weekly";
  schedule.spec = service::EveryHoursSpec{24};
  core::CrawlConfig config;
  config.start_urls = {"http://127.0.0.1:9/"};
  schedule.action = service::CrawlAction{std::nullopt, config, std::nullopt};
  schedule.enabled = false;  // this process's own scheduler leaves it alone
  auto added = other.add_schedule(schedule);
  ASSERT_TRUE(added) << added.error().message;
  // The minute sets the start time, so results 1 and 2 differ in when they ran as well as in their
  // outcome.
  auto result = [](int minute, bool ok) {
    service::ScheduleResult r;
    r.started_at = core::Timestamp{std::chrono::minutes(minute)};
    r.finished_at = r.started_at + std::chrono::seconds(30);
    r.ok = ok;
    r.message = "done";
    return r;
  };
  // Recorded before the backend opens, so it belongs to the state the backend starts from.
  other.record_schedule_result(added->id, result(1, true).started_at, result(1, true));

  auto backend = open_backend(data);
  ASSERT_EQ(backend->list_schedules().size(), 1u);
  // The result from before the start raises nothing.
  std::this_thread::sleep_for(1500ms);
  // That nothing arrives can only be shown by waiting first, hence the sleep.
  EXPECT_TRUE(backend->take_finished_jobs().empty());

  // A failed result this time, so the job's flag must come from the new result and not from the
  // old one.
  other.record_schedule_result(added->id, result(2, false).started_at, result(2, false));
  Gathered g;
  ASSERT_TRUE(gather_until(*backend, g, [](const Gathered& g) { return !g.jobs.empty(); }, 15s));
  std::this_thread::sleep_for(1500ms);
  // The second wait gives a duplicate time to show up; its jobs join the first before the count is
  // checked.
  for (auto& job : backend->take_finished_jobs()) g.jobs.push_back(std::move(job));
  ASSERT_EQ(g.jobs.size(), 1u);
  EXPECT_EQ(std::get<service::finished::Schedule>(g.jobs[0]), (service::finished::Schedule{"Weekly", false, false}));
  // A run in another process raises a finished job here but no notice; this covers the notices
  // gathered up to the moment the job was seen.
  EXPECT_TRUE(g.notices.empty());
  EXPECT_EQ(backend->list_schedules()[0].last_result->ok, false);
}

// Two schedules with the same unreadable time differ only in whether they ever ran, and that alone
// must decide what the table shows as next.
TEST(ServiceBackendJobs, ANextRunTheSchedulerCannotComputeIsNotShownAsSoon) {
  quarnel::testing::TempDir dir;
  const fs::path data = dir / "data";
  service::Service other = service::testing::open_or_die(service::testing::small_options(data));
  // A time of day that does not read: the scheduler finds no next run.
  auto unreadable = [](std::string id, std::optional<core::Timestamp> last_run) {
    service::Schedule schedule;
    schedule.id = std::move(id);
    schedule.name = schedule.id;
    // Neither the hour 25 nor the minute 99 exists.
    schedule.spec = service::DailySpec{"25:99"};
    schedule.action = service::CrawlAction{std::nullopt, core::CrawlConfig{}, std::nullopt};
    schedule.enabled = false;  // this process's own scheduler leaves them alone
    schedule.last_run = last_run;
    return schedule;
  };
  // Written into the settings as a whole, before the backend opens, so it finds both schedules at
  // its start.
  ASSERT_TRUE(other.modify_settings([&](service::Settings& s) {
    s.schedules = {unreadable("never-ran", std::nullopt), unreadable("ran", core::Timestamp{std::chrono::hours(25)})};
  }));

  auto backend = open_backend(data);
  const auto rows = backend->list_schedules();
  ASSERT_EQ(rows.size(), 2u);
  for (const service::ScheduleRow& row : rows) {
    const bool ran = row.id == "ran";
    // The one that ran counts as done, the other as not set.
    EXPECT_EQ(row.next, ran ? service::NextRun(service::next_at::Done{}) : service::NextRun(service::next_at::Unset{}))
        << row.id;
  }
}

// Whether another opening of scheduler.lock could take it now.
bool scheduler_lock_free(const fs::path& data) {
  // A flock belongs to the open file description, so this separate opening conflicts with the
  // backend's lock even though both are in one process. A missing file is created and then counts
  // as free.
  const int fd = ::open((data / "scheduler.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // A file that cannot be opened is reported as not free.
  if (fd < 0) return false;
  // LOCK_NB makes the probe answer at once instead of waiting for the holder. If the probe gets
  // the lock, it holds it until the close below, so a lock attempt by the backend in that moment
  // fails.
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

// Runs the desktop twice on one data directory, first without and then with the autostart entry,
// and watches who holds the lock.
TEST(ServiceBackendJobs, TheDesktopLeavesTheSchedulerLockToAnInstalledBackgroundScheduler) {
  quarnel::testing::TempDir dir;
  // Both variables point into the temporary folder, so an entry installed for the real user cannot
  // change the result, and the unit file written below is the one found.
  service::testing::ScopedEnv home("HOME", dir.path().string());
  service::testing::ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").string());
  ServiceBackendOptions options;
  options.data_dir = dir / "data";
  options.blocking_threads = 4;
  // A probe below may meet the loop's own attempt; the loop then tries again soon.
  options.scheduler_interval_secs = 1;
  {
    // Without the autostart entry this process schedules, as the interactive owner.
    auto backend = ServiceBackend::create(options);
    ASSERT_TRUE(backend) << backend.error();
    // The lock is taken some time after create() returns, so the test polls for it.
    ASSERT_TRUE(eventually([&] { return !scheduler_lock_free(dir / "data"); }, 10s, 20ms));
    // The owner is written just after the lock is taken.
    EXPECT_TRUE(eventually(
        [&] { return service::testing::slurp(dir / "data" / "scheduler.owner").starts_with("interactive "); }, 10s,
        20ms));
    auto status = (*backend)->background_service_status();
    ASSERT_TRUE(status) << status.error();
    EXPECT_FALSE(status->installed);
    // Installing needs the console program; refused, the desktop keeps the lock.
    auto refused = (*backend)->install_background_service();
    // The refusal must leave this process as the scheduler, which the lock check after it
    // confirms.
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("Not found: quarnel-cli was not found at ")) << refused.error();
    EXPECT_FALSE(scheduler_lock_free(dir / "data"));
    (*backend)->shutdown();
  }
  // The first backend must have let go before the second part, or a lock still held would look
  // like one newly taken.
  ASSERT_TRUE(eventually([&] { return scheduler_lock_free(dir / "data"); }, 15s, 20ms));

  // With the entry installed the desktop starts without taking the lock.
  dir.write("config/systemd/user/quarnel-scheduler.service", "[Service]\n");
  auto backend = ServiceBackend::create(options);
  ASSERT_TRUE(backend) << backend.error();
  auto status = (*backend)->background_service_status();
  ASSERT_TRUE(status) << status.error();
  EXPECT_TRUE(status->installed);
  // Leaves the scheduler loop, set to an interval of one second, time to try for the lock before
  // the check that it did not.
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(scheduler_lock_free(dir / "data"));
  (*backend)->shutdown();
}

// Takes a small site through a whole download, then tries the actions that a finished job refuses
// or allows.
TEST(ServiceBackendJobs, AWebsiteDownloadRunsToItsEnd) {
  BackendSite env(10);
  ServiceBackend& backend = *env.backend;
  MirrorOptions options = MirrorOptions::defaults();
  // The empty entry stands for a blank line in the form and must not stop the download of the real
  // URL.
  options.urls = {"", env.server.url("/")};
  options.recursive = true;
  // Padded with spaces on purpose; the folder in the list is expected without them.
  options.directory_prefix = "  " + (env.dir / "mirror").string() + " ";
  auto id = backend.start_mirror(options);
  ASSERT_TRUE(id) << id.error();
  ASSERT_FALSE(backend.list_mirrors().empty()) << "the table is filled at the start";
  EXPECT_EQ(backend.list_mirrors()[0].id, *id);
  EXPECT_EQ(backend.list_mirrors()[0].folder, (env.dir / "mirror").string());

  Gathered g;
  ASSERT_TRUE(gather_until(backend, g, [](const Gathered& g) { return find_job<service::finished::Download>(g); }));
  const auto* download = find_job<service::finished::Download>(g);
  EXPECT_TRUE(download->ok);
  // The site is the host alone, without the test server's port.
  EXPECT_EQ(download->site, "127.0.0.1");
  // More than the start page was saved, so links were followed.
  EXPECT_GT(download->files, 1u);
  EXPECT_TRUE(has_notice(g, {false, "Download finished: 127.0.0.1 (" + std::to_string(download->files) + " files)"}));
  // The job can be reported before the table shows it, so the state is polled; 2 is finished.
  ASSERT_TRUE(eventually([&] { return backend.list_mirrors()[0].state == 2; }));
  const MirrorJobRow row = backend.list_mirrors()[0];
  EXPECT_FLOAT_EQ(row.percent, 100.0f);
  EXPECT_TRUE(fs::exists(env.dir / "mirror"));

  // A finished job cannot be cancelled; it can be removed.
  backend.cancel_mirror(*id);
  backend.cancel_mirror("nope");
  const auto notices = backend.take_notices();
  // The download's own notice was already taken into g, so only the two refusals remain, in the
  // order of the calls.
  ASSERT_EQ(notices.size(), 2u);
  // A known job that has ended and an unknown id are refused with different kinds of error.
  EXPECT_EQ(notices[0], (Notice{true, "Not possible right now: mirror job '" + *id + "' is not running"}));
  EXPECT_EQ(notices[1], (Notice{true, "Not found: mirror job 'nope' does not exist"}));
  backend.clear_finished_mirrors();
  EXPECT_TRUE(backend.list_mirrors().empty());
  EXPECT_TRUE(backend.take_notices().empty());
}

// The crawl must be complete first, because the cards are built from its stored pages.
TEST(ServiceBackendJobs, ProductCardsAreBuiltListedAndWrittenForTheLoadedCrawl) {
  BackendSite env(8, 0, 0, true);
  env.crawl_to_the_end();
  ServiceBackend& backend = *env.backend;
  auto built = backend.build_cards();
  ASSERT_TRUE(built) << built.error();
  EXPECT_GE(built->cards, env.site.pages.size() - 1);  // every product page
  auto page = backend.list_cards({});
  ASSERT_TRUE(page) << page.error();
  // The list counts the same cards the build reported.
  EXPECT_EQ(page->total, built->cards);
  ASSERT_FALSE(page->rows.empty());
  auto card = backend.get_card(page->rows[0].url, CardView::full);
  ASSERT_TRUE(card) << card.error();

  core::CardsExportOptions options;
  options.openai_feed = true;
  // The feed is asked for with none of its required fields filled in, and the refusal names what
  // to fill in.
  EXPECT_EQ(backend.export_cards(options, (env.dir / "ai").string()).error(),
            "Not accepted: the OpenAI feed needs the seller name, the target countries and the store country: fill "
            "them in the export dialog");
  // The same options are used again with the feed off, so the export no longer needs the seller
  // fields.
  options.openai_feed = false;
  options.llms = true;
  auto written = backend.export_cards(options, (env.dir / "ai").string());
  ASSERT_TRUE(written) << written.error();
  EXPECT_GE(*written, 1u);
  EXPECT_TRUE(fs::exists(env.dir / "ai" / "llms.txt"));
  // The options of the export that went through come back, ready for the next time the dialog
  // opens.
  const auto saved = backend.cards_export_options();
  ASSERT_TRUE(saved);
  EXPECT_TRUE(saved->llms);
  EXPECT_FALSE(saved->openai_feed);
  // The default folder carries the host and the crawl id, so exports of two crawls do not share
  // one.
  EXPECT_NE(backend.default_cards_export_dir().find("127.0.0.1-" + *backend.current_crawl_id()), std::string::npos);

  // The empty first field is the id: the backend fills it in, and the delete below uses the
  // returned one.
  auto scenario = backend.save_scenario({"", "Tents", "a two-person tent", {}, {}, std::nullopt, true, std::nullopt});
  ASSERT_TRUE(scenario) << scenario.error();
  EXPECT_FALSE(scenario->id.empty());
  ASSERT_EQ(backend.list_scenarios()->size(), 1u);
  ASSERT_TRUE(backend.delete_scenario(scenario->id));
  EXPECT_TRUE(backend.list_scenarios()->empty());
  // Saving and deleting a scenario runs no test, so there are no runs to list.
  EXPECT_TRUE(backend.list_test_runs()->empty());
}

// Switches, removes and reloads plug-ins, then saves, loads and deletes a profile, all in a fresh
// data directory.
TEST(ServiceBackendJobs, PluginsAndProfilesActOnTheDataDirectory) {
  quarnel::testing::TempDir dir;
  auto backend = open_backend(dir / "data");
  EXPECT_EQ(backend->plugins_dir(), (dir / "data" / "plugins").string());
  const auto plugins = backend->list_plugins();
  ASSERT_FALSE(plugins.empty()) << "a new data directory gets the example plug-ins";
  const std::string first = plugins[0].id;
  backend->set_plugin_enabled(first, false);
  EXPECT_FALSE(backend->list_plugins()[0].enabled);
  // The switch must reach the settings file, not only the list in memory; the plug-in's id there
  // shows that it did.
  EXPECT_NE(service::testing::slurp(dir / "data" / "settings.json").find(first), std::string::npos);
  backend->set_plugin_enabled(first, true);
  EXPECT_TRUE(backend->list_plugins()[0].enabled);
  backend->set_plugin_enabled("no-such-plugin", true);
  // Exactly one notice, for the unknown id; the two switches before it raised none.
  EXPECT_EQ(backend->take_notices().size(), 1u);
  // A reload counts what changed: nothing, then one script taken away.
  EXPECT_EQ(backend->reload_plugins(), "0 plugins loaded");
  fs::path removed;
  for (const auto& entry : fs::directory_iterator(dir / "data" / "plugins")) {
    // Each regular file replaces the one before, so the last one listed is removed. The directory
    // order is unspecified, so the test checks only counts afterwards.
    if (entry.is_regular_file()) removed = entry.path();
  }
  ASSERT_FALSE(removed.empty());
  fs::remove(removed);
  EXPECT_EQ(backend->reload_plugins(), "0 plugins loaded, 1 removed");
  EXPECT_EQ(backend->list_plugins().size(), plugins.size() - 1);

  core::CrawlConfig config;
  config.threads = 7;
  ASSERT_TRUE(backend->save_profile("Mine", config));
  const auto names = backend->list_profiles();
  // Searches for the name instead of comparing the whole list, which may hold other profiles.
  EXPECT_NE(std::find(names.begin(), names.end(), "Mine"), names.end());
  auto loaded = backend->load_profile("Mine");
  ASSERT_TRUE(loaded) << loaded.error();
  // The thread count set above shows that the saved settings came back, not a default profile.
  EXPECT_EQ(loaded->threads, 7u);
  ASSERT_TRUE(backend->delete_profile("Mine"));
  // Loading after the delete must fail, which shows that the profile is gone.
  EXPECT_TRUE(backend->load_profile("Mine").error().starts_with("Not found: "));
}

}  // namespace
}  // namespace quarnel::app
