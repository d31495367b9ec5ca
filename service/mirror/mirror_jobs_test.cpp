// Mirror jobs: their records and mirrors.json, starting, following,
// cancelling and removing them, and a pasted wget command line.
#include <gtest/gtest.h>
#include <limits>
#include <cmath>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <regex>
#include <thread>

#include "core/config/redact.h"
#include "core/fs/confined_folder.h"
#include "core/fs/folder_lock.h"
#include "mirror/engine.h"
#include "service/runtime/block_on.h"
#include "service/imports/import_file.h"
#include "service/mirror/mirror_jobs.h"
#include "service/data_dir/saved_data_dir.h"
#include "service/mirror/mirror_paths.h"
#include "service/service.h"
#include "service/service_testing.h"
#include "service/mirror/wget_command.h"
#include "testing/fixture_server.h"
#include "testing/temp_dir.h"

namespace quarnel::service {
namespace {

using quarnel::testing::FixtureServer;
using quarnel::testing::Request;
using quarnel::testing::Response;
using quarnel::testing::TempDir;
using testing::open_or_die;
using testing::slurp;
using testing::small_options;

mirror::MirrorOptions options_for(std::vector<std::string> urls) {
  mirror::MirrorOptions o = mirror::MirrorOptions::defaults();
  o.urls = std::move(urls);
  o.tries = 1;
  o.robots = false;
  return o;
}

TEST(MirrorJobRecords, StoredFormAndReadingRules) {
  EXPECT_EQ(*mirror_jobs_json({}), "[]");
  MirrorJob job;
  job.id = "0123456789ab";
  job.started_at = core::parse_rfc3339("2026-01-02T03:04:05.5Z").value();
  job.progress = {1, 2, 3};
  job.report = mirror::MirrorReport{};
  job.report->output_dir = "/out";
  job.report->state_file = "/out/.quarnel-mirror.json";
  const std::string text = mirror_jobs_json({job}).value();
  EXPECT_NE(text.find("\"started_at\": \"2026-01-02T03:04:05.500Z\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"finished_at\": null"), std::string::npos);
  EXPECT_EQ(read_mirror_jobs(text).value(), std::vector<MirrorJob>{job});
  // A job whose time has no written form is never written in its place.
  MirrorJob timeless = job;
  timeless.options.wait = std::numeric_limits<double>::infinity();
  auto refused = mirror_jobs_json({job, timeless});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), core::json::kNonFiniteNumber);

  const std::string base = R"("id": "j", "options": {}, "status": "completed", "started_at": "2026-01-02T04:04:05+01:00")";
  struct Case {
    std::string text;
    std::string error;  // empty: read
  } cases[] = {
      {"[{" + base + R"(, "progress": {"files": 1, "bytes": 2, "queued": 3}, "extra": [1]}])", ""},
      {"[{" + base + "}]", "missing field `progress`"},
      {R"([{"id": "j", "options": {}, "status": "Running", "started_at": "2026-01-02T03:04:05Z", "progress": [0,0,0]}])",
       "unknown variant `Running`"},
      {R"([["j", {}, "failed", "2026-01-02T03:04:05Z", null, [0, 0, 0], null, "boom"]])", ""},
      {"{}", "expected a sequence"},
  };
  for (const Case& c : cases) {
    auto read = read_mirror_jobs(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(read.ok()) << c.text << ": " << (read.ok() ? "" : read.error());
    } else {
      ASSERT_FALSE(read.ok()) << c.text;
      EXPECT_NE(read.error().find(c.error), std::string::npos) << read.error();
    }
  }
  auto read = read_mirror_jobs("[{" + base + R"(, "progress": {"files": 1, "bytes": 2, "queued": 3}}])").value();
  EXPECT_EQ(read[0].started_at, core::parse_rfc3339("2026-01-02T03:04:05Z").value());
  EXPECT_FALSE(read[0].report);
}

TEST(MirrorJobRecords, TheRegistryHoldsNoSecret) {
  mirror::MirrorOptions o = options_for({"https://a.test/"});
  o.http_password = "pw";
  o.proxy = "http://me:secret@proxy.test:3128";
  o.urls = {"https://me:urlpw@a.test/"};
  o.referer = "https://me:refpw@a.test/from";
  o.headers = {"Authorization: Bearer abc", "X-Plain-Looking: SECRET", "Origin: https://me:originpw@a.test",
               "Accept-Language: hr"};
  const mirror::MirrorOptions stored = registry_options(o);
  EXPECT_FALSE(stored.http_password);
  EXPECT_EQ(stored.proxy, "http://proxy.test:3128");
  const std::string mask(core::kSecretMask);
  EXPECT_EQ(stored.headers, (std::vector<std::string>{"Authorization: " + mask, "X-Plain-Looking: " + mask,
                                                      "Origin: https://me:" + mask + "@a.test",
                                                      "Accept-Language: hr"}));
  EXPECT_EQ(stored.urls, (std::vector<std::string>{"https://me:" + mask + "@a.test/"}));
  EXPECT_EQ(stored.referer, "https://me:" + mask + "@a.test/from");
  MirrorJob job;
  job.id = "j";
  job.options = stored;
  const std::string written = mirror_jobs_json({job}).value();
  for (const char* secret : {"pw\"", "secret", "abc", "SECRET", "urlpw", "refpw", "originpw"}) {
    EXPECT_EQ(written.find(secret), std::string::npos) << secret;
  }
  o.proxy = "me:secret@proxy.test:3128";
  EXPECT_EQ(registry_options(o).proxy, "proxy.test:3128");
}

