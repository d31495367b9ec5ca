#include "service/schedules/scheduler.h"

#include <sys/file.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <future>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>

#include "render/test_support.h"
#include "service/browser/render_browser_support.h"
#include "service/crawls/crawl_fixture.h"
#include "service/crawls/dormant_crawls.h"
#include "service/runtime/block_on.h"
#include "service/schedules/schedule_lock.h"
#include "service/settings/settings_file.h"
#include "service/service_testing.h"
#include "testing/eventually.h"
#include "testing/fixture_server.h"
#include "testing/free_port.h"
#include "testing/oracle.h"
#include "testing/program_run.h"
#include "testing/temp_dir.h"

namespace quarnel::service {
namespace {

using quarnel::testing::FixtureServer;
using quarnel::testing::Response;
using testing::open_or_die;
using testing::slurp;
using testing::small_options;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

core::Timestamp utc(std::string_view text) { return *core::parse_rfc3339(text); }

Schedule once_crawl(std::string name, const std::string& url) {
  Schedule s;
  s.name = std::move(name);
  s.spec = OnceSpec{};  // 1970: long past
  core::CrawlConfig config;
  config.start_urls = {url};
  config.threads = 1;
  s.action = CrawlAction{std::nullopt, config, std::nullopt};
  return s;
}

// A tiny site whose page /b can be broken between two crawls.
struct Site {
  FixtureServer server;
  Site() {
    server.serve("/", Response::html(R"(<html><head><title>Home page of the site</title></head>
      <body><h1>Home</h1><a href="/a">a</a> <a href="/b">b</a></body></html>)"));
    server.serve("/a", Response::html("<html><head><title>Page a of the site</title></head><body><h1>A</h1></body></html>"));
    fix_b();
    server.serve("/hook", Response::empty(204));
  }
  void fix_b() {
    server.serve("/b", Response::html("<html><head><title>Page b of the site</title></head><body><h1>B</h1></body></html>"));
  }
  void break_b() { server.serve("/b", Response::html("gone", 404)); }
};

// The runtime the fixture's service runs on, stopped once the service's
// handle is gone. A run started in the background holds a handle of its own
// to its end, a moment past the one at which it reads as finished: its
// handle may be the last, let go on one of the runtime's threads, which
// cannot wait for itself. The owner's stop waits for that thread, so the
// test ends only after everything its service did has ended.
struct OwnedRuntime {
  std::shared_ptr<crawler::Runtime> runtime = crawler::Runtime::start(4, 4);
  ~OwnedRuntime() { runtime->shutdown(); }
};

ServiceOptions on_runtime(ServiceOptions options, std::shared_ptr<crawler::Runtime> runtime) {
  options.runtime = std::move(runtime);
  return options;
}

struct Fixture {
  quarnel::testing::TempDir dir{"quarnel-sched"};
  std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(utc("2025-03-07T14:05:09Z"));
  OwnedRuntime owned;
  Service service = open_or_die(on_runtime(small_options(dir / "data"), owned.runtime), clock);

  template <class T>
  T run(Awaitable<T> operation) {
    return block_on(service, std::move(operation));
  }
};

// A daily or weekly time accepted with blanks around it is stored without
// them, whichever way the schedule is stored, so that it reads as the time
// it was accepted as and becomes due.
TEST(ScheduleStore, ATimeOfDayIsStoredWithoutItsBlanks) {
  const ScheduleSpec given[] = {DailySpec{" 03:00"}, WeeklySpec{2, "\xC2\xA0" "06:30\t"}, DailySpec{"03:00 "}};
  const ScheduleSpec stored[] = {DailySpec{"03:00"}, WeeklySpec{2, "06:30"}, DailySpec{"03:00"}};
  enum class Path { add, edit };
  for (Path path : {Path::add, Path::edit}) {
    Fixture f;
    std::vector<Schedule> schedules;
    for (const ScheduleSpec& spec : given) {
      Schedule s = once_crawl("s", "http://127.0.0.1:9/");
      s.spec = spec;
      schedules.push_back(s);
    }
    for (const Schedule& s : schedules) {
      Schedule first = s;
      if (path == Path::edit) first.spec = DailySpec{"01:00"};
      auto added = f.service.add_schedule(first);
      ASSERT_TRUE(added) << added.error().message;
      if (path == Path::edit) {
        Schedule edited = *added;
        edited.spec = s.spec;
        added = f.service.edit_schedule(*added, edited);
        ASSERT_TRUE(added) << added.error().message;
      }
      EXPECT_EQ(added->spec, stored[&s - schedules.data()]);
    }
    const auto list = f.service.list_schedules();
    ASSERT_EQ(list.size(), 3u) << static_cast<int>(path);
    for (std::size_t i = 0; i < list.size(); ++i) {
      EXPECT_EQ(list[i].spec, stored[i]) << static_cast<int>(path) << " " << i;
      EXPECT_TRUE(next_run(list[i])) << static_cast<int>(path) << " " << i;
    }
    // As the settings file holds them.
    Service reopened = open_or_die(small_options(f.dir / "data"), f.clock);
    const auto read = reopened.list_schedules();
    ASSERT_EQ(read.size(), 3u);
    for (std::size_t i = 0; i < read.size(); ++i) EXPECT_EQ(read[i].spec, stored[i]) << static_cast<int>(path);
  }
}

TEST(ScheduleStore, AddEditRemoveAndEnable) {
  Fixture f;
  Schedule s = once_crawl("nightly", "http://127.0.0.1:9/");
  auto a = f.service.add_schedule(s);
  auto b = f.service.add_schedule(s);
  ASSERT_TRUE(a && b) << (a ? b.error().message : a.error().message);
  EXPECT_EQ(a->id.size(), 10u);
  EXPECT_NE(a->id, b->id);
  EXPECT_EQ(a->created_at, f.clock->now());

  // An edit of the schedule as it was added keeps the run history
  // recorded since, and the id stays.
  ScheduleResult result;
  result.message = "x";
  f.service.record_schedule_result(a->id, utc("2025-03-08T03:00:00Z"), result);
  f.service.set_schedule_baseline(a->id, "c1");
  Schedule edited = *a;
  edited.name = "renamed";
  edited.last_run.reset();
  auto replaced = f.service.edit_schedule(*a, edited);
  ASSERT_TRUE(replaced);
  const auto list = f.service.list_schedules();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, a->id);
  EXPECT_EQ(list[0].name, "renamed");
  EXPECT_EQ(list[0].created_at, a->created_at);
  EXPECT_EQ(list[0].last_run, utc("2025-03-08T03:00:00Z"));
  EXPECT_EQ(list[0].baseline_crawl, "c1");
  ASSERT_TRUE(list[0].last_result);
  EXPECT_EQ(list[0].last_result->message, "x");

