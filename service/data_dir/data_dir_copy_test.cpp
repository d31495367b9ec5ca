// A copy of the data directory (cp -a, a restore elsewhere) is whole: the
// folders and files its records name inside it are the copy's own, and a
// path typed outside it stays as typed.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "service/mirror/mirror_jobs.h"
#include "service/runtime/block_on.h"
#include "service/service.h"
#include "service/service_testing.h"
#include "store/crawl_file.h"
#include "testing/fixture_server.h"
#include "testing/temp_dir.h"

namespace quarnel::service {
namespace {

namespace fs = std::filesystem;
using quarnel::testing::FixtureServer;
using quarnel::testing::Response;
using quarnel::testing::TempDir;

mirror::MirrorOptions mirror_of(const std::string& url) {
  mirror::MirrorOptions o = mirror::MirrorOptions::defaults();
  o.urls = {url};
  o.robots = false;
  o.tries = 1;
  return o;
}

void run_to_end(const Service& service, mirror::MirrorOptions o, MirrorCaller caller) {
  auto id = block_on(service, service.start_mirror_job(std::move(o), caller));
  ASSERT_TRUE(id) << id.error().message;
  ASSERT_TRUE(block_on(service, service.wait_mirror_job(*id)));
  while (service.is_mirror_job_running(*id)) std::this_thread::yield();
}

Schedule schedule_with(ScheduleAction action, std::vector<core::ExportSpec> exports) {
  Schedule s;
  s.name = "Nightly";
  s.spec = DailySpec{"03:00"};
  s.action = std::move(action);
  s.exports = std::move(exports);
  return s;
}

TEST(DataDirectoryCopy, TheFoldersItsRecordsNameInsideItAreTheCopysOwn) {
  FixtureServer server;
  server.serve("/", Response::text(200, "home", "text/plain"));
  TempDir dir;
  const fs::path data = dir / "d2";
  {
    Service service = testing::open_or_die(testing::small_options(data));
    // An assistant's download into a folder it named, one into the default
    // folder, and one into a folder typed outside the data directory.
    mirror::MirrorOptions named = mirror_of(server.url("/"));
    named.directory_prefix = "sub/x";
    run_to_end(service, named, MirrorCaller::remote);
    run_to_end(service, mirror_of(server.url("/")), MirrorCaller::local_user);
    mirror::MirrorOptions typed = mirror_of(server.url("/"));
    typed.directory_prefix = dir / "outside";
    run_to_end(service, typed, MirrorCaller::local_user);
    // The window's schedule form: exports into {data dir}/exports/{crawl}.
    core::CrawlConfig config;
    config.start_urls = {server.url("/")};
    const core::ExportSpec into_data{core::TabExport{core::Tab::internal, std::nullopt}, core::Format::csv,
                                     (data / "exports" / "{crawl}").string(), false};
    ASSERT_TRUE(service.add_schedule(schedule_with(CrawlAction{std::nullopt, config, std::string("nightly")},
                                                   {into_data})));
    mirror::MirrorOptions scheduled = mirror_of(server.url("/"));
    scheduled.directory_prefix = data / "mirrors" / "nightly";
    ASSERT_TRUE(service.add_schedule(schedule_with(MirrorAction{scheduled}, {})));
    // A crawl opened from the crawls folder is a recent crawl.
    const fs::path crawl = data / "crawls" / "a.quarnel";
    ASSERT_TRUE(store::CrawlFile::create(crawl, config).value()->close());
    ASSERT_TRUE(block_on(service, service.open_crawl(crawl)));
  }
  // Every path is kept in full, as an older version that shares the data
  // directory reads it.
  for (const auto& [file, folder] : {std::pair{"settings.json", "nightly"}, std::pair{"mirrors.json", "sub/x"}}) {
    const std::string text = testing::slurp(data / file);
    EXPECT_EQ(text.find("{data_dir}"), std::string::npos) << text;
    EXPECT_NE(text.find("\"" + (data / "mirrors" / folder).string() + "\""), std::string::npos) << text;
  }
  const fs::path copy = dir / "d3";
  fs::copy(data, copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  fs::remove_all(data);

  Service service = testing::open_or_die(testing::small_options(copy));
  const std::vector<MirrorJob> jobs = service.list_mirror_jobs();
  ASSERT_EQ(jobs.size(), 3u);
  std::set<fs::path> folders;
  for (const MirrorJob& job : jobs) {
    const fs::path& folder = job.options.directory_prefix;
    if (folder.filename() == "127.0.0.1-" + job.id.substr(0, 6)) {
      EXPECT_EQ(folder, copy / "mirrors" / folder.filename());
    } else {
      folders.insert(folder);
    }
    EXPECT_TRUE(fs::is_directory(folder)) << folder;
    // The files its report names (the window's link to the offline index,
    // an assistant's status) are the copy's too.
    ASSERT_TRUE(job.report) << job.id;
    EXPECT_EQ(job.report->output_dir, folder);
    EXPECT_EQ(job.report->state_file.parent_path(), folder);
    ASSERT_TRUE(job.report->root_index_path) << job.id;
    EXPECT_TRUE(fs::is_regular_file(*job.report->root_index_path)) << *job.report->root_index_path;
  }
  EXPECT_EQ(folders, (std::set<fs::path>{copy / "mirrors" / "sub" / "x", dir / "outside"}));
  const std::vector<Schedule> schedules = service.list_schedules();
  ASSERT_EQ(schedules.size(), 2u);
  for (const Schedule& schedule : schedules) {
    if (const auto* download = std::get_if<MirrorAction>(&schedule.action)) {
      EXPECT_EQ(download->options.directory_prefix, copy / "mirrors" / "nightly");
    } else {
      ASSERT_EQ(schedule.exports.size(), 1u);
      EXPECT_EQ(schedule.exports[0].dir, (copy / "exports" / "{crawl}").string());
    }
  }
  ASSERT_FALSE(service.settings().recent_crawls.empty());
  EXPECT_EQ(fs::path(service.settings().recent_crawls.front()).filename(), "a.quarnel");
  EXPECT_EQ(fs::weakly_canonical(service.settings().recent_crawls.front()),
            fs::weakly_canonical(copy / "crawls" / "a.quarnel"));
}

// A data directory reached through a link keeps a crawl's canonical path
// from itself, and names the crawl by that canonical path again when read.
TEST(DataDirectoryCopy, ARecentCrawlThroughALinkedDataDirectoryIsKeptFromItAndReadCanonical) {
  TempDir dir;
  fs::create_directories(dir / "real");
  fs::create_symlink(dir / "real", dir / "via");
  const fs::path crawl = fs::canonical(dir / "real") / "crawls" / "a.quarnel";
  {
    Service service = testing::open_or_die(testing::small_options(dir / "via"));
    core::CrawlConfig config;
    config.start_urls = {"http://127.0.0.1:9/"};
    ASSERT_TRUE(store::CrawlFile::create(dir / "via" / "crawls" / "a.quarnel", config).value()->close());
    ASSERT_TRUE(block_on(service, service.open_crawl(dir / "via" / "crawls" / "a.quarnel")));
    ASSERT_FALSE(service.settings().recent_crawls.empty());
    EXPECT_EQ(service.settings().recent_crawls.front(), crawl.string());
  }
  // Kept in full, as every version reads it, with both places of the data
  // directory beside it.
  const std::string text = testing::slurp(dir / "real" / "settings.json");
  EXPECT_NE(text.find("\"" + crawl.string() + "\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"" + fs::canonical(dir / "real").string() + "\""), std::string::npos) << text;
  {
    Service again = testing::open_or_die(testing::small_options(dir / "via"));
    ASSERT_EQ(again.settings().recent_crawls.size(), 1u);
    EXPECT_EQ(again.settings().recent_crawls.front(), crawl.string());
  }
  // A copy of it names its own crawl.
  fs::copy(dir / "real", dir / "copy", fs::copy_options::recursive);
  Service copied = testing::open_or_die(testing::small_options(dir / "copy"));
  ASSERT_EQ(copied.settings().recent_crawls.size(), 1u);
  EXPECT_EQ(copied.settings().recent_crawls.front(), (fs::canonical(dir / "copy") / "crawls" / "a.quarnel").string());
}

}  // namespace
}  // namespace quarnel::service