TEST(MirrorJobRecords, FinishingARun) {
  const core::Timestamp at = core::parse_rfc3339("2026-01-02T03:04:05Z").value();
  struct Case {
    std::optional<mirror::StopReason> stop;  // none: the engine failed
    std::uint64_t files_before, files_saved;
    MirrorJobStatus status;
    std::uint64_t files_after;
  } cases[] = {
      {mirror::StopReason::completed, 12, 15, MirrorJobStatus::completed, 15},
      {mirror::StopReason::cancelled, 20, 15, MirrorJobStatus::cancelled, 20},
      {mirror::StopReason::quota_reached, 0, 3, MirrorJobStatus::cancelled, 3},
      {std::nullopt, 4, 0, MirrorJobStatus::failed, 4},
  };
  for (const Case& c : cases) {
    MirrorJob job;
    job.progress.files = c.files_before;
    core::Result<mirror::MirrorReport, core::CoreError> outcome = core::fail(core::CoreError::other("boom"));
    if (c.stop) {
      mirror::MirrorReport r;
      r.stop_reason = *c.stop;
      r.files_saved = c.files_saved;
      outcome = r;
    }
    finish_mirror_job(job, at, outcome);
    EXPECT_EQ(job.status, c.status);
    EXPECT_EQ(job.progress.files, c.files_after);
    EXPECT_EQ(job.finished_at, at);
    EXPECT_EQ(job.report.has_value(), c.stop.has_value());
    EXPECT_EQ(job.error.has_value(), !c.stop.has_value());
    EXPECT_EQ(job.error_cause, std::nullopt);
  }
  // An error of the system is the output folder's: its cause and number.
  MirrorJob full;
  finish_mirror_job(full, at,
                    core::fail(core::CoreError::io("cannot write", std::error_code(ENOSPC, std::system_category()))));
  EXPECT_EQ(full.error, "cannot write");
  EXPECT_EQ(full.error_cause, "output_unwritable");
  EXPECT_EQ(full.error_system_error, ENOSPC);
}

TEST(MirrorJobRecords, PruningKeepsRunningJobsAndThoseThatEndedLast) {
  const auto at = [](const char* text) { return core::parse_rfc3339(text).value(); };
  const auto job = [&](std::string id, MirrorJobStatus status, const char* started,
                       std::optional<const char*> finished) {
    MirrorJob j;
    j.id = std::move(id);
    j.status = status;
    j.started_at = at(started);
    if (finished) j.finished_at = at(*finished);
    return j;
  };
  using S = MirrorJobStatus;
  std::vector<MirrorJob> jobs{
      job("long", S::completed, "2026-01-01T00:00:00Z", "2026-01-09T00:00:00Z"),  // began first, ended last
      job("old", S::cancelled, "2026-01-02T00:00:00Z", "2026-01-02T01:00:00Z"),
      job("run", S::running, "2026-01-01T00:00:00Z", std::nullopt),
      job("lost", S::interrupted, "2026-01-03T00:00:00Z", std::nullopt),
      job("tie1", S::failed, "2026-01-04T00:00:00Z", "2026-01-05T00:00:00Z"),
      job("tie2", S::failed, "2026-01-04T00:00:00Z", "2026-01-05T00:00:00Z"),
  };
  const auto ids = [](const std::vector<MirrorJob>& list) {
    std::vector<std::string> out;
    for (const MirrorJob& j : list) out.push_back(j.id);
    return out;
  };
  struct Case {
    std::size_t keep;
    std::vector<std::string> left;
  } cases[] = {
      {10, {"long", "old", "run", "lost", "tie1", "tie2"}},
      {3, {"long", "run", "tie1", "tie2"}},
      {2, {"long", "run", "tie2"}},
      {0, {"run"}},
  };
  for (const Case& c : cases) {
    std::vector<MirrorJob> list = jobs;
    prune_finished_mirror_jobs(list, c.keep);
    EXPECT_EQ(ids(list), c.left) << c.keep;
  }
}

TEST(SplitWgetCommand, QuotingAndTheProgramWord) {
  struct Case {
    std::string text;
    std::vector<std::string> words;  // after the program word
    std::string error;
  } cases[] = {
      {R"(wget 'a b' "say \"hi\"" c\ d)", {"a b", "say \"hi\"", "c d"}, ""},
      {R"(a'b c'd)", {"ab cd"}, ""},
      {R"("a\nb")", {"a\\nb"}, ""},
      {"x\\\ny", {"xy"}, ""},
      {"a\\\rb", {"a\rb"}, ""},
      {"'' \"\"", {"", ""}, ""},
      {"  \t\n ", {}, ""},
      {"'open", {}, "unterminated single quote"},
      {"\"open", {}, "unterminated double quote"},
      {"\"ends\\", {}, "unterminated double quote"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto words = split_command_words(c.text);
    if (!c.error.empty()) {
      ASSERT_FALSE(words) << c.text;
      EXPECT_EQ(words.error().message, c.error);
      continue;
    }
    ASSERT_TRUE(words) << c.text;
    std::vector<std::string> got = *words;
    if (!got.empty() && got.front() == "wget") got.erase(got.begin());
    EXPECT_EQ(got, c.words) << c.text;
  }
  auto parsed = split_wget_command("wget.exe -r -l 2 https://a.test/");
  ASSERT_TRUE(parsed) << parsed.error().message;
  EXPECT_TRUE(parsed->options.recursive);
  EXPECT_EQ(parsed->options.level, 2u);
  EXPECT_EQ(parsed->options.urls, std::vector<std::string>{"https://a.test/"});
  auto upper = split_wget_command("WGET https://a.test/");
  ASSERT_TRUE(upper) << upper.error().message;
  EXPECT_EQ(upper->options.urls, (std::vector<std::string>{"WGET", "https://a.test/"}));
  EXPECT_FALSE(split_wget_command("wget --level"));
  // The option parser itself refuses a command line without a URL.
  EXPECT_EQ(split_wget_command("").error().message, "config: no URL given");
}