  auto disabled = f.service.set_schedule_enabled(b->id, false);
  ASSERT_TRUE(disabled);
  EXPECT_FALSE(disabled->enabled);
  ASSERT_TRUE(f.service.remove_schedule(b->id));
  EXPECT_EQ(f.service.remove_schedule(b->id).error().message, "schedule '" + b->id + "' does not exist");
  EXPECT_EQ(f.service.set_schedule_enabled("zz", true).error().kind, ServiceErrorKind::NotFound);
  EXPECT_EQ(f.service.list_schedules().size(), 1u);
}

TEST(ScheduleStore, AddChecksInOrder) {
  Fixture f;
  const Schedule good = once_crawl("n", "http://127.0.0.1:9/");
  struct Case {
    std::function<void(Schedule&)> change;
    std::string error;
  };
  const std::vector<Case> cases = {
      {[](Schedule& s) { s.spec = DailySpec{"24:00"}; }, "invalid time '24:00', expected HH:MM"},
      {[](Schedule& s) { s.spec = DailySpec{"07.05"}; }, "invalid time '07.05', expected HH:MM"},
      {[](Schedule& s) { s.spec = EveryHoursSpec{0}; }, "hours must be between 1 and 8784"},
      {[](Schedule& s) { s.spec = EveryHoursSpec{8785}; }, "hours must be between 1 and 8784"},
      {[](Schedule& s) { s.name = "   "; s.spec = EveryHoursSpec{0}; }, "hours must be between 1 and 8784"},
      {[](Schedule& s) { s.name = "   "; }, "schedule name is empty"},
      {[](Schedule& s) { s.action = CrawlAction{}; }, "a crawl schedule needs a profile or a config"},
      {[](Schedule& s) { s.action = CrawlAction{"no such profile", {}, {}}; },
       "profile 'no such profile' does not exist"},
      // What a crawl start refuses would fail every run.
      {[](Schedule& s) { std::get<CrawlAction>(s.action).config->threads = 1000; },
       "threads must be at most 512 (got 1000)"},
      {[](Schedule& s) { std::get<CrawlAction>(s.action).config->max_rps = 0.0; },
       "max_rps must be more than 0 and at most 1000000000 (got 0); leave it out for no cap"},
      {[](Schedule& s) { s.action = CrawlAction{"hot", {}, {}}; }, "threads must be at least 1"},
      // A crawl with no start URL: every run would fail to start.
      {[](Schedule& s) { std::get<CrawlAction>(s.action).config->start_urls.clear(); },
       "at least one start URL is required"},
      {[](Schedule& s) { std::get<CrawlAction>(s.action).config->start_urls = {" ", ""}; },
       "at least one start URL is required"},
      {[](Schedule& s) { s.action = CrawlAction{"Quick audit", {}, {}}; },
       "profile 'Quick audit' names no start URL: at least one start URL is required"},
      // Nor one the engine could seed, or the mirror fetch.
      {[](Schedule& s) { std::get<CrawlAction>(s.action).config->start_urls = {"mailto:a@b.test"}; },
       "'mailto:a@b.test' is not an http(s) URL"},  // the typed rule, as the console's
      {[](Schedule& s) {
         MirrorAction mirror;
         mirror.options.urls = {"http://127.0.0.1:9/", "mailto:1@b.test:25/"};
         s.action = mirror;
       },
       "invalid url: 'mailto:1@b.test:25/' is not an http(s) URL"},
      {[](Schedule& s) { s.spec = DailySpec{" 07:05 "}; }, ""},
      {[](Schedule& s) { s.spec = EveryHoursSpec{8784}; }, ""},
      {[](Schedule& s) { s.action = CrawlAction{"ftp", {}, {}}; },
       "profile 'ftp': 'ftp://x.test/' is not an http(s) URL"},
      {[](Schedule& s) { s.action = CrawlAction{"site", {}, {}}; }, ""},
      {[](Schedule& s) { std::get<CrawlAction>(s.action).config->threads = 512; }, ""},
  };
  f.dir.write("data/profiles/hot.json", R"({"threads": 0})");  // written by hand
  f.dir.write("data/profiles/site.json", R"({"start_urls": ["http://127.0.0.1:9/"]})");
  f.dir.write("data/profiles/ftp.json", R"({"start_urls": ["ftp://x.test/"]})");
  for (const Case& c : cases) {
    Schedule s = good;
    c.change(s);
    auto added = f.service.add_schedule(s);
    if (c.error.empty()) {
      EXPECT_TRUE(added) << added.error().message;
    } else {
      ASSERT_FALSE(added) << c.error;
      EXPECT_EQ(added.error().message, c.error);
    }
  }
  // A schedule without a profile runs the default one: checked the same.
  for (const auto& [profile, error] : {std::pair<std::string, std::string>{"hot", "threads must be at least 1"},
                                       {"gone", "profile 'gone' does not exist"},
                                       {"Quick audit",
                                        "profile 'Quick audit' names no start URL: at least one start URL is required"},
                                       {"site", ""}}) {
    ASSERT_TRUE(f.service.modify_settings([&](Settings& s) { s.default_profile = profile; }));
    Schedule s = good;
    s.action = CrawlAction{};
    auto added = f.service.add_schedule(s);
    EXPECT_EQ(added ? std::string() : added.error().message, error) << profile;
  }
}

// A schedule's paths are kept absolute, from the folder they were given
// in, whichever way it is stored: its runs start from other folders (serve,
// the window, an OS task). The download folder "." stays the job's default.
TEST(ScheduleStore, PathsAreStoredFromTheFolderTheyWereGivenIn) {
  quarnel::testing::TempDir typed;
  const fs::path before = fs::current_path();
  fs::current_path(typed.path());
  enum class Path { add, edit };
  for (Path path : {Path::add, Path::edit}) {
    Fixture f;
    Schedule crawl = once_crawl("c", "http://127.0.0.1:9/");
    crawl.exports = {core::ExportSpec{core::TabExport{core::Tab::internal, std::nullopt}, core::Format::csv,
                                      "out/{crawl}/", false}};
    crawl.imports = {ScheduleImport{"data/./visits.csv", "visits", std::nullopt, std::nullopt}};
    Schedule copy = crawl;
    MirrorAction mirror;
    mirror.options.urls = {"http://127.0.0.1:9/"};
    mirror.options.directory_prefix = "site-copy";
    mirror.options.load_cookies = "cookies.txt";
    copy.action = mirror;
    Schedule here = copy;
    std::get<MirrorAction>(here.action).options.directory_prefix = "./";
    std::get<MirrorAction>(here.action).options.load_cookies.reset();
    std::vector<Schedule> schedules = {crawl, copy, here};
    for (Schedule& s : schedules) {
      if (path == Path::edit) {
        auto first = f.service.add_schedule(once_crawl("first", "http://127.0.0.1:9/"));
        ASSERT_TRUE(first);
        s.id = first->id;
        s.created_at = first->created_at;
        ASSERT_TRUE(f.service.edit_schedule(*first, s));
      } else {
        ASSERT_TRUE(f.service.add_schedule(s));
      }
    }
    Service reopened = open_or_die(small_options(f.dir / "data"), f.clock);
    const auto read = reopened.list_schedules();
    ASSERT_EQ(read.size(), 3u);
    const std::string what = std::to_string(static_cast<int>(path));
    EXPECT_EQ(read[0].exports.at(0).dir, (typed.path() / "out" / "{crawl}").string()) << what;
    EXPECT_EQ(read[0].imports.at(0).file, (typed.path() / "data" / "visits.csv").string()) << what;
    const mirror::MirrorOptions& options = std::get<MirrorAction>(read[1].action).options;
    EXPECT_EQ(options.directory_prefix, typed.path() / "site-copy") << what;
    EXPECT_EQ(options.load_cookies, typed.path() / "cookies.txt") << what;
    EXPECT_EQ(std::get<MirrorAction>(read[2].action).options.directory_prefix, "./") << what;
  }
  fs::current_path(before);
}

TEST(ScheduleStore, TransactionsKeepTheOtherProcessesChanges) {
  Fixture f;
  Service other = open_or_die(small_options(f.dir / "data"));
  ASSERT_TRUE(f.service.add_schedule(once_crawl("one", "http://127.0.0.1:9/")));
  ASSERT_TRUE(other.add_schedule(once_crawl("two", "http://127.0.0.1:9/")));
  ASSERT_TRUE(f.service.add_schedule(once_crawl("three", "http://127.0.0.1:9/")));
  std::vector<std::string> names;
  for (const auto& s : f.service.list_schedules()) names.push_back(s.name);
  EXPECT_EQ(names, (std::vector<std::string>{"one", "two", "three"}));
}

// An edit made from the schedule as one program read it changes only what
// it changed: another program's change to the same schedule, saved since,
// stays, a nested one (the crawl's thresholds) included.
TEST(ScheduleStore, AnEditKeepsAnotherProgramsChangeToTheSchedule) {
  Fixture f;
  auto added = f.service.add_schedule(once_crawl("nightly", "http://127.0.0.1:9/"));
  ASSERT_TRUE(added);
  const Schedule read = f.service.get_schedule(added->id).value();

  Service other = open_or_die(small_options(f.dir / "data"));
  ASSERT_TRUE(other.modify_settings([&](Settings& s) {
    s.schedules[0].alert_webhook = "http://127.0.0.1:9/hook";
    std::get<CrawlAction>(s.schedules[0].action).config->thresholds.title_max_chars = 70;
  }));

  Schedule edited = read;
  edited.name = "renamed";
  std::get<CrawlAction>(edited.action).config->thresholds.desc_max_chars = 170;
  auto saved = f.service.edit_schedule(read, edited);
  ASSERT_TRUE(saved) << saved.error().message;
  f.service.refresh_settings();
  const Schedule stored = f.service.get_schedule(added->id).value();
  EXPECT_EQ(stored, *saved);
  EXPECT_EQ(stored.name, "renamed");
  EXPECT_EQ(stored.alert_webhook, "http://127.0.0.1:9/hook");
  const auto& thresholds = std::get<CrawlAction>(stored.action).config->thresholds;
  EXPECT_EQ(thresholds.title_max_chars, 70u);
  EXPECT_EQ(thresholds.desc_max_chars, 170u);

  // One gone meanwhile is not brought back; an edit that does not pass is
  // refused and stores nothing.
  Schedule unnamed = stored;
  unnamed.name = " ";
  EXPECT_EQ(f.service.edit_schedule(stored, unnamed).error().message, "schedule name is empty");
  ASSERT_TRUE(other.remove_schedule(added->id));
  EXPECT_EQ(f.service.edit_schedule(stored, edited).error().kind, ServiceErrorKind::NotFound);
  f.service.refresh_settings();
  EXPECT_TRUE(f.service.list_schedules().empty());
}

// A cadence is one choice: another program's new cadence and this one's
// edit of the old one (or the other way round) leave one cadence, the
// edit's, never a record of two that no program can read.
TEST(ScheduleStore, AnEditAndAnotherProgramsNewCadenceLeaveOneCadence) {
  Fixture f;
  Schedule daily = once_crawl("nightly", "http://127.0.0.1:9/");
  daily.spec = DailySpec{"09:00"};
  auto added = f.service.add_schedule(daily);
  ASSERT_TRUE(added);
  Service other = open_or_die(small_options(f.dir / "data"));
  const struct {
    ScheduleSpec others;  // what the other program stores meanwhile
    ScheduleSpec edit;    // what this program's edit makes of the read one
  } kCases[] = {
      {EveryHoursSpec{3}, DailySpec{"10:00"}},
      {DailySpec{"11:00"}, EveryHoursSpec{6}},
  };
  for (const auto& c : kCases) {
    const Schedule read = f.service.get_schedule(added->id).value();
    ASSERT_TRUE(other.modify_settings([&](Settings& s) {
      s.schedules[0].spec = c.others;
      s.schedules[0].alert_webhook = "http://127.0.0.1:9/hook";
    }));
    Schedule edited = read;
    edited.spec = c.edit;
    auto saved = f.service.edit_schedule(read, edited);
    ASSERT_TRUE(saved) << saved.error().message;
    EXPECT_EQ(saved->spec, c.edit);
    EXPECT_EQ(saved->alert_webhook, "http://127.0.0.1:9/hook");
    ASSERT_TRUE(other.refresh_settings());
    ASSERT_EQ(other.list_schedules().size(), 1u);
    EXPECT_EQ(other.list_schedules()[0].spec, c.edit);
    EXPECT_TRUE(other.data_file_warnings().empty());
    // The next round starts from the schedule as stored.
    f.service.refresh_settings();
    ASSERT_TRUE(other.modify_settings([&](Settings& s) { s.schedules[0].alert_webhook.reset(); }));
    f.service.refresh_settings();
  }
}

TEST(SchedulerLock, OneHolderPerDataDirectoryAndYielding) {
  Fixture f;
  Service other = open_or_die(small_options(f.dir / "data"));
  EXPECT_FALSE(scheduler_owner(other)) << "nobody holds it yet";
  other.set_scheduler_background(true);
  EXPECT_TRUE(other.acquire_scheduler_lock());
  EXPECT_FALSE(f.service.acquire_scheduler_lock());
  const auto owner = scheduler_owner(f.service);
  ASSERT_TRUE(owner);
  EXPECT_EQ(*owner, (SchedulerOwner{true, static_cast<std::uint32_t>(::getpid())}));
  EXPECT_EQ(slurp(f.dir / "data" / "scheduler.owner"), "background " + std::to_string(::getpid()) + "\n");

  other.yield_scheduler_lock(true);
  EXPECT_FALSE(other.acquire_scheduler_lock());
  EXPECT_TRUE(f.service.acquire_scheduler_lock());
  EXPECT_EQ(slurp(f.dir / "data" / "scheduler.owner"), "interactive " + std::to_string(::getpid()) + "\n");
  other.yield_scheduler_lock(false);
  EXPECT_FALSE(other.acquire_scheduler_lock()) << "held by the other service";
}

// The owner file is replaced whole and owner-only: a reader holding the old
// one (a second name of it here) never sees it cut or rewritten in place.
TEST(SchedulerLock, TheOwnerFileIsReplacedWholeAndPrivate) {
  Fixture f;
  const auto owner_file = f.dir / "data" / "scheduler.owner";
  std::ofstream(owner_file) << "background 4242\n";
  fs::create_hard_link(owner_file, f.dir / "old-owner");
  ASSERT_TRUE(f.service.acquire_scheduler_lock());
  EXPECT_EQ(slurp(owner_file), "interactive " + std::to_string(::getpid()) + "\n");
  EXPECT_EQ(slurp(f.dir / "old-owner"), "background 4242\n");
  EXPECT_EQ(fs::status(owner_file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST(SchedulerLock, OwnerReportReadsTheOwnerFileOnlyWhileHeld) {
  Fixture f;
  const auto owner_file = f.dir / "data" / "scheduler.owner";
  std::ofstream(owner_file) << "background 4242\n";
  EXPECT_FALSE(scheduler_owner(f.service)) << "stale file, no lock";
  const int fd = ::open((f.dir / "data" / "scheduler.lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(scheduler_owner(f.service), (SchedulerOwner{true, 4242}));
  std::ofstream(owner_file) << "interactive\n";
  EXPECT_EQ(scheduler_owner(f.service), (SchedulerOwner{false, 0}));
  ::close(fd);
}

// Another program asking who runs the schedules takes the lock for an
// instant when nobody holds it; a tick that tries at that instant gets the
// lock once the asker has let go, instead of skipping its check.
TEST(SchedulerLock, ATickDuringAnOwnerQueryStillTakesTheLock) {
  Fixture f;
  const int fd = ::open((f.dir / "data" / "scheduler.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  std::thread asker([fd] {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ::close(fd);
  });
  EXPECT_TRUE(f.service.acquire_scheduler_lock());
  asker.join();
  EXPECT_EQ(slurp(f.dir / "data" / "scheduler.owner"), "interactive " + std::to_string(::getpid()) + "\n");
}

TEST(SchedulerLoop, APastOnceScheduleStartsAtTheFirstCheckAndOnlyOnce) {
  Fixture f;
  Site site;
  auto added = f.service.add_schedule(once_crawl("once", site.server.url("/")));
  ASSERT_TRUE(added);
  Schedule disabled = once_crawl("off", site.server.url("/"));
  disabled.enabled = false;
  ASSERT_TRUE(f.service.add_schedule(disabled));
  auto events = f.service.subscribe();

  const auto started = f.run(run_due_schedules_at(f.service, f.clock->now(), std::string("Europe/Berlin")));
  EXPECT_EQ(started, std::vector<std::string>{added->id});
  auto stored = f.service.get_schedule(added->id);
  ASSERT_TRUE(stored && stored->last_result);
  EXPECT_EQ(stored->last_run, f.clock->now());
  EXPECT_EQ(stored->last_result->message, "running");
  EXPECT_TRUE(stored->last_result->crawl_id);
  EXPECT_FALSE(stored->last_result->ok);
  // While it runs it is not due; the second start is refused.
  EXPECT_TRUE(due_schedule_ids(f.service, f.clock->now(), std::nullopt).empty());
  auto again = f.run(start_schedule_run(f.service, added->id, false));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message, "schedule '" + added->id + "' is already running");

  // The run ends with exactly one finish event, then a once schedule is done.
  bool finished = false;
  while (!finished) {
    auto received = f.run(events.receive());
    ASSERT_TRUE(received.value);
    if (const auto* done = std::get_if<event::ScheduleFinished>(&*received.value)) {
      EXPECT_EQ(done->schedule_id, added->id);
      EXPECT_TRUE(done->ok) << done->message;
      finished = true;
    }
  }
  EXPECT_FALSE(f.service.is_schedule_running(added->id));
  EXPECT_TRUE(f.run(run_due_schedules_at(f.service, f.clock->now(), std::nullopt)).empty());
}

// Due from the very instant of its next run on, not only after it.
TEST(SchedulerLoop, AScheduleIsDueWhenNowEqualsItsNextRun) {
  Fixture f;
  Schedule hourly = once_crawl("hourly", "http://127.0.0.1:9/");
  hourly.spec = EveryHoursSpec{1};
  auto added = f.service.add_schedule(hourly);
  ASSERT_TRUE(added);
  const auto next = next_run(*f.service.get_schedule(added->id));
  ASSERT_TRUE(next);
  EXPECT_TRUE(due_schedule_ids(f.service, *next - std::chrono::milliseconds(1), std::nullopt).empty());
  EXPECT_EQ(due_schedule_ids(f.service, *next, std::nullopt), std::vector<std::string>{added->id});
}

// Schedules written into settings.json by hand: one with a number beyond a
// double's range, one every 0 hours. Each costs itself alone: it is named
// in a warning, kept in the file as it was and never run, while the other
// schedule, the token and the console's switch stay.
TEST(SchedulerLoop, AScheduleWrittenByHandOutsideItsBoundsCostsOnlyItself) {
  quarnel::testing::TempDir dir{"quarnel-sched-hand"};
  const std::string token(64, 'a');
  auto one = [](const std::string& id, const std::string& hours) {
    return R"({"id": ")" + id + R"(", "name": ")" + id + R"(", "spec": {"every_hours": {"hours": )" + hours +
           R"(}}, "action": {"crawl": {}}, "created_at": "2025-01-01T00:00:00Z"})";
  };
  dir.write("data/settings.json", R"({"mcp": {"token": ")" + token + R"("}, "cli": {"enabled": true}, "schedules": [)" +
                                      one("good", "6") + ", " + one("huge", "1e309") + ", " + one("zero", "0") + "]}");
  Service service = open_or_die(small_options(dir / "data"));
  EXPECT_EQ(service.settings().mcp.token, token);
  EXPECT_TRUE(service.settings().cli.enabled);
  std::vector<std::string> ids;
  for (const Schedule& s : service.list_schedules()) ids.push_back(s.id);
  EXPECT_EQ(ids, std::vector<std::string>{"good"});
  std::string warnings;
  for (const std::string& w : service.data_file_warnings()) warnings += w + "\n";
  EXPECT_THAT(warnings, HasSubstr("a schedule 'huge' is invalid (number out of range); it is kept in the file as it is "
                                  "and does not run"));
  EXPECT_THAT(warnings, HasSubstr("a schedule 'zero' is invalid (hours must be between 1 and 8784)"));
  EXPECT_EQ(due_schedule_ids(service, utc("2030-01-01T00:00:00Z"), std::string("UTC")), std::vector<std::string>{"good"});
  ASSERT_TRUE(service.modify_settings([](Settings& s) { s.language = "de"; }));
  const std::string text = slurp(dir / "data" / "settings.json");
  EXPECT_THAT(text, HasSubstr(R"("hours": 1e309)"));
  EXPECT_THAT(text, HasSubstr(R"("hours": 0)"));
  EXPECT_THAT(text, HasSubstr(token));
  EXPECT_FALSE(fs::exists(dir / "data" / "settings.json.broken"));
}

// Two processes on one data directory: a schedule one of them runs cannot
// start in the other, and a run whose process is gone reads interrupted.
TEST(SchedulerLoop, OneRunOfAScheduleAcrossProcessesAndStaleRunsRecovered) {
  Fixture f;
  Service other = open_or_die(small_options(f.dir / "data"), f.clock);
  auto added = f.service.add_schedule(once_crawl("once", "http://127.0.0.1:9/"));
  ASSERT_TRUE(added);
  other.refresh_settings();
  ASSERT_TRUE(f.service.try_mark_schedule_running(added->id));
  EXPECT_FALSE(other.try_mark_schedule_running(added->id));
  auto refused = f.run(start_schedule_run(other, added->id, false));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "schedule '" + added->id + "' is already running");

  // Marked running by a process that still holds the run: left alone.
  ScheduleResult running;
  running.started_at = f.clock->now();
  running.message = "running";
  running.crawl_id = "2025-03-07_14-05-09";
  f.service.record_schedule_result(added->id, f.clock->now(), running);
  other.refresh_settings();
  EXPECT_TRUE(other.recover_interrupted_schedule_runs().empty());
  EXPECT_FALSE(other.get_schedule(added->id)->last_result->finished_at);

  // Its process ends without finishing the run (as a kill does).
  f.service.set_schedule_running(added->id, false);
  EXPECT_EQ(other.recover_interrupted_schedule_runs(), std::vector<std::string>{added->id});
  const auto stored = other.get_schedule(added->id)->last_result;
  ASSERT_TRUE(stored && stored->finished_at);
  EXPECT_EQ(stored->ok, false);
  EXPECT_EQ(stored->crawl_id, running.crawl_id);
  EXPECT_EQ(stored->message, "interrupted: the process running it ended; the crawl '2025-03-07_14-05-09' can be resumed");
  // A record a front end words, beside the sentence.
  EXPECT_EQ(stored->failure, (ScheduleFailure{"interrupted", std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_TRUE(other.recover_interrupted_schedule_runs().empty());
  EXPECT_TRUE(other.try_mark_schedule_running(added->id));
}

// A lister that finds a run's lock held on reads what its holder saved
// meanwhile, not the running record it read before.
TEST(SchedulerLoop, ARunHeldElsewhereIsReadAgain) {
  Fixture f;
  Service other = open_or_die(small_options(f.dir / "data"), f.clock);
  auto added = f.service.add_schedule(once_crawl("once", "http://127.0.0.1:9/"));
  ASSERT_TRUE(added);
  ASSERT_TRUE(f.service.try_mark_schedule_running(added->id));
  ScheduleResult result;
  result.started_at = f.clock->now();
  result.message = "running";
  f.service.record_schedule_result(added->id, f.clock->now(), result);
  other.refresh_settings();
  ASSERT_FALSE(other.get_schedule(added->id)->last_result->finished_at);
  result.finished_at = f.clock->now();
  result.message = "interrupted: the process running it ended";
  f.service.record_schedule_result(added->id, f.clock->now(), result);
  EXPECT_TRUE(other.recover_interrupted_schedule_runs().empty());
  EXPECT_EQ(other.get_schedule(added->id)->last_result, result);
}

// A schedule's lock held for an instant, as by a program recovering its
// run, is taken once let go; one held on is not, after the brief tries.
TEST(ScheduleLock, AnInstantsHolderIsWaitedFor) {
  quarnel::testing::TempDir dir;
  const int holder = take_schedule_lock(dir.path(), "s1");
  ASSERT_GE(holder, 0);
  EXPECT_EQ(take_schedule_lock(dir.path(), "s1"), -1);
  int pauses = 0;
  const int taken = take_schedule_lock_soon(dir.path(), "s1", [&](std::chrono::milliseconds) {
    if (++pauses == 2) ::close(holder);
  });
  EXPECT_GE(taken, 0);
  EXPECT_EQ(pauses, 2);
  if (taken >= 0) ::close(taken);

  const int kept = take_schedule_lock(dir.path(), "s2");
  ASSERT_GE(kept, 0);
  std::vector<std::chrono::milliseconds> waited;
  EXPECT_EQ(take_schedule_lock_soon(dir.path(), "s2", [&](std::chrono::milliseconds p) { waited.push_back(p); }), -1);
  EXPECT_EQ(waited.size(), static_cast<std::size_t>(kBriefLockAttempts - 1));
  EXPECT_EQ(waited.back(), std::chrono::milliseconds(32));
  ::close(kept);
}

TEST(SchedulerLoop, AProcessWithoutTheLockStartsNothing) {
  Fixture f;
  Service holder = open_or_die(small_options(f.dir / "data"));
  ASSERT_TRUE(holder.acquire_scheduler_lock());
  ASSERT_TRUE(f.service.add_schedule(once_crawl("once", "http://127.0.0.1:9/")));
  EXPECT_TRUE(f.run(run_due_schedules_at(f.service, f.clock->now(), std::nullopt)).empty());
  EXPECT_FALSE(f.service.list_schedules()[0].last_run);
}

// Another process (flock(1)) holds scheduler.lock: nothing starts until it
// exits, then the next check takes the lock over and starts the schedule.
// `-o` keeps the lock from the sleeping child, which can outlive flock's
// reaping for a moment after the kill.
TEST(SchedulerLoop, TakesOverWhenTheOtherProcessEnds) {
  QUARNEL_NEEDS_ORACLE(quarnel::testing::program_available("flock"), "flock", quarnel::testing::apt_install("util-linux"));
  Fixture f;
  Site site;
  auto added = f.service.add_schedule(once_crawl("once", site.server.url("/")));
  ASSERT_TRUE(added);
  const auto lock = f.dir / "data" / "scheduler.lock";
  const auto ready = f.dir / "held";
  auto holder = quarnel::testing::spawn_logged(
      {"/usr/bin/flock", "-o", lock.string(), "/bin/sh", "-c", "echo background 77 > '" + (f.dir / "data" / "scheduler.owner").string() +
                                                         "'; touch '" + ready.string() + "'; exec sleep 30"},
      (f.dir / "flock.log").string(), true);
  ASSERT_TRUE(holder);
  for (int i = 0; i < 100000 && !std::filesystem::exists(ready); ++i) std::this_thread::yield();
  ASSERT_TRUE(std::filesystem::exists(ready)) << testing::slurp(f.dir / "flock.log");
  EXPECT_TRUE(f.run(run_due_schedules_at(f.service, f.clock->now(), std::nullopt)).empty());
  EXPECT_EQ(scheduler_owner(f.service), (SchedulerOwner{true, 77}));
  ::kill(-*holder, SIGKILL);  // flock and its command
  ::waitpid(*holder, nullptr, 0);
  EXPECT_EQ(f.run(run_due_schedules_at(f.service, f.clock->now(), std::nullopt)), std::vector<std::string>{added->id});
  EXPECT_EQ(scheduler_owner(f.service), (SchedulerOwner{false, static_cast<std::uint32_t>(::getpid())}));
  auto events = f.service.subscribe();
  while (f.service.is_schedule_running(added->id)) (void)f.run(events.receive());
}

TEST(SchedulerLoop, StopsBeforeItsFirstCheckOrDuringThePause) {
  Fixture f;
  ASSERT_TRUE(f.service.add_schedule(once_crawl("once", "http://127.0.0.1:9/")));
  f.service.stop_scheduler();
  spawn_scheduler(f.service).get();
  EXPECT_FALSE(f.service.list_schedules()[0].last_run) << "no check after a stop";

  Fixture g;  // interval 30 s: only the stop can end the pause
  auto loop = spawn_scheduler(g.service);
  EXPECT_EQ(loop.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  g.service.stop_scheduler();
  loop.get();
}

TEST(StartScheduleRun, FailuresAndWhatTheyRecord) {
  Fixture f;
  auto unknown = f.run(start_schedule_run(f.service, "nope", true));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message, "schedule 'nope' does not exist");

  // Stored by hand: the checks of add_schedule would refuse it.
  Schedule bare = once_crawl("bare", "http://127.0.0.1:9/");
  bare.id = "bare1";
  bare.action = CrawlAction{};
  ASSERT_TRUE(f.service.modify_settings([&](Settings& s) { s.schedules.push_back(bare); }));
  auto events = f.service.subscribe();
  auto failed = f.run(start_schedule_run(f.service, "bare1", false));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "no profile or config for the scheduled crawl");
  const auto stored = f.service.get_schedule("bare1");
  EXPECT_EQ(stored->last_run, f.clock->now());
  EXPECT_EQ(stored->last_result->ok, false);
  EXPECT_EQ(stored->last_result->message, "no profile or config for the scheduled crawl");
  EXPECT_FALSE(f.service.is_schedule_running("bare1"));
  EXPECT_TRUE(std::holds_alternative<event::ScheduleStarted>(*events.try_receive().value));
  EXPECT_TRUE(std::holds_alternative<event::ScheduleFinished>(*events.try_receive().value));
}

// A schedule that kept a path relative (an older version, or by hand) would
// read or write in whatever folder the program that runs it started in: its
// run is refused, naming the path, and nothing is written there.
TEST(StartScheduleRun, APathKeptRelativeIsRefusedByTheRun) {
  quarnel::testing::TempDir here;
  const testing::ScopedWorkingFolder working(here.path());
  Site site;
  here.write("cookies.txt", "# Netscape HTTP Cookie File\n");
  here.write("visits.csv", "URL,clicks\n");
  struct Case {
    std::function<void(Schedule&)> keep;
    std::string refusal;
  };
  const auto download = [&](Schedule& s) -> mirror::MirrorOptions& {
    MirrorAction mirror;
    mirror.options.urls = {site.server.url("/")};
    mirror.options.directory_prefix = (here.path() / "full").string();
    s.action = mirror;
    return std::get<MirrorAction>(s.action).options;
  };
  const std::string again = " is not a full path: add the schedule again from the folder it was typed in";
  const Case cases[] = {
      {[&](Schedule& s) { download(s).directory_prefix = "site-copy"; }, "the download folder site-copy" + again},
      {[&](Schedule& s) { download(s).load_cookies = "cookies.txt"; }, "the cookies file cookies.txt" + again},
      {[](Schedule& s) {
         s.exports = {core::ExportSpec{core::TabExport{core::Tab::internal, std::nullopt}, core::Format::csv, "out",
                                       false}};
       },
       "the export folder out" + again},
      {[](Schedule& s) { s.imports = {ScheduleImport{"visits.csv", "visits", std::nullopt, std::nullopt}}; },
       "the import file visits.csv" + again},
  };
  int n = 0;
  for (const Case& c : cases) {
    Fixture f;
    Schedule kept = once_crawl("kept", site.server.url("/"));
    kept.id = "kept" + std::to_string(++n);
    c.keep(kept);
    ASSERT_TRUE(f.service.modify_settings([&](Settings& s) { s.schedules.push_back(kept); }));
    auto ran = f.run(start_schedule_run(f.service, kept.id, true));
    ASSERT_FALSE(ran) << c.refusal;
    EXPECT_EQ(ran.error().message, c.refusal);
    EXPECT_EQ(f.service.get_schedule(kept.id)->last_result->message, c.refusal);
    EXPECT_TRUE(fs::is_empty(f.service.crawls_dir())) << c.refusal;
  }
  EXPECT_EQ(quarnel::service::testing::tree_listing(here.path()), "cookies.txt\nvisits.csv\n");
}

// A run that a step's error ended keeps the error's kind and cause code
// beside its message, for a front end to word; the record reads back.
TEST(StartScheduleRun, AFailedStepRecordsItsCauseCode) {
  Fixture f;
  Schedule bare = once_crawl("bare", "http://127.0.0.1:9/");
  bare.action = CrawlAction{};
  Schedule gone = once_crawl("gone", "http://127.0.0.1:9/");
  gone.action = CrawlAction{std::string("no-such-profile"), std::nullopt, std::nullopt};
  Schedule nowhere = once_crawl("nowhere", "http://127.0.0.1:9/");
  std::get<CrawlAction>(nowhere.action).config->start_urls = {"mailto:a@b.test"};
  const struct {
    Schedule schedule;
    ScheduleFailure failure;
  } cases[] = {
      {bare, {"error", "InvalidInput", "no_crawl_config", std::nullopt}},
      {gone, {"error", "NotFound", "profile_missing", std::nullopt}},
      {nowhere, {"error", "InvalidInput", "no_start_url", std::nullopt}},
  };
  int n = 0;
  for (const auto& c : cases) {
    Schedule stored = c.schedule;
    stored.id = "s" + std::to_string(++n);
    // Stored by hand: the checks of add_schedule would refuse them.
    ASSERT_TRUE(f.service.modify_settings([&](Settings& s) { s.schedules.push_back(stored); }));
    ASSERT_FALSE(f.run(start_schedule_run(f.service, stored.id, true))) << stored.name;
    f.service.refresh_settings();
    const auto read = f.service.get_schedule(stored.id);
    ASSERT_TRUE(read && read->last_result) << stored.name;
    EXPECT_EQ(read->last_result->ok, false) << stored.name;
    EXPECT_EQ(read->last_result->failure, c.failure) << stored.name << ": " << read->last_result->message;
  }
  // The system's reason goes by its portable number.
  ServiceError denied = ServiceError::io("writing /x/a.csv failed");
  denied.system_error = std::error_code(EACCES, std::system_category());
  EXPECT_EQ(schedule_failure_of(denied), (ScheduleFailure{"error", "Io", std::nullopt, EACCES}));
  // The managed browser's failures keep their cause, and the download
  // server's status.
  using R = ServiceErrorReason;
  const struct {
    R reason;
    std::uint16_t status;
    ScheduleFailure failure;
  } browser[] = {
      {R::browser_unsupported_platform, 0, {"error", "Render", "browser_unsupported_platform", std::nullopt}},
      {R::browser_download_status, 503, {"error", "Render", "browser_download_status", std::nullopt, 503u}},
      {R::browser_unreachable, 0, {"error", "Render", "browser_unreachable", std::nullopt}},
      {R::browser_download_corrupt, 0, {"error", "Render", "browser_download_corrupt", std::nullopt}},
      {R::browser_launch_failed, 0, {"error", "Render", "browser_launch_failed", std::nullopt}},
  };
  for (const auto& c : browser) {
    ServiceError error = ServiceError::render("chromium failed").with_reason(c.reason);
    error.http_status = c.status;
    const ScheduleFailure failure = schedule_failure_of(error);
    EXPECT_EQ(failure, c.failure) << *c.failure.cause;
    EXPECT_EQ(core::json::read_json<ScheduleFailure>(core::json::write_json(failure)).value(), failure);
  }
  // A record kept before the status was: read as it was, written as it was.
  const std::string older = R"({"what":"error","state":"Io","cause":null,"system_error":13})";
  const auto read = core::json::read_json<ScheduleFailure>(older);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, (ScheduleFailure{"error", "Io", std::nullopt, 13}));
  EXPECT_EQ(core::json::write_json(*read), older);
}

// An import that failed keeps the system's number only where it reads as
// errno; a missing file says ENOENT.
TEST(ScheduledRun, AnImportProblemKeepsOnlyAPortableNumber) {
  ServiceError denied = ServiceError::io("a.csv: Permission denied");
  denied.system_error = std::error_code(EACCES, std::system_category());
  ServiceError other = ServiceError::io("a.csv: broken");
  other.system_error = std::make_error_code(std::future_errc::broken_promise);
  ServiceError missing = ServiceError::not_found("a.csv does not exist");
  const struct {
    ServiceError error;
    std::optional<std::int64_t> number;
  } cases[] = {
      {denied, EACCES},
      {other, std::nullopt},
      {missing, ENOENT},
      {ServiceError::invalid_input("a.csv has no URL column"), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(schedule_import_problem_of("a.csv", c.error), (ScheduleImportProblem{"a.csv", c.number}))
        << c.error.message;
  }
}

TEST(ScheduledRun, ExportsEveryRunAndComparesWithTheBaseline) {
  Fixture f;
  Site site;
  Schedule s;
  s.name = "daily audit";
  s.spec = DailySpec{"03:00"};
  core::CrawlConfig config;
  config.start_urls = {site.server.url("/")};
  config.threads = 1;
  s.action = CrawlAction{std::nullopt, config, std::nullopt};
  s.exports.push_back(core::ExportSpec{core::TabExport{core::Tab::internal, std::nullopt}, core::Format::csv,
                                       (f.dir / "out" / "{crawl}").string(), false});
  s.alert_webhook = site.server.url("/hook?token=secret");
  auto added = f.service.add_schedule(s);
  ASSERT_TRUE(added) << added.error().message;

  auto first = f.run(start_schedule_run(f.service, added->id, true));
  ASSERT_TRUE(first) << first.error().message;
  ASSERT_EQ(first->ok, true) << first->message;
  EXPECT_THAT(first->message, HasSubstr("finished, 1 export file(s)"));
  EXPECT_FALSE(first->failure);
  EXPECT_FALSE(first->changes);
  ASSERT_EQ(first->outputs.size(), 1u);
  EXPECT_THAT(first->outputs[0], HasSubstr("/Internal.csv"));
  EXPECT_EQ(f.service.get_schedule(added->id)->baseline_crawl, first->crawl_id);

  site.break_b();
  f.clock->set(utc("2025-03-08T03:00:00Z"));
  auto second = f.run(start_schedule_run(f.service, added->id, true));
  ASSERT_TRUE(second) << second.error().message;
  ASSERT_EQ(second->ok, true) << second->message;
  ASSERT_TRUE(second->changes);
  EXPECT_EQ(second->changes->baseline, first->crawl_id);
  EXPECT_EQ(second->changes->new_broken, 1u);
  EXPECT_TRUE(second->changes->regression);
  EXPECT_THAT(second->changes->reasons, ::testing::Contains("new_broken"));
  ASSERT_EQ(second->outputs.size(), 2u);
  EXPECT_THAT(second->outputs[0], HasSubstr("changes.json"));
  const auto changes = core::json::parse(slurp(second->outputs[0]));
  ASSERT_TRUE(changes);
  EXPECT_EQ(changes->as_object().begin()->key, "health_before");
  const auto alerts = site.server.requests_for("/hook");
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].method, "POST");
  EXPECT_EQ(alerts[0].header("Content-Type"), "application/json");
  const auto body = core::json::parse(alerts[0].body);
  ASSERT_TRUE(body);
  std::vector<std::string> keys;
  for (const auto& member : body->as_object()) keys.push_back(member.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"event", "schedule", "start_url", "baseline_crawl_id", "crawl_id",
                                            "changes"}));
  EXPECT_EQ(body->as_object().find("crawl_id")->as_string(), *second->crawl_id);
  if (quarnel::testing::program_available("jq") || quarnel::testing::running_under_ci()) {
    const auto file = f.dir.write("alert.json", alerts[0].body);
    const std::string filter = R"jq(.event + " " + .schedule.id + " " + (.changes | keys_unsorted | length | tostring))jq";
    const std::string seen = quarnel::testing::oracle_output({"jq", "-r", filter, file.string()});
    EXPECT_EQ(seen, "regression " + added->id + " 18\n");  // the summary's 18 fields
  }
  const auto stored = f.service.get_schedule(added->id);
  EXPECT_EQ(stored->last_result, *second);
  EXPECT_EQ(stored->baseline_crawl, second->crawl_id);
}

// The change summary is an output like the exports beside it: a link
// under its name is written through and stays a link.
TEST(ScheduledRun, TheChangeSummaryIsWrittenThroughALinkUnderItsName) {
  Fixture f;
  Site site;
  Schedule s = once_crawl("through a link", site.server.url("/"));
  s.spec = DailySpec{"03:00"};
  s.exports.push_back(core::ExportSpec{core::TabExport{core::Tab::internal, std::nullopt}, core::Format::csv,
                                       (f.dir / "out").string(), false});
  auto added = f.service.add_schedule(s);
  ASSERT_TRUE(added) << added.error().message;
  auto first = f.run(start_schedule_run(f.service, added->id, true));
  ASSERT_TRUE(first && first->ok) << (first ? first->message : first.error().message);

  const fs::path kept = f.dir / "kept.json";
  const fs::path link = f.dir / "out" / "changes.json";
  fs::create_symlink(kept, link);
  site.break_b();
  f.clock->set(utc("2025-03-08T03:00:00Z"));
  auto second = f.run(start_schedule_run(f.service, added->id, true));
  ASSERT_TRUE(second && second->ok) << (second ? second->message : second.error().message);
  ASSERT_TRUE(second->changes);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), kept);
  EXPECT_TRUE(core::json::parse(slurp(kept)));
}

// A run whose import failed did not do all it was asked: not ok, its
// failure an import's, the file named with the system's reason, one failure
// alert, and no baseline; the crawl's exports are still written.
TEST(ScheduledRun, ARunWhoseImportFailedIsNotOkAlertsAndIsNoBaseline) {
  Fixture f;
  Site site;
  Schedule s = once_crawl("imports", site.server.url("/"));
  s.alert_webhook = site.server.url("/hook");
  const std::string missing = (f.dir / "missing.csv").string();
  s.imports.push_back(ScheduleImport{missing, "gone", std::nullopt, std::nullopt});
  auto added = f.service.add_schedule(s);
  ASSERT_TRUE(added) << added.error().message;
  auto run = f.run(start_schedule_run(f.service, added->id, true));
  ASSERT_TRUE(run) << run.error().message;
  EXPECT_EQ(run->ok, false) << run->message;
  ASSERT_TRUE(run->failure);
  EXPECT_EQ(run->failure->what, "import");
  EXPECT_THAT(run->message, HasSubstr("import of " + missing + " failed"));
  ASSERT_EQ(run->import_problems.size(), 1u) << run->message;
  EXPECT_EQ(run->import_problems[0].file, missing);
  EXPECT_EQ(run->import_problems[0].system_error, std::optional<std::int64_t>(ENOENT)) << run->message;
  EXPECT_FALSE(f.service.get_schedule(added->id)->baseline_crawl);
  const auto alerts = site.server.requests_for("/hook");
  ASSERT_EQ(alerts.size(), 1u);
  const auto body = core::json::parse(alerts[0].body);
  ASSERT_TRUE(body && body->is_object()) << alerts[0].body;
  EXPECT_EQ(body->as_object().find("event")->as_string(), "failed");
  EXPECT_EQ(body->as_object().find("reason")->as_string(), run->message);
}

// A run whose exports failed is recorded failed and leaves the baseline
// where it was: the next run is compared with the last good one.
TEST(ScheduledRun, ARunWhoseExportsFailedIsNoBaseline) {
  Fixture f;
  Site site;
  Schedule s = once_crawl("exports", site.server.url("/"));
  const fs::path out = f.dir / "out";
  s.exports.push_back(core::ExportSpec{core::TabExport{core::Tab::internal, std::nullopt}, core::Format::csv,
                                       out.string(), false});
  auto added = f.service.add_schedule(s);
  ASSERT_TRUE(added) << added.error().message;
  auto first = f.run(start_schedule_run(f.service, added->id, true));
  ASSERT_TRUE(first && first->ok == true) << (first ? first->message : first.error().message);
  ASSERT_EQ(f.service.get_schedule(added->id)->baseline_crawl, first->crawl_id);

  fs::remove_all(out);
  f.dir.write("out", "a plain file where the folder was");
  f.clock->set(utc("2025-03-08T03:00:00Z"));
  auto second = f.run(start_schedule_run(f.service, added->id, true));
  ASSERT_TRUE(second) << second.error().message;
  EXPECT_EQ(second->ok, false) << second->message;
  EXPECT_NE(second->crawl_id, first->crawl_id);
  EXPECT_EQ(f.service.get_schedule(added->id)->baseline_crawl, first->crawl_id);
}

// A schedule is found by its name as by its id; a name two schedules share
// is refused, asking for the id. A run goes by the id alone.
TEST(StartScheduleRun, AScheduleIsFoundByItsName) {
  Fixture f;
  Site site;
  auto added = f.service.add_schedule(once_crawl("by name", site.server.url("/")));
  ASSERT_TRUE(added) << added.error().message;
  auto found = f.service.find_schedule("by name");
  ASSERT_TRUE(found) << found.error().message;
  EXPECT_EQ(found->id, added->id);
  auto run = f.run(start_schedule_run(f.service, found->id, true));
  ASSERT_TRUE(run) << run.error().message;
  EXPECT_EQ(run->ok, true) << run->message;
  EXPECT_EQ(f.service.get_schedule(added->id)->last_result, *run);
  EXPECT_FALSE(f.run(start_schedule_run(f.service, "by name", true)));
  ASSERT_TRUE(f.service.add_schedule(once_crawl("twice", site.server.url("/"))));
  ASSERT_TRUE(f.service.add_schedule(once_crawl("twice", site.server.url("/"))));
  auto shared = f.service.find_schedule("twice");
  ASSERT_FALSE(shared);
  EXPECT_EQ(shared.error().message, "2 schedules are named 'twice': give its id");
  auto none = f.service.find_schedule("nobody");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message, "schedule 'nobody' does not exist");
}

// A name that is another schedule's id is refused, added or edited, as it
// would find the other one; a text that is one schedule's id and another's
// name (a settings file written before) finds neither.
TEST(ScheduleStore, ANameThatIsAnotherSchedulesIdIsRefused) {
  Fixture f;
  auto first = f.service.add_schedule(once_crawl("first", "http://127.0.0.1:9/"));
  ASSERT_TRUE(first) << first.error().message;
  const std::string refused = "schedule name '" + first->id + "' is the id of schedule 'first': choose another name";
  auto added = f.service.add_schedule(once_crawl(first->id, "http://127.0.0.1:9/"));
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error().message, refused);
  auto second = f.service.add_schedule(once_crawl("second", "http://127.0.0.1:9/"));
  ASSERT_TRUE(second) << second.error().message;
  Schedule renamed = *second;
  renamed.name = first->id;
  auto edited = f.service.edit_schedule(*second, renamed);
  ASSERT_FALSE(edited);
  EXPECT_EQ(edited.error().message, refused);
  // Its own id is its own.
  renamed.name = second->id;
  ASSERT_TRUE(f.service.edit_schedule(*second, renamed));
  EXPECT_EQ(f.service.list_schedules().size(), 2u);