struct JobFixture {
  JobFixture() : service(open_or_die(small_options(dir / "data"))) {}
  MirrorJob run_to_end(mirror::MirrorOptions o) {
    auto events = service.subscribe();
    auto id = block_on(service, service.start_mirror_job(std::move(o)));
    EXPECT_TRUE(id) << (id ? "" : id.error().message);
    if (!id) return {};
    auto job = block_on(service, service.wait_mirror_job(*id));
    EXPECT_TRUE(job);
    // The handle ends first, then the record is finished and saved; the
    // finished event comes after the save.
    for (;;) {
      auto received = block_on(service, events.receive());
      if (received.status != decltype(received.status)::value) break;
      const auto* done = std::get_if<event::MirrorFinished>(&*received.value);
      if (done && done->job_id == *id) break;
    }
    job = service.get_mirror_job(*id);
    return job ? *job : MirrorJob{};
  }
  TempDir dir;
  Service service;
};

TEST(MirrorJobs, AJobRunsToItsEndAndIsRecorded) {
  FixtureServer server;
  server.serve("/", Response::html(R"(<a href="/b">b</a><a href="/missing">m</a>)"));
  server.serve("/b", Response::text(200, "b", "text/plain"));
  JobFixture f;
  auto events = f.service.subscribe();
  mirror::MirrorOptions o = options_for({server.url("/")});
  o.recursive = true;
  o.http_user = "u";
  // Long enough that no temporary folder's random name in the record holds it.
  o.http_password = "mirror-password-7781";
  // Headers are masked as a crawl masks them: all but the plain ones, and
  // a URL password inside a plain one.
  o.headers = {"X-Plain-Looking: mirror-header-5521", "Origin: https://u:mirror-origin-9912@a.test"};
  MirrorJob job = f.run_to_end(o);
  EXPECT_TRUE(std::regex_match(job.id, std::regex("[0-9a-f]{12}"))) << job.id;
  EXPECT_EQ(job.status, MirrorJobStatus::completed);
  ASSERT_TRUE(job.report);
  EXPECT_EQ(job.report->files_saved, 2u);
  EXPECT_EQ(job.report->files_failed, 1u);
  EXPECT_EQ(job.progress.files, 2u);
  EXPECT_TRUE(job.finished_at);
  const std::filesystem::path folder = f.dir / "data" / "mirrors" / ("127.0.0.1-" + job.id.substr(0, 6));
  EXPECT_EQ(job.options.directory_prefix, folder);
  EXPECT_TRUE(std::filesystem::exists(folder / ("127.0.0.1:" + std::to_string(server.port())) / "b"));
  // The run authenticated; the record forgot the password.
  EXPECT_TRUE(server.requests_for("/b").at(0).header("Authorization"));
  EXPECT_FALSE(job.options.http_password);
  const std::string stored = slurp(f.dir / "data" / "mirrors.json");
  EXPECT_EQ(stored.find("mirror-password-7781"), std::string::npos);
  EXPECT_EQ(server.requests_for("/b").at(0).header("X-Plain-Looking"), "mirror-header-5521");
  EXPECT_EQ(server.requests_for("/b").at(0).header("Origin"), "https://u:mirror-origin-9912@a.test");
  EXPECT_EQ(stored.find("mirror-header-5521"), std::string::npos);
  EXPECT_EQ(stored.find("mirror-origin-9912"), std::string::npos);
  EXPECT_NE(stored.find("Origin: https://u:********@a.test"), std::string::npos);
  // The default folder is kept in full, as every version reads it, beside
  // the data directory it lies in, so a copy of it downloads into its own.
  MirrorJob kept = read_mirror_jobs(stored).value().at(0);
  EXPECT_EQ(kept.options.directory_prefix, folder);
  ASSERT_TRUE(kept.report);
  EXPECT_EQ(kept.report->output_dir, folder);
  const auto saved_in = take_saved_data_dir(kept.unknown_keys);
  ASSERT_TRUE(saved_in);
  EXPECT_EQ(saved_in->named, f.dir / "data");
  EXPECT_EQ(kept, job);
  EXPECT_EQ(std::filesystem::status(f.dir / "data" / "mirrors.json").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  // What a subscriber saw: Started, some Progress, Finished, then the record.
  std::vector<std::string> seen;
  for (bool recorded = false; !recorded;) {
    auto received = block_on(f.service, events.receive());
    if (received.status != decltype(received.status)::value) break;
    recorded = std::holds_alternative<event::MirrorFinished>(*received.value);
    if (const auto* m = std::get_if<event::Mirror>(&*received.value)) {
      seen.push_back(std::visit([](const auto& e) -> std::string {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, mirror::event::Started>) return "started";
        if constexpr (std::is_same_v<E, mirror::event::Progress>) return "progress";
        if constexpr (std::is_same_v<E, mirror::event::Finished>) return "finished";
        return "other";
      }, m->event));
    } else if (const auto* done = std::get_if<event::MirrorFinished>(&*received.value)) {
      seen.push_back("record:" + std::string(core::json::enum_name(done->job->status)));
    }
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"started", "progress", "progress", "progress", "finished",
                                            "record:completed"}));

  EXPECT_EQ(f.service.cancel_mirror_job(job.id).error().message, "mirror job '" + job.id + "' is not running");
  EXPECT_EQ(f.service.cancel_mirror_job("nope").error().message, "mirror job 'nope' does not exist");
  ASSERT_TRUE(f.service.remove_mirror_job(job.id));
  EXPECT_TRUE(f.service.list_mirror_jobs().empty());
  EXPECT_EQ(slurp(f.dir / "data" / "mirrors.json"), "[]");
  EXPECT_TRUE(std::filesystem::exists(folder));
}