  Schedule clash = *f.service.get_schedule(second->id);
  clash.name = first->id;
  // As another program or a hand edit may store it.
  ASSERT_TRUE(f.service.modify_settings([&](Settings& s) { s.schedules = {*first, clash}; }));
  auto either = f.service.find_schedule(first->id);
  ASSERT_FALSE(either);
  EXPECT_EQ(either.error().message,
            "'" + first->id + "' is the id of schedule 'first' and the name of another: give the other's id");
  EXPECT_EQ(f.service.find_schedule(second->id)->name, first->id);
}

// A run whose crawl failed, was stopped or rendered no page is recorded as
// not ok with its outcome and reason, and the baseline stays the last run
// that went well: the next run is compared with it, not with a partial or
// empty crawl.
// A service that renders pages, as the programs open it.
struct RenderingFixture : Fixture {
  RenderingFixture() {
    ServiceOptions options = small_options(dir / "rendering");
    options.browser = make_render_browser_support;
    service = open_or_die(std::move(options), clock);
  }
};

// Lets a handler of the site go on, at the latest when the test ends.
struct Gate {
  std::promise<void> promise;
  std::shared_future<void> opened = promise.get_future().share();
  bool open = false;
  void let_through() {
    if (!open) promise.set_value();
    open = true;
  }
  ~Gate() { let_through(); }
};

TEST(ScheduledRun, AFailedStoppedOrUnrenderedRunIsNotOkAndLeavesTheBaseline) {
  RenderingFixture f;
  Site site;
  // Pages held until the run is stopped: it is caught while it crawls.
  Gate held;
  std::string slow_home = "<html><head><title>Slow home</title></head><body>";
  for (int i = 0; i < 20; ++i) {
    const std::string path = "/slow/" + std::to_string(i);
    slow_home += "<a href=\"" + path + "\">" + path + "</a> ";
    site.server.on(path, [i, opened = held.opened](const quarnel::testing::Request&) {
      opened.wait();
      return Response::html("<html><head><title>Slow " + std::to_string(i) + "</title></head><body>s</body></html>");
    });
  }
  site.server.serve("/slow/", Response::html(slow_home + "</body></html>"));
  // More start URLs than a handful, each answering with an error.
  std::vector<std::string> erring;
  for (int i = 0; i < 5; ++i) {
    const std::string path = "/erring/" + std::to_string(i);
    site.server.serve(path, Response::html("<html><body>down</body></html>", 500));
    erring.push_back(site.server.url(path));
  }
  site.server.on("/refused-by-the-browser/", render::testing::refused_by_the_browser(Response::html(
                                                 "<html><head><title>One</title></head><body>one</body></html>")));
  const auto chromium = render::testing::chromium_wrapper();

  struct Case {
    const char* name;
    std::vector<std::string> urls;
    core::RenderMode render = core::RenderMode::text_only;
    bool stop = false;
    std::string message;
  };
  std::vector<Case> cases = {
      {"a start that reached no page", {"http://127.0.0.1:" + std::to_string(quarnel::testing::free_port()) + "/"},
       core::RenderMode::text_only, false, "ended Failed: the crawl reached no page: Connection refused by 127.0.0.1:"},
      {"five start URLs that answered 500", erring, core::RenderMode::text_only, false,
       "ended Failed: the crawl reached no page: The start URL answered with status 500"},
      {"a stopped crawl", {site.server.url("/slow/")}, core::RenderMode::text_only, true, "ended Stopped"},
  };
  if (chromium) {
    cases.push_back({"a rendered crawl with no page rendered", {site.server.url("/refused-by-the-browser/")},
                     core::RenderMode::java_script, false, "ended Failed: the crawl rendered no page: "});
    setenv("QUARNEL_CHROME", chromium->c_str(), 1);
  } else if (quarnel::testing::running_under_ci()) {
    ADD_FAILURE() << "chromium is missing";
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The last good run of the site is the baseline.
    Schedule good = once_crawl("good", site.server.url("/"));
    good.alert_webhook = site.server.url("/hook");
    auto added = f.service.add_schedule(good);
    ASSERT_TRUE(added) << added.error().message;
    auto first = f.run(start_schedule_run(f.service, added->id, true));
    ASSERT_TRUE(first && first->ok == true) << (first ? first->message : first.error().message);
    const std::string baseline = *first->crawl_id;
    ASSERT_EQ(f.service.get_schedule(added->id)->baseline_crawl, baseline);
    EXPECT_TRUE(site.server.requests_for("/hook").empty()) << "an alert for a run that went well";

    Schedule bad = *f.service.get_schedule(added->id);
    auto& action = std::get<CrawlAction>(bad.action);
    action.config->start_urls = c.urls;
    action.config->render = c.render;
    action.config->max_urls = c.render == core::RenderMode::java_script ? std::optional<std::uint64_t>(1) : std::nullopt;
    ASSERT_TRUE(f.service.modify_settings([&](Settings& s) {
      for (Schedule& stored : s.schedules) {
        if (stored.id == bad.id) stored = bad;
      }
    }));
    std::optional<ScheduleResult> result;
    if (c.stop) {
      auto started = f.run(start_schedule_run(f.service, added->id, false));
      ASSERT_TRUE(started) << started.error().message;
      std::optional<std::string> crawl_id;
      ASSERT_TRUE(quarnel::testing::eventually([&] {
        crawl_id = f.service.get_schedule(added->id)->last_result->crawl_id;
        if (!crawl_id) return false;
        auto status = f.run(f.service.crawl_status(*crawl_id));
        return status && status->told.outcome == CrawlOutcome::running && status->progress.crawled >= 1;
      }, std::chrono::seconds(60), std::chrono::milliseconds(10)));
      ASSERT_TRUE(f.run(f.service.stop_crawl(*crawl_id)));
      held.let_through();
      ASSERT_TRUE(quarnel::testing::eventually([&] { return !f.service.is_schedule_running(added->id); },
                                               std::chrono::seconds(60), std::chrono::milliseconds(10)));
      result = f.service.get_schedule(added->id)->last_result;
      // The alert is posted once the run is saved.
      ASSERT_TRUE(quarnel::testing::eventually([&] { return !site.server.requests_for("/hook").empty(); },
                                               std::chrono::seconds(60), std::chrono::milliseconds(10)));
    } else {
      auto ran = f.run(start_schedule_run(f.service, added->id, true));
      ASSERT_TRUE(ran) << ran.error().message;
      result = *ran;
    }
    ASSERT_TRUE(result);
    EXPECT_EQ(result->ok, false) << result->message;
    EXPECT_THAT(result->message, HasSubstr(c.message));
    EXPECT_FALSE(result->changes);
    // Why it reached no page is kept for a front end to word.
    ASSERT_TRUE(result->failure);
    const bool no_page = c.message.find("reached no page") != std::string::npos;
    EXPECT_EQ(result->failure->start_problem.has_value(), no_page);
    if (no_page) {
      EXPECT_EQ(result->failure->start_problem->kind,
                c.urls == erring ? core::StartProblemKind::status : core::StartProblemKind::refused);
      // As the settings file keeps it.
      Service reopened = open_or_die(small_options(f.dir / "rendering"), f.clock);
      auto again = reopened.get_schedule(added->id);
      ASSERT_TRUE(again) << again.error().message;
      ASSERT_TRUE(again->last_result);
      EXPECT_EQ(again->last_result->failure, result->failure);
    }
    const auto stored = f.service.get_schedule(added->id);
    EXPECT_EQ(stored->baseline_crawl, baseline);
    EXPECT_EQ(stored->last_result->ok, false);
    // The schedule's alert tells the run's outcome and why; it is posted
    // after the run is recorded, so a run in the background may not have
    // posted it yet.
    ASSERT_TRUE(quarnel::testing::eventually([&] { return !site.server.requests_for("/hook").empty(); }));
    const auto alerts = site.server.requests_for("/hook");
    ASSERT_EQ(alerts.size(), 1u);
    const auto body = core::json::parse(alerts[0].body);
    ASSERT_TRUE(body && body->is_object()) << alerts[0].body;
    EXPECT_EQ(body->as_object().find("event")->as_string(), "failed");
    EXPECT_EQ(body->as_object().find("state")->as_string(), c.stop ? "stopped" : "failed");
    EXPECT_EQ(body->as_object().find("reason")->as_string(), result->message);
    EXPECT_EQ(body->as_object().find("crawl_id")->as_string(), result->crawl_id.value_or("<none>"));
    site.server.clear_requests();
    ASSERT_TRUE(f.service.remove_schedule(added->id));
  }
  if (chromium) unsetenv("QUARNEL_CHROME");
}

// A site that goes down is the regression a monitor most needs to hear of:
// the run fails, keeps its baseline, and posts the schedule's alert with
// the outcome and the reason; so does a run that could not even start.
TEST(ScheduledRun, ARunWhoseSiteIsDownPostsAFailureAlert) {
  Fixture f;
  FixtureServer hook;
  hook.serve("/hook", Response::empty(204));
  auto site = std::make_unique<Site>();
  const std::string start_url = site->server.url("/");
  Schedule s = once_crawl("nightly", start_url);
  s.spec = DailySpec{"03:00"};
  s.alert_webhook = hook.url("/hook?token=secret");
  auto added = f.service.add_schedule(s);
  ASSERT_TRUE(added) << added.error().message;
  auto first = f.run(start_schedule_run(f.service, added->id, true));
  ASSERT_TRUE(first && first->ok == true) << (first ? first->message : first.error().message);
  EXPECT_TRUE(hook.requests_for("/hook").empty()) << "an alert for a run that went well";

  site.reset();  // the site is down
  f.clock->set(utc("2025-03-08T03:00:00Z"));
  auto second = f.run(start_schedule_run(f.service, added->id, true));
  ASSERT_TRUE(second) << second.error().message;
  EXPECT_EQ(second->ok, false) << second->message;
  EXPECT_EQ(f.service.get_schedule(added->id)->baseline_crawl, first->crawl_id);
  const auto alerts = hook.requests_for("/hook");
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].method, "POST");
  EXPECT_EQ(alerts[0].header("Content-Type"), "application/json");
  const auto body = core::json::parse(alerts[0].body);
  ASSERT_TRUE(body && body->is_object()) << alerts[0].body;
  std::vector<std::string> keys;
  for (const auto& member : body->as_object()) keys.push_back(member.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"event", "schedule", "start_url", "crawl_id", "state", "reason"}));
  EXPECT_EQ(body->as_object().find("event")->as_string(), "failed");
  EXPECT_EQ(body->as_object().find("schedule")->as_object().find("id")->as_string(), added->id);
  EXPECT_EQ(body->as_object().find("start_url")->as_string(), start_url);
  EXPECT_EQ(body->as_object().find("crawl_id")->as_string(), *second->crawl_id);
  EXPECT_EQ(body->as_object().find("state")->as_string(), "failed");
  EXPECT_EQ(body->as_object().find("reason")->as_string(), second->message);
  EXPECT_THAT(second->message, HasSubstr("the crawl reached no page: Connection refused by "));

  // A run that could not start (stored by hand: the checks of add_schedule
  // would refuse it) has no crawl to name.
  hook.clear_requests();
  Schedule bare = s;
  bare.id = "bare1";
  bare.action = CrawlAction{};
  ASSERT_TRUE(f.service.modify_settings([&](Settings& settings) { settings.schedules.push_back(bare); }));
  auto unstarted = f.run(start_schedule_run(f.service, "bare1", true));
  ASSERT_FALSE(unstarted);
  const auto launch_alerts = hook.requests_for("/hook");
  ASSERT_EQ(launch_alerts.size(), 1u);
  const auto launch_body = core::json::parse(launch_alerts[0].body);
  ASSERT_TRUE(launch_body && launch_body->is_object()) << launch_alerts[0].body;
  EXPECT_TRUE(launch_body->as_object().find("crawl_id")->is_null());
  EXPECT_EQ(launch_body->as_object().find("reason")->as_string(), "no profile or config for the scheduled crawl");
}

// A run whose process was killed is told as a failure by the program that
// finds it so: its alert says "interrupted", names its crawl, and is posted
// once however many programs recover it.
TEST(ScheduledRun, ARunWhoseProcessEndedPostsOneInterruptedAlert) {
  Fixture f;
  FixtureServer hook;
  hook.serve("/hook", Response::empty(204));
  Schedule s = once_crawl("nightly", "http://127.0.0.1:9/");
  s.alert_webhook = hook.url("/hook");
  auto added = f.service.add_schedule(s);
  ASSERT_TRUE(added) << added.error().message;
  ASSERT_TRUE(f.service.try_mark_schedule_running(added->id));
  ScheduleResult running;
  running.started_at = f.clock->now();
  running.message = "running";
  running.crawl_id = "2025-03-07_14-05-09";
  f.service.record_schedule_result(added->id, f.clock->now(), running);
  Service other = open_or_die(small_options(f.dir / "data"), f.clock);
  Service third = open_or_die(small_options(f.dir / "data"), f.clock);
  other.refresh_settings();
  third.refresh_settings();
  // Its process still holds it: nothing is told.
  EXPECT_TRUE(f.run(recover_interrupted_runs(other)).empty());
  EXPECT_TRUE(hook.requests_for("/hook").empty());

  f.service.set_schedule_running(added->id, false);  // as a kill does
  EXPECT_EQ(f.run(recover_interrupted_runs(other)), std::vector<std::string>{added->id});
  // The third read the run as running before the other saved it finished.
  EXPECT_TRUE(f.run(recover_interrupted_runs(third)).empty());
  EXPECT_TRUE(third.recover_interrupted_schedule_runs().empty());
  const auto alerts = hook.requests_for("/hook");
  ASSERT_EQ(alerts.size(), 1u);
  const auto body = core::json::parse(alerts[0].body);
  ASSERT_TRUE(body && body->is_object()) << alerts[0].body;
  const auto stored = other.get_schedule(added->id)->last_result;
  ASSERT_TRUE(stored && stored->finished_at);
  EXPECT_EQ(body->as_object().find("event")->as_string(), "failed");
  EXPECT_EQ(body->as_object().find("state")->as_string(), "interrupted");
  EXPECT_EQ(body->as_object().find("crawl_id")->as_string(), *running.crawl_id);
  EXPECT_EQ(body->as_object().find("reason")->as_string(), stored->message);
}