// A caller that leaves as soon as the record shows the end (the console
// program does) finds the end in mirrors.json already; the file keeps the
// jobs that ended last.
TEST(MirrorJobs, TheFileHasTheOutcomeBeforeTheRecordShowsItAndStaysBounded) {
  FixtureServer server;
  server.serve("/", Response::html("<p>one page</p>"));
  JobFixture f;
  f.service.with_mirror_jobs([](std::vector<MirrorJob>& jobs) {
    for (std::size_t i = 0; i < kKeptFinishedMirrorJobs + 5; ++i) {
      MirrorJob old;
      old.id = "old" + std::to_string(i);
      old.status = MirrorJobStatus::completed;
      old.started_at = core::parse_rfc3339("2026-01-01T00:00:00Z").value();
      old.finished_at = old.started_at;
      jobs.push_back(std::move(old));
    }
  });
  for (int run = 0; run < 3; ++run) {
    auto id = block_on(f.service, f.service.start_mirror_job(options_for({server.url("/")})));
    ASSERT_TRUE(id);
    while (f.service.get_mirror_job(*id)->status == MirrorJobStatus::running) std::this_thread::yield();
    auto stored = read_mirror_jobs(slurp(f.dir / "data" / "mirrors.json"));
    ASSERT_TRUE(stored) << stored.error();
    auto mine = std::find_if(stored->begin(), stored->end(), [&](const MirrorJob& j) { return j.id == *id; });
    ASSERT_NE(mine, stored->end());
    EXPECT_EQ(mine->status, MirrorJobStatus::completed);
    EXPECT_EQ(stored->size(), kKeptFinishedMirrorJobs);
    EXPECT_EQ(f.service.mirror_jobs().size(), kKeptFinishedMirrorJobs);
    while (f.service.is_mirror_job_running(*id)) std::this_thread::yield();
  }
  EXPECT_TRUE(std::filesystem::exists(f.dir / "data" / "mirrors.json"));
  for (const auto& e : std::filesystem::directory_iterator(f.dir / "data")) {
    EXPECT_FALSE(e.path().filename().string().ends_with(".tmp")) << e.path();
  }
}

// Two jobs into one folder, or into folders of which one holds the other
// (a schedule firing while the same mirror runs from the desktop or MCP):
// the second start is refused at once, naming the process that holds the
// folder, and registers nothing; the first ends whole. Once it has ended,
// the folder takes the next job.
TEST(MirrorJobs, ASecondJobIntoARunningJobsFolderIsRefused) {
  FixtureServer server;
  std::string home;
  for (int i = 0; i < 8; ++i) home += "<a href=\"/p" + std::to_string(i) + "\">p</a>";
  server.serve("/", Response::html(home));
  std::atomic<bool> hold{false};
  server.on_prefix("/p", [&](const Request& r) {
    while (hold && r.path == "/p3") std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return Response::text(200, "page " + r.path, "text/plain");
  });
  JobFixture f;
  mirror::MirrorOptions o = options_for({server.url("/")});
  o.recursive = true;
  o.directory_prefix = f.dir / "reference";
  ASSERT_EQ(f.run_to_end(o).status, MirrorJobStatus::completed);
  o.directory_prefix = f.dir / "out";
  hold = true;
  server.clear_requests();
  auto first = block_on(f.service, f.service.start_mirror_job(o));
  ASSERT_TRUE(first) << first.error().message;
  while (server.requests_for("/p3").empty()) std::this_thread::yield();

  // The same folder, the host folder the first writes into, and the
  // folder that holds the first's.
  for (const std::filesystem::path& folder : std::vector<std::filesystem::path>{
           f.dir / "out", f.dir / "out" / ("127.0.0.1:" + std::to_string(server.port())), f.dir.path()}) {
    mirror::MirrorOptions nested = o;
    nested.directory_prefix = folder;
    auto second = block_on(f.service, f.service.start_mirror_job(nested));
    EXPECT_FALSE(second) << folder;
    if (second) {
      // Let in: it ends before the test does.
      hold = false;
      (void)block_on(f.service, f.service.wait_mirror_job(*second));
      continue;
    }
    EXPECT_EQ(second.error().kind, ServiceErrorKind::Conflict);
    EXPECT_EQ(second.error().message, "the folder " + folder.string() + " is in use by another mirror (pid " +
                                          std::to_string(::getpid()) + ")");
  }
  hold = false;
  EXPECT_EQ(f.service.list_mirror_jobs().size(), 2u);  // the reference and the first
  auto ended = block_on(f.service, f.service.wait_mirror_job(*first));
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->status, MirrorJobStatus::completed);
  EXPECT_EQ(ended->report->files_failed, 0u);
  const auto tree = [](const std::filesystem::path& root) {
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
      if (e.is_regular_file() && e.path().filename() != ".quarnel-mirror.json") {
        out.emplace(std::filesystem::relative(e.path(), root).string(), slurp(e.path()));
      }
    }
    return out;
  };
  EXPECT_EQ(tree(f.dir / "out"), tree(f.dir / "reference"));
  // Free again the moment the record shows the end.
  auto next = block_on(f.service, f.service.start_mirror_job(o));
  EXPECT_TRUE(next) << next.error().message;
  if (next) (void)block_on(f.service, f.service.wait_mirror_job(*next));
}

// A clock that also runs `on_read` whenever the service reads it: a look at
// the service at the instant it stamps something.
class WatchedClock final : public Clock {
 public:
  explicit WatchedClock(std::function<void()> on_read) : on_read_(std::move(on_read)) {}
  core::Timestamp now() const override {
    on_read_();
    return SystemClock().now();
  }

 private:
  std::function<void()> on_read_;
};