// The run's record is saved before its failure alert is posted: while a
// webhook is slow to answer, the run already reads as finished, not ok.
TEST(ScheduledRun, AFailedRunIsRecordedBeforeItsAlertIsAnswered) {
  Fixture f;
  FixtureServer hook;
  std::promise<void> answer;
  std::shared_future<void> answered = answer.get_future().share();
  hook.on("/hook", [answered](const quarnel::testing::Request&) {
    answered.wait();
    return Response::empty(204);
  });
  Schedule s = once_crawl("nightly", "http://127.0.0.1:1/");
  s.alert_webhook = hook.url("/hook");
  auto added = f.service.add_schedule(s);
  ASSERT_TRUE(added) << added.error().message;
  auto started = f.run(start_schedule_run(f.service, added->id, false));
  ASSERT_TRUE(started) << started.error().message;
  const bool posted = quarnel::testing::eventually([&] { return !hook.requests_for("/hook").empty(); });
  std::optional<ScheduleResult> seen;
  if (auto schedule = f.service.get_schedule(added->id)) seen = schedule->last_result;
  answer.set_value();
  ASSERT_TRUE(posted);
  ASSERT_TRUE(seen);
  EXPECT_TRUE(seen->finished_at) << seen->message;
  EXPECT_EQ(seen->ok, false) << seen->message;
  ASSERT_TRUE(quarnel::testing::eventually([&] { return !f.service.is_schedule_running(added->id); }));
}