// The folder is free from the run's end: at the instant the service stamps
// the job's end (its handle gone, its record not yet showing the end) the
// folder takes another mirror's lock, so a mirror started the moment the
// record shows the end is let in, however soon that comes.
TEST(MirrorJobs, TheFolderIsFreeBeforeTheEndIsRecorded) {
  FixtureServer server;
  server.serve("/", Response::html("<p>one page</p>"));
  TempDir dir;
  std::atomic<const Service*> watched{nullptr};
  std::mutex mutex;
  std::vector<std::string> when_stamped;  // the folder's lock at each stamp while no job runs
  auto clock = std::make_shared<WatchedClock>([&] {
    const Service* service = watched.load();
    if (!service || service->any_mirror_job_running()) return;
    auto folder = core::fs::ConfinedFolder::open(dir / "out");
    if (!folder) return;
    auto taken = mirror::take_output_lock(*folder);
    std::lock_guard lock(mutex);
    when_stamped.push_back(taken ? "free" : "held by pid " + std::to_string(taken.error().pid));
  });
  Service service = open_or_die(small_options(dir / "data"), clock);
  watched = &service;
  mirror::MirrorOptions o = options_for({server.url("/")});
  o.directory_prefix = dir / "out";
  auto id = block_on(service, service.start_mirror_job(o));
  ASSERT_TRUE(id) << id.error().message;
  auto ended = block_on(service, service.wait_mirror_job(*id));
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->status, MirrorJobStatus::completed);
  watched = nullptr;
  std::lock_guard lock(mutex);
  EXPECT_EQ(when_stamped, std::vector<std::string>{"free"});
}

TEST(MirrorJobs, StartChecksAndFolders) {
  JobFixture f;
  auto none = block_on(f.service, f.service.start_mirror_job(options_for({"", "  "})));
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message, "at least one URL is required");
  EXPECT_TRUE(f.service.mirror_jobs().empty());
  EXPECT_FALSE(std::filesystem::exists(f.dir / "data" / "mirrors.json"));

  // Every entry must be a URL the engine can use, a blank one included.
  for (std::vector<std::string> urls : {std::vector<std::string>{"http://[::1"},
                                        std::vector<std::string>{"  ", "http://127.0.0.1:1/"}}) {
    auto bad = block_on(f.service, f.service.start_mirror_job(options_for(urls)));
    ASSERT_FALSE(bad);
    EXPECT_TRUE(bad.error().message.starts_with("invalid url: ")) << bad.error().message;
  }
  // What the typed start URL rule refuses is refused with its message, as a
  // crawl refuses it: no job starts to retry it.
  for (const auto& [typed, message] : std::vector<std::pair<std::string, std::string>>{
           {"mailto:x@127.0.0.1:1", "invalid url: 'mailto:x@127.0.0.1:1' is not an http(s) URL"},
           {"file:///nowhere", "invalid url: 'file:///nowhere' is not an http(s) URL"}}) {
    auto refused = block_on(f.service, f.service.start_mirror_job(options_for({typed})));
    ASSERT_FALSE(refused) << typed;
    EXPECT_EQ(refused.error().message, message);
  }
  EXPECT_TRUE(f.service.mirror_jobs().empty());

  struct Case {
    std::vector<std::string> urls;
    std::string prefix;
    std::string host;
  } cases[] = {
      {{"127.0.0.1:1/x"}, "./", "127.0.0.1"},
      {{"http://[::1]:1/"}, "", "[__1]"},
  };
  for (const Case& c : cases) {
    mirror::MirrorOptions o = options_for(c.urls);
    o.directory_prefix = c.prefix;
    o.tries = 1;
    MirrorJob job = f.run_to_end(o);
    EXPECT_EQ(job.options.directory_prefix.filename().string(), c.host + "-" + job.id.substr(0, 6));
  }
  mirror::MirrorOptions own = options_for({"http://127.0.0.1:1/"});
  own.directory_prefix = "relative-out";
  EXPECT_EQ(f.run_to_end(own).options.directory_prefix, std::filesystem::current_path() / "relative-out");
  std::filesystem::remove_all("relative-out");
  // A number outside its bound (a time with no written form, a wait of
  // ages, more downloads than connections) is refused before a job exists,
  // naming the bound: mirrors.json stays readable, with every job it held.
  const std::size_t kept = f.service.mirror_jobs().size();
  using Change = void (*)(mirror::MirrorOptions&);
  const std::pair<Change, const char*> refused_numbers[] = {
      {[](mirror::MirrorOptions& o) { o.wait = std::numeric_limits<double>::infinity(); },
       "wait must be from 0 to 86400 seconds (got inf)"},
      {[](mirror::MirrorOptions& o) { o.wait = 1e18; }, "wait must be from 0 to 86400 seconds (got 1e+18)"},
      {[](mirror::MirrorOptions& o) { o.wait = -1; }, "wait must be from 0 to 86400 seconds (got -1)"},
      {[](mirror::MirrorOptions& o) { o.waitretry = -std::numeric_limits<double>::infinity(); },
       "waitretry must be from 0 to 86400 seconds (got -inf)"},
      {[](mirror::MirrorOptions& o) { o.timeout = std::nan(""); }, "timeout must be from 0 to 86400 seconds (got nan)"},
      {[](mirror::MirrorOptions& o) { o.quota = (std::uint64_t{1} << 50) + 1; },
       "quota must be from 0 to 1125899906842624 bytes (got 1125899906842625)"},
      {[](mirror::MirrorOptions& o) { o.limit_rate = UINT64_MAX; },
       "limit_rate must be from 0 to 1125899906842624 bytes per second (got 18446744073709551615)"},
      {[](mirror::MirrorOptions& o) { o.concurrency = 65; }, "concurrency must be from 0 to 64 (got 65)"},
  };
  for (const auto& [change, message] : refused_numbers) {
    mirror::MirrorOptions o = options_for({"http://127.0.0.1:1/"});
    change(o);
    auto refused = block_on(f.service, f.service.start_mirror_job(o));
    ASSERT_FALSE(refused) << message;
    EXPECT_EQ(refused.error().message, message);
    EXPECT_EQ(refused.error().kind, ServiceErrorKind::InvalidInput);
  }
  EXPECT_EQ(f.service.mirror_jobs().size(), kept);
  std::ifstream file(f.dir / "data" / "mirrors.json");
  const std::string stored((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  auto read = read_mirror_jobs(stored);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->size(), kept);
}

TEST(MirrorJobs, RemoteCallersStayInsideTheirFolders) {
  JobFixture f;
  mirror::MirrorOptions o = options_for({"http://127.0.0.1:1/"});
  o.directory_prefix = f.dir / "elsewhere";
  auto outside = block_on(f.service, f.service.start_mirror_job(o, MirrorCaller::remote));
  ASSERT_FALSE(outside);
  EXPECT_NE(outside.error().message.find("is outside the allowed folder"), std::string::npos);
  o.directory_prefix = ".";
  o.load_cookies = f.dir / "cookies.txt";
  auto cookies = block_on(f.service, f.service.start_mirror_job(o, MirrorCaller::remote));
  ASSERT_FALSE(cookies);
  EXPECT_EQ(cookies.error().message, "load_cookies: no import folder is set (mcp.import_dir)");

  // With an import folder the cookie file is read through one opening of a
  // regular file there (a FIFO would have held the start up for good).
  const std::filesystem::path in = f.dir / "in";
  std::filesystem::create_directories(in);
  ASSERT_TRUE(f.service.modify_settings([&](Settings& s) { s.mcp.import_dir = in.string(); }));
  ASSERT_EQ(::mkfifo((in / "fifo.txt").c_str(), 0600), 0);
  std::ofstream(f.dir / "secret.txt") << "# Netscape HTTP Cookie File\n";
  std::filesystem::create_symlink(f.dir / "secret.txt", in / "link.txt");
  std::filesystem::resize_file(f.dir.write("in/huge.txt", ""), core::fs::kMaxReadFileBytes + 1);  // sparse
  const std::pair<const char*, const char*> refused[] = {
      {"fifo.txt", "is not a regular file"},
      {"link.txt", "is outside the allowed folder"},
      {"huge.txt", "the import accepts at most 256 MB"},
  };
  for (const auto& [name, text] : refused) {
    o.load_cookies = name;
    auto start = block_on(f.service, f.service.start_mirror_job(o, MirrorCaller::remote));
    ASSERT_FALSE(start) << name;
    EXPECT_NE(start.error().message.find(text), std::string::npos) << name << ": " << start.error().message;
  }
  EXPECT_TRUE(f.service.mirror_jobs().empty());
  std::ofstream(in / "cookies.txt") << "# Netscape HTTP Cookie File\n";
  o.load_cookies = "cookies.txt";
  o.tries = 1;
  auto started = block_on(f.service, f.service.start_mirror_job(o, MirrorCaller::remote));
  ASSERT_TRUE(started) << started.error().message;
  EXPECT_EQ(f.service.get_mirror_job(*started)->options.load_cookies, std::filesystem::canonical(in) / "cookies.txt");
  EXPECT_TRUE(block_on(f.service, f.service.wait_mirror_job(*started)));
  while (f.service.is_mirror_job_running(*started)) std::this_thread::yield();
}

TEST(MirrorJobs, CancelQuotaAndFailure) {
  FixtureServer server;
  Response stalled = Response::text(200, std::string(100, 'x'));
  stalled.stall_after = 10;
  server.serve("/stall", stalled);
  server.serve("/", Response::html(R"(<a href="/a">a</a><a href="/b">b</a>)" + std::string(500, ' ')));
  server.serve("/a", Response::text(200, "a", "text/plain"));
  server.serve("/b", Response::text(200, "b", "text/plain"));
  JobFixture f;

  auto id = block_on(f.service, f.service.start_mirror_job(options_for({server.url("/stall")})));
  ASSERT_TRUE(id);
  EXPECT_EQ(f.service.remove_mirror_job(*id).error().message, "the job is running; cancel it first");
  while (server.requests_for("/stall").empty()) std::this_thread::yield();
  ASSERT_TRUE(f.service.cancel_mirror_job(*id));
  // From the moment the record says it ended, the job is no longer cancellable.
  while (f.service.get_mirror_job(*id)->status == MirrorJobStatus::running) std::this_thread::yield();
  EXPECT_EQ(f.service.cancel_mirror_job(*id).error().message, "mirror job '" + *id + "' is not running");
  auto cancelled = block_on(f.service, f.service.wait_mirror_job(*id));
  EXPECT_EQ(cancelled->status, MirrorJobStatus::cancelled);
  EXPECT_EQ(cancelled->report->stop_reason, mirror::StopReason::cancelled);

  mirror::MirrorOptions quota = options_for({server.url("/")});
  quota.recursive = true;
  quota.quota = 10;
  MirrorJob stopped = f.run_to_end(quota);
  EXPECT_EQ(stopped.status, MirrorJobStatus::cancelled);
  EXPECT_EQ(stopped.report->stop_reason, mirror::StopReason::quota_reached);

  // The output folder cannot be made: the run fails at its start.
  f.dir.write("a-file", "x");
  mirror::MirrorOptions blocked = options_for({server.url("/a")});
  blocked.directory_prefix = f.dir / "a-file" / "out";
  MirrorJob failed = f.run_to_end(blocked);
  EXPECT_EQ(failed.status, MirrorJobStatus::failed);
  EXPECT_TRUE(failed.error);
  EXPECT_FALSE(failed.report);
  EXPECT_TRUE(failed.finished_at);
  // Its cause for a front end to word: the folder, and the system's reason.
  EXPECT_EQ(failed.error_cause, "output_unwritable") << *failed.error;
  EXPECT_EQ(failed.error_system_error, ENOTDIR) << *failed.error;
  EXPECT_EQ(read_mirror_jobs(mirror_jobs_json({failed}).value()).value().at(0), failed);

  const auto listed = f.service.list_mirror_jobs();
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed.front().id, failed.id);  // newest first
}