// A regression alert, too, is posted after the run is saved: while the
// webhook is slow, the run reads finished and ok, and a program that looks
// for runs whose process was killed (as one killed during the post would
// be) finds none, so the run is told once, with one alert.
TEST(ScheduledRun, ARegressionIsRecordedBeforeItsAlertAndAlertedOnce) {
  Fixture f;
  Site site;
  FixtureServer hook;
  std::promise<void> answer;
  std::shared_future<void> answered = answer.get_future().share();
  hook.on("/hook", [answered](const quarnel::testing::Request&) {
    answered.wait();
    return Response::empty(204);
  });
  Schedule s = once_crawl("nightly", site.server.url("/"));
  s.alert_webhook = hook.url("/hook");
  auto added = f.service.add_schedule(s);
  ASSERT_TRUE(added) << added.error().message;
  auto first = f.run(start_schedule_run(f.service, added->id, true));
  ASSERT_TRUE(first && first->ok == true) << (first ? first->message : first.error().message);
  site.break_b();
  f.clock->set(utc("2025-03-08T03:00:00Z"));
  auto started = f.run(start_schedule_run(f.service, added->id, false));
  ASSERT_TRUE(started) << started.error().message;
  const bool posted = quarnel::testing::eventually([&] { return !hook.requests_for("/hook").empty(); });
  std::optional<ScheduleResult> seen;
  if (auto schedule = f.service.get_schedule(added->id)) seen = schedule->last_result;
  Service other = open_or_die(small_options(f.dir / "data"), f.clock);
  other.refresh_settings();
  const std::vector<std::string> recovered = f.run(recover_interrupted_runs(other));
  answer.set_value();
  ASSERT_TRUE(posted);
  ASSERT_TRUE(seen);
  EXPECT_TRUE(seen->finished_at) << seen->message;
  EXPECT_EQ(seen->ok, true) << seen->message;
  ASSERT_TRUE(seen->changes);
  EXPECT_TRUE(seen->changes->regression);
  EXPECT_TRUE(recovered.empty());
  ASSERT_TRUE(quarnel::testing::eventually([&] { return !f.service.is_schedule_running(added->id); }));
  const auto alerts = hook.requests_for("/hook");
  ASSERT_EQ(alerts.size(), 1u);
  const auto body = core::json::parse(alerts[0].body);
  ASSERT_TRUE(body && body->is_object()) << alerts[0].body;
  EXPECT_EQ(body->as_object().find("event")->as_string(), "regression");
}

// The baseline is kept by its id and by what its file holds: once it was
// renamed away and a crawl of another site was given its old name, the next
// run compares with nothing, sends no alert, and its record says why; a
// baseline that is gone is said there too.
TEST(ScheduledRun, ABaselineGivenAwayOrGoneIsNotComparedAndTheRunSaysSo) {
  for (const bool replaced : {true, false}) {
    SCOPED_TRACE(replaced ? "another crawl under its name" : "gone");
    Fixture f;
    Site site;
    Schedule s = once_crawl("nightly", site.server.url("/"));
    s.spec = DailySpec{"03:00"};
    s.alert_webhook = site.server.url("/hook");
    auto added = f.service.add_schedule(s);
    ASSERT_TRUE(added) << added.error().message;
    auto first = f.run(start_schedule_run(f.service, added->id, true));
    ASSERT_TRUE(first && first->ok == true) << (first ? first->message : first.error().message);
    const std::string baseline = *first->crawl_id;
    EXPECT_EQ(f.service.get_schedule(added->id)->baseline_crawl, baseline);
    EXPECT_TRUE(f.service.get_schedule(added->id)->baseline_created_at);

    auto moved = f.run(f.service.rename_crawl(CrawlId{baseline}, "moved-away"));
    ASSERT_TRUE(moved) << moved.error().message;
    if (replaced) {
      // A crawl of another site, with an error the baseline never had.
      core::CrawlConfig config;
      config.start_urls = {"https://other.test/"};
      testing::HandPage broken{"https://other.test/"};
      broken.status = 500;
      const fs::path other = f.dir / "other.quarnel";
      ASSERT_TRUE(testing::make_crawl_file(other, config, {broken})->close());
      fs::rename(other, f.service.crawls_dir() / (baseline + ".quarnel"));
    }
    site.break_b();
    f.clock->set(utc("2025-03-08T03:00:00Z"));
    auto second = f.run(start_schedule_run(f.service, added->id, true));
    ASSERT_TRUE(second) << second.error().message;
    EXPECT_EQ(second->ok, true) << second->message;
    EXPECT_FALSE(second->changes);
    EXPECT_THAT(second->message, HasSubstr(replaced ? "no change summary against baseline crawl " + baseline
                                                    : "baseline crawl " + baseline + " is gone: no change summary"));
    EXPECT_TRUE(site.server.requests_for("/hook").empty()) << "a false alert";
    EXPECT_EQ(f.service.get_schedule(added->id)->baseline_crawl, second->crawl_id);
  }
}

// A scheduler that runs for good holds no more crawls than the last: each
// run's crawl is let go once the run is done, and stays open to callers.
TEST(ScheduledRun, RunAfterRunTheSchedulerHoldsNoMoreThanTheLastCrawl) {
  Fixture f;
  Site site;
  auto added = f.service.add_schedule(once_crawl("nightly", site.server.url("/")));
  ASSERT_TRUE(added) << added.error().message;
  std::vector<std::string> crawls;
  std::optional<CrawlStatus> first;
  for (int run = 0; run < 3; ++run) {
    auto done = f.run(start_schedule_run(f.service, added->id, true));
    ASSERT_TRUE(done) << done.error().message;
    ASSERT_EQ(done->ok, true) << done->message;
    crawls.push_back(*done->crawl_id);
    if (run == 0) {
      auto status = f.run(f.service.crawl_status(crawls[0]));
      ASSERT_TRUE(status) << status.error().message;
      first = *status;
    }
    ASSERT_TRUE(quarnel::testing::eventually(
        [&] { return f.service.open_crawls().size() <= kIdleCrawlsLeftOpen; }))
        << "after run " << run + 1 << ": " << f.service.open_crawls().size() << " crawls in memory";
  }
  EXPECT_EQ(f.service.open_crawl_ids().size(), 3u);
  auto again = f.run(f.service.crawl_status(crawls[0]));
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_EQ(again->state, CrawlState::finished);
  EXPECT_EQ(again->progress.crawled, first->progress.crawled);
  EXPECT_EQ(again->progress.errors, first->progress.errors);
  EXPECT_EQ(again->progress.elapsed_secs, first->progress.elapsed_secs);
}