TEST(MirrorJobs, ARestartMarksRunningJobsInterrupted) {
  TempDir dir;
  const std::string stored = R"([{"id": "j1", "options": {"urls": ["https://a.test/"]}, "status": "running",
    "started_at": "2026-01-02T03:04:05Z", "progress": {"files": 3, "bytes": 4, "queued": 5}},
    {"id": "j2", "options": {}, "status": "completed", "started_at": "2026-01-03T03:04:05Z",
    "progress": {"files": 0, "bytes": 0, "queued": 0}}])";
  dir.write("data/mirrors.json", stored);
  Service service = open_or_die(small_options(dir / "data"));
  auto jobs = service.list_mirror_jobs();
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].id, "j2");
  EXPECT_EQ(jobs[1].status, MirrorJobStatus::interrupted);
  EXPECT_EQ(jobs[1].progress, (MirrorProgress{3, 4, 5}));
  EXPECT_FALSE(jobs[1].finished_at);
  EXPECT_EQ(slurp(dir / "data" / "mirrors.json"), stored);
}

// A job another program runs (its engine holds the output folder locked)
// is refused, as one this program runs is: removed here, that program's
// next save would only put it back.
TEST(MirrorJobs, AJobAnotherProgramRunsIsNotRemoved) {
  TempDir dir;
  std::filesystem::create_directories(dir / "out");
  const std::string stored = R"([{"id": "j1", "options": {"urls": ["https://a.test/"], "directory_prefix": ")" +
                             (dir / "out").string() + R"("}, "status": "running",
    "started_at": "2026-01-02T03:04:05Z", "progress": {"files": 3, "bytes": 4, "queued": 5}}])";
  dir.write("data/mirrors.json", stored);
  auto folder = core::fs::ConfinedFolder::open(dir / "out");
  ASSERT_TRUE(folder);
  auto held = core::fs::FolderLock::acquire(*folder);
  ASSERT_TRUE(held);
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<core::fs::FolderLock>>(*held));
  Service service = open_or_die(small_options(dir / "data"));
  auto removed = service.remove_mirror_job("j1");
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().kind, ServiceErrorKind::Conflict);
  EXPECT_EQ(removed.error().message, "the job is running; cancel it first");
  EXPECT_EQ(service.get_mirror_job("j1").value().status, MirrorJobStatus::running);
  EXPECT_NE(slurp(dir / "data" / "mirrors.json").find("\"j1\""), std::string::npos);
  // Once that program has let go, it is an interrupted job like any other.
  *held = core::fs::FolderLock::Taken(core::fs::FolderLockHolder{});
  Service again = open_or_die(small_options(dir / "data"));
  EXPECT_TRUE(again.remove_mirror_job("j1"));
}

// The record names the folders as the program that started the job meant
// them: a program started in another folder finds the job's output folder
// locked, so the job is running there, not interrupted, and stays.
TEST(MirrorJobs, AJobStartedInOneFolderRunsForAProgramInAnother) {
  FixtureServer server;
  Response stalled = Response::text(200, std::string(100, 'x'));
  stalled.stall_after = 10;
  server.serve("/stall", stalled);
  TempDir dir;
  std::filesystem::create_directories(dir / "typed");
  std::filesystem::create_directories(dir / "elsewhere");
  dir.write("typed/cookies.txt", "# Netscape HTTP Cookie File\n");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir / "typed");
  Service first = open_or_die(small_options(dir / "data"));
  mirror::MirrorOptions o = options_for({server.url("/stall")});
  o.directory_prefix = "site-copy/";
  o.load_cookies = "cookies.txt";
  auto id = block_on(first, first.start_mirror_job(o));
  ASSERT_TRUE(id) << id.error().message;
  const MirrorJob job = first.get_mirror_job(*id).value();
  EXPECT_EQ(job.options.directory_prefix, dir / "typed" / "site-copy");
  EXPECT_EQ(job.options.load_cookies, dir / "typed" / "cookies.txt");
  while (server.requests_for("/stall").empty()) std::this_thread::yield();

  std::filesystem::current_path(dir / "elsewhere");
  Service second = open_or_die(small_options(dir / "data"));
  EXPECT_EQ(second.get_mirror_job(*id).value().status, MirrorJobStatus::running);
  auto removed = second.remove_mirror_job(*id);
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().message, "the job is running; cancel it first");

  ASSERT_TRUE(first.cancel_mirror_job(*id));
  EXPECT_TRUE(block_on(first, first.wait_mirror_job(*id)));
  while (first.is_mirror_job_running(*id)) std::this_thread::yield();
  std::filesystem::current_path(before);
  EXPECT_TRUE(std::filesystem::exists(dir / "typed" / "site-copy"));
  EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere" / "site-copy"));
}