// A run whose record settings.json cannot take (the disk filled up while it
// ran) keeps it: the readers show it, no process takes the run for one whose
// process ended, and the first save that succeeds writes it.
TEST(ScheduledRun, ARecordNotSavedIsWrittenOnceASaveSucceeds) {
  render::testing::LogCapture logs;  // declared first: the crawl may log as the service goes
  Fixture f;
  Site site;
  Gate gate;
  site.server.on("/a", [opened = gate.opened](const quarnel::testing::Request&) {
    opened.wait();
    return Response::html("<html><head><title>Page a of the site</title></head><body><h1>A</h1></body></html>");
  });
  auto added = f.service.add_schedule(once_crawl("nightly", site.server.url("/")));
  ASSERT_TRUE(added) << added.error().message;
  auto started = f.run(start_schedule_run(f.service, added->id, false));
  ASSERT_TRUE(started) << started.error().message;
  // Another process, which sees the run marked running.
  Service other = open_or_die(small_options(f.dir / "data"), f.clock);
  ASSERT_EQ(other.get_schedule(added->id)->last_result->message, "running");

  // The disk fills up: settings.json can no longer be replaced.
  const fs::path settings = f.dir / "data" / "settings.json";
  fs::remove(settings);
  fs::create_directory(settings);
  gate.let_through();
  ASSERT_TRUE(quarnel::testing::eventually([&] { return !f.service.is_schedule_running(added->id); }));
  const ScheduleResult shown = *f.service.get_schedule(added->id)->last_result;
  EXPECT_EQ(shown.ok, true) << shown.message;
  EXPECT_TRUE(shown.finished_at);
  EXPECT_THAT(shown.message, HasSubstr(" finished, 0 export file(s)"));
  EXPECT_EQ(logs.lines_with("could not record the result of schedule " + added->id + ": ").size(), 1u);
  EXPECT_TRUE(f.service.recover_interrupted_schedule_runs().empty());

  // The disk frees. The other process looks first: the run's own process is
  // alive, so the run was not interrupted.
  fs::remove(settings);
  EXPECT_TRUE(other.recover_interrupted_schedule_runs().empty());
  // The scheduler's next check writes the record.
  (void)f.run(run_due_schedules_at(f.service, f.clock->now(), std::string("UTC")));
  const auto stored = try_read_settings(f.dir / "data");
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->schedules.size(), 1u);
  EXPECT_EQ(stored->schedules[0].last_result, shown);
  EXPECT_EQ(stored->schedules[0].baseline_crawl, shown.crawl_id);
  EXPECT_EQ(logs.lines_with("schedule " + added->id + ": its last run is recorded now").size(), 1u);
  ASSERT_TRUE(other.refresh_settings());
  EXPECT_TRUE(other.recover_interrupted_schedule_runs().empty());
  EXPECT_EQ(other.get_schedule(added->id)->last_result, shown);
  EXPECT_TRUE(other.try_mark_schedule_running(added->id));  // the lock went with the record's save
}

TEST(ScheduledRun, AMirrorScheduleWaitsForItsJob) {
  Fixture f;
  Site site;
  Schedule s = once_crawl("mirror", "");
  MirrorAction download;
  download.options.urls = {site.server.url("/")};
  download.options.directory_prefix = (f.dir / "mirror").string();
  s.action = download;
  auto added = f.service.add_schedule(s);
  ASSERT_TRUE(added) << added.error().message;
  auto result = f.run(start_schedule_run(f.service, added->id, true));
  ASSERT_TRUE(result) << result.error().message;
  ASSERT_TRUE(result->mirror_job);
  EXPECT_EQ(result->ok, true) << result->message;
  EXPECT_EQ(result->message, "mirror " + *result->mirror_job + " completed");
  EXPECT_FALSE(result->failure);
  ASSERT_EQ(result->outputs.size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(result->outputs[0])));
  EXPECT_FALSE(f.run(run_schedule_job(f.service, s, std::nullopt, std::nullopt)));
}

// A scheduled mirror none of whose downloads came is recorded not ok, as
// the console's mirror of the same URL exits 8: a dead host, and a site
// whose robots.txt answers 503. The record says why, for the window to word.
TEST(ScheduledRun, AMirrorWhoseDownloadsFailedIsNotOk) {
  Fixture f;
  FixtureServer hook;
  hook.serve("/hook", Response::empty(204));
  FixtureServer busy;
  busy.serve("/robots.txt", Response::text(503, "busy", "text/plain"));
  busy.serve("/", Response::html("<a href=\"/a\">a</a>"));
  const struct {
    const char* name;
    std::string url;
    const char* says;
  } cases[] = {
      {"a dead host", "http://127.0.0.1:1/", "gave no answer"},
      {"robots.txt answers 503", busy.url("/"), "answered 503"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Schedule s = once_crawl(c.name, "");
    MirrorAction download;
    download.options.urls = {c.url};
    download.options.recursive = true;
    download.options.tries = 1;
    download.options.directory_prefix = (f.dir / "mirror" / c.name).string();
    s.action = download;
    s.alert_webhook = hook.url("/hook");
    auto added = f.service.add_schedule(s);
    ASSERT_TRUE(added) << added.error().message;
    hook.clear_requests();
    auto result = f.run(start_schedule_run(f.service, added->id, true));
    ASSERT_TRUE(result) << result.error().message;
    ASSERT_TRUE(result->mirror_job);
    EXPECT_EQ(result->ok, false) << result->message;
    // Told failed, as its verdict says, not by how its queue ended.
    EXPECT_THAT(result->message,
                HasSubstr("mirror " + *result->mirror_job + " ended Failed: its download failed; first: " + c.url));
    EXPECT_THAT(result->message, HasSubstr(c.says));
    EXPECT_EQ(result->failure, (ScheduleFailure{"mirror", "Failed", "every_download_failed", std::nullopt}));
    EXPECT_EQ(f.service.get_schedule(added->id)->last_result->ok, false);
    const auto alerts = hook.requests_for("/hook");
    ASSERT_EQ(alerts.size(), 1u);
    const auto body = core::json::parse(alerts[0].body);
    ASSERT_TRUE(body && body->is_object()) << alerts[0].body;
    std::vector<std::string> keys;
    for (const auto& member : body->as_object()) keys.push_back(member.key);
    EXPECT_EQ(keys,
              (std::vector<std::string>{"event", "schedule", "start_url", "crawl_id", "mirror_job_id", "state", "reason"}));
    EXPECT_EQ(body->as_object().find("state")->as_string(), "failed");
    EXPECT_TRUE(body->as_object().find("crawl_id")->is_null());
    EXPECT_EQ(body->as_object().find("mirror_job_id")->as_string(), *result->mirror_job);
    EXPECT_EQ(body->as_object().find("reason")->as_string(), result->message);
  }
  EXPECT_EQ(busy.requests_for("/").size(), 0u);
}

// A scheduled mirror that reached nothing, its start URL disallowed by
// robots.txt, saved nothing of the site: not ok, with the reason, alerted.
TEST(ScheduledRun, AMirrorThatReachedNothingIsNotOkAndAlerts) {
  Fixture f;
  FixtureServer site;
  site.serve("/robots.txt", Response::text(200, "User-agent: *\nDisallow: /\n", "text/plain"));
  site.serve("/", Response::html("<a href=\"/a\">a</a>"));
  site.serve("/hook", Response::empty(204));
  Schedule s = once_crawl("backup", "");
  MirrorAction download;
  download.options.urls = {site.url("/")};
  download.options.recursive = true;
  download.options.tries = 1;
  download.options.directory_prefix = (f.dir / "mirror").string();
  s.action = download;
  s.alert_webhook = site.url("/hook");
  auto added = f.service.add_schedule(s);
  ASSERT_TRUE(added) << added.error().message;
  auto result = f.run(start_schedule_run(f.service, added->id, true));
  ASSERT_TRUE(result) << result.error().message;
  ASSERT_TRUE(result->mirror_job);
  EXPECT_EQ(result->ok, false) << result->message;
  const std::string why = site.url("/") + ": disallowed by robots.txt";
  EXPECT_EQ(result->message, "mirror " + *result->mirror_job + " ended Failed: nothing could be reached: " + why);
  EXPECT_EQ(result->failure, (ScheduleFailure{"mirror", "Failed", "nothing_reached", std::nullopt, std::nullopt, why}));
  const auto alerts = site.requests_for("/hook");
  ASSERT_EQ(alerts.size(), 1u);
  const auto body = core::json::parse(alerts[0].body);
  ASSERT_TRUE(body && body->is_object()) << alerts[0].body;
  EXPECT_EQ(body->as_object().find("state")->as_string(), "failed");
  EXPECT_EQ(body->as_object().find("reason")->as_string(), result->message);
  EXPECT_EQ(site.requests_for("/").size(), 0u);
}

// A scheduled mirror is stored only with numbers its start takes: the
// schedule is refused, naming the bound, and nothing is stored.
TEST(ScheduledRun, AMirrorScheduleWithANumberPastItsBoundIsRefused) {
  Fixture f;
  Schedule s = once_crawl("mirror", "");
  MirrorAction download;
  download.options.urls = {"http://127.0.0.1:1/"};
  download.options.wait = 1e18;
  s.action = download;
  auto added = f.service.add_schedule(s);
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error().message, "wait must be from 0 to 86400 seconds (got 1e+18)");
  EXPECT_TRUE(f.service.list_schedules().empty());
}

TEST(RegressionAlert, RefusalsAndAnswers) {
  FixtureServer server;
  server.serve("/ok", Response::empty(204));
  server.serve("/missing", Response::empty(404));
  const auto timeout = std::chrono::seconds(5);
  EXPECT_EQ(post_regression_alert(server.url("/ok"), "{}", timeout), std::nullopt);
  EXPECT_EQ(post_regression_alert(server.url("/missing"), "{}", timeout), "the server answered 404 Not Found");
  EXPECT_EQ(post_regression_alert("ftp://example.test/x", "{}", timeout),
            "scheme 'ftp' is not allowed (only http and https)");
  EXPECT_THAT(post_regression_alert("example.test/hook", "{}", timeout).value_or(""), HasSubstr("invalid URL: "));
  // A listener that never answers ends the post at its time limit.
  auto silent = Response::empty(204);
  silent.header_delay = std::chrono::milliseconds(3000);
  server.serve("/silent", silent);
  const auto slow = post_regression_alert(server.url("/silent"), "{}", std::chrono::milliseconds(200));
  ASSERT_TRUE(slow);
  EXPECT_THAT(*slow, HasSubstr("imed out"));
  EXPECT_EQ(alert_address_for_log("HTTPS://Hooks.test:8443/T000/B000/secret?token=x"), "https://hooks.test:8443");
  EXPECT_EQ(alert_address_for_log("http://user:pw@hooks.test/p"), "http://hooks.test");
}

}  // namespace
}  // namespace quarnel::service