// mirrors.json is what every program lists: a removal or a start the file
// did not take is refused with the reason, and this program's list stays
// as it was.
TEST(MirrorJobs, AChangeTheFileDidNotTakeIsRefused) {
  FixtureServer server;
  server.serve("/", Response::html("<p>one page</p>"));
  TempDir dir;
  const std::filesystem::path registry = dir / "data" / "mirrors.json";
  dir.write("data/mirrors.json", R"([{"id": "j1", "options": {"urls": ["https://a.test/"]}, "status": "completed",
    "started_at": "2026-01-02T03:04:05Z", "progress": {"files": 0, "bytes": 0, "queued": 0}}])");
  Service service = open_or_die(small_options(dir / "data"));
  ASSERT_EQ(service.list_mirror_jobs().size(), 1u);
  std::filesystem::remove(registry);
  std::filesystem::create_directories(registry);

  auto removed = service.remove_mirror_job("j1");
  ASSERT_FALSE(removed);
  EXPECT_NE(removed.error().message.find(registry.string()), std::string::npos) << removed.error().message;
  EXPECT_EQ(service.get_mirror_job("j1").value().status, MirrorJobStatus::completed);

  mirror::MirrorOptions o = options_for({server.url("/")});
  o.directory_prefix = dir / "out";
  auto started = block_on(service, service.start_mirror_job(o));
  ASSERT_FALSE(started);
  EXPECT_NE(started.error().message.find(registry.string()), std::string::npos) << started.error().message;
  ASSERT_EQ(service.list_mirror_jobs().size(), 1u);
  EXPECT_FALSE(service.any_mirror_job_running());
  EXPECT_TRUE(server.requests_for("/").empty());

  // Once the file can be written, the same folder takes a job: the refused
  // start let it go.
  std::filesystem::remove_all(registry);
  auto id = block_on(service, service.start_mirror_job(o));
  ASSERT_TRUE(id) << id.error().message;
  EXPECT_EQ(block_on(service, service.wait_mirror_job(*id)).value().status, MirrorJobStatus::completed);
  EXPECT_TRUE(service.remove_mirror_job("j1"));
}

TEST(MirrorJobs, SecretsInTheFileStayOutOfTheRegistryAndItsNextSave) {
  TempDir dir;
  dir.write("data/mirrors.json", R"([{"id": "j1", "options": {"urls": ["https://a.test/"], "http_user": "me",
    "http_password": "hunter2", "proxy": "http://pu:proxypass@proxy.test:3128",
    "headers": ["Authorization: Bearer tok3n"]}, "status": "completed", "started_at": "2026-01-02T03:04:05Z",
    "progress": {"files": 0, "bytes": 0, "queued": 0}},
    {"id": "j2", "options": {}, "status": "completed", "started_at": "2026-01-03T03:04:05Z",
    "progress": {"files": 0, "bytes": 0, "queued": 0}}])");
  Service service = open_or_die(small_options(dir / "data"));
  const MirrorJob job = service.get_mirror_job("j1").value();
  EXPECT_FALSE(job.options.http_password);
  EXPECT_EQ(job.options.http_user, "me");
  EXPECT_EQ(job.options.proxy, "http://proxy.test:3128");
  ASSERT_TRUE(service.remove_mirror_job("j2"));  // saves the registry
  const std::string saved = slurp(dir / "data" / "mirrors.json");
  ASSERT_NE(saved.find("\"j1\""), std::string::npos) << saved;
  for (const char* secret : {"hunter2", "proxypass", "tok3n"}) {
    EXPECT_EQ(saved.find(secret), std::string::npos) << secret << " in " << saved;
  }
}

// A key another version wrote into a job's report or its failed files
// survives this program's save of the file, and stays out of its answers.
TEST(MirrorJobs, KeysOfAnotherVersionInAReportSurviveASave) {
  TempDir dir;
  dir.write("data/mirrors.json", R"([{"id": "j1", "options": {"urls": ["https://a.test/"]}, "status": "completed",
    "started_at": "2026-01-02T03:04:05Z", "progress": {"files": 1, "bytes": 2, "queued": 0},
    "report": {"stop_reason": "completed", "files_saved": 1, "files_skipped": 0, "files_unchanged": 0,
      "files_failed": 1, "bytes_downloaded": 2, "documents_converted": 0, "duration_secs": 1.5,
      "failures": [{"url": "https://a.test/x", "error": "HTTP 404 Not Found", "failure_later": {"n": 7}}],
      "links_cut": [{"url": "https://a.test/big", "error": "cut", "cut_later": "kept"}],
      "output_dir": "/out", "root_index_path": null, "state_file": "/out/s.json", "report_later": [1, 2]}},
    {"id": "j2", "options": {}, "status": "completed", "started_at": "2026-01-03T03:04:05Z",
    "progress": {"files": 0, "bytes": 0, "queued": 0}}])");
  Service service = open_or_die(small_options(dir / "data"));
  const MirrorJob job = service.get_mirror_job("j1").value();
  ASSERT_TRUE(job.report);
  ASSERT_EQ(job.report->failures.size(), 1u);
  const std::string answer = core::json::write_json(job);
  for (const char* key : {"failure_later", "cut_later", "report_later"}) {
    EXPECT_EQ(answer.find(key), std::string::npos) << key << " in the answer " << answer;
  }
  ASSERT_TRUE(service.remove_mirror_job("j2"));  // saves the registry
  const std::string saved = slurp(dir / "data" / "mirrors.json");
  ASSERT_EQ(saved.find("\"j2\""), std::string::npos) << saved;
  const auto reread = core::json::parse(saved);
  ASSERT_TRUE(reread) << saved;
  const core::json::Object& report = reread->as_array().at(0).as_object().find("report")->as_object();
  ASSERT_TRUE(report.find("report_later")) << saved;
  EXPECT_EQ(core::json::serialize(*report.find("report_later")), "[1,2]");
  const auto& failure = report.find("failures")->as_array().at(0).as_object();
  ASSERT_TRUE(failure.find("failure_later")) << saved;
  EXPECT_EQ(core::json::serialize(*failure.find("failure_later")), R"({"n":7})");
  const auto& cut = report.find("links_cut")->as_array().at(0).as_object();
  ASSERT_TRUE(cut.find("cut_later")) << saved;
  EXPECT_EQ(core::json::serialize(*cut.find("cut_later")), R"("kept")");
}

}  // namespace
}  // namespace quarnel::service
