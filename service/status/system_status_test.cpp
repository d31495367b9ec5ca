#include "service/status/system_status.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "crawler/runtime.h"
#include "service/runtime/block_on.h"
#include "service/crawls/crawl_fixture.h"
#include "service/service.h"
#include "service/service_testing.h"

namespace quarnel::service {
namespace {

using quarnel::testing::TempDir;

TEST(SystemStatus, FiguresJobsAndACachedFolderSize) {
  TempDir dir;
  Service service = testing::open_or_die(testing::small_options(dir / "data"));
  core::CrawlConfig config;
  config.start_urls = {"https://s.test/"};
  auto file = testing::make_crawl_file(dir / "c.quarnel", config, {{"https://s.test/"}, {"https://s.test/a"}});
  testing::register_crawl(service, dir / "c.quarnel", file);
  service.with_mirror_jobs([](auto& jobs) {
    for (const auto& [id, status] : {std::pair{"a", MirrorJobStatus::running}, std::pair{"b", MirrorJobStatus::failed}}) {
      MirrorJob job;
      job.id = id;
      job.status = status;
      jobs.push_back(std::move(job));
    }
  });
  dir.write("data/logs/one.log", std::string(1000, 'x'));
  auto status = block_on(service, service.system_status());
  EXPECT_EQ(status.data_dir, dir / "data");
  EXPECT_GT(status.process_memory, 0u);
  EXPECT_GT(status.total_memory, status.process_memory);
  EXPECT_GE(status.data_dir_size, 1000u);
  ASSERT_EQ(status.jobs.size(), 1u);
  EXPECT_EQ(status.jobs[0].crawl_id, "c");
  EXPECT_EQ(status.jobs[0].progress.crawled, 2u);
  EXPECT_EQ(status.open_crawls, 1u);
  EXPECT_EQ(status.active_crawls, 0u);
  EXPECT_EQ(status.running_downloads, 1u);
  dir.write("data/logs/two.log", std::string(5000, 'x'));
  EXPECT_EQ(block_on(service, service.system_status()).data_dir_size, status.data_dir_size);
}

TEST(SystemStatus, FolderSizeCountsLinksAsThemselves) {
  TempDir dir;
  dir.write("big/file", std::string(100000, 'x'));
  dir.write("root/small", std::string(10, 'x'));
  std::filesystem::create_directory_symlink(dir / "big", dir / "root" / "link");
  const std::uint64_t size = folder_size(dir / "root");
  EXPECT_GE(size, 10u);
  EXPECT_LT(size, 1000u);
}

TEST(SystemStatusTask, FollowsTheShownCrawlAndEndsWithTheBackend) {
  TempDir dir;
  Service service = testing::open_or_die(testing::small_options(dir / "data"));
  auto backend = std::make_shared<DesktopBackendState>();
  std::mutex messages_mutex;
  std::vector<WindowMessage> messages;
  backend->send_to_window = [&](WindowMessage m) {
    std::lock_guard lock(messages_mutex);
    messages.push_back(std::move(m));
  };
  std::atomic<int> syncs = 0;
  backend->sync_schedules = [&] { ++syncs; };
  core::CrawlConfig config;
  auto file = testing::make_crawl_file(dir / "shown.quarnel", config, {{"https://s.test/"}});
  ASSERT_TRUE(file->write_state_meta(CrawlState::finished));
  testing::register_crawl(service, dir / "shown.quarnel", file);
  {
    std::lock_guard lock(backend->mutex);
    backend->shown_crawl = "shown";
  }
  boost::asio::co_spawn(service.runtime().executor(), system_status_task(service, backend), boost::asio::detached);
  // One pass sets the state first and the browser status last; a loaded
  // machine can take seconds over the pass.
  const auto pass_done = [&] {
    std::lock_guard lock(backend->browser.mutex);
    return backend->browser.status.has_value();
  };
  for (int i = 0; i < 2000 && !pass_done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  {
    std::lock_guard lock(backend->crawl_state.mutex);
    EXPECT_EQ(backend->crawl_state.state, CrawlState::finished);
    EXPECT_EQ(backend->crawl_state.progress.crawled, 1u);
  }
  {
    std::lock_guard lock(messages_mutex);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(std::get<window_message::State>(messages[0]).state, CrawlState::finished);
  }
  {
    std::lock_guard lock(backend->browser.mutex);
    EXPECT_TRUE(backend->browser.status);
  }
  EXPECT_GE(syncs, 1);
  // No crawl went from running to an end, so nothing finished.
  EXPECT_TRUE(backend->finished_jobs.take_all().empty());
  std::weak_ptr<DesktopBackendState> weak = backend;
  backend.reset();
  // The task lets go of its reference within a pass or two.
  for (int i = 0; i < 1000 && !weak.expired(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(weak.expired());
}

// A crawl file that reads finished before its analysis marker says done:
// the marker's landing is told to the window as a state of its own, though
// the state stays finished, so the window reads the analysis's figures.
TEST(SystemStatusTask, AnAnalysisEndReadAfterTheStateIsToldToTheWindow) {
  TempDir dir;
  Service service = testing::open_or_die(testing::small_options(dir / "data"));
  auto backend = std::make_shared<DesktopBackendState>();
  std::atomic<int> states = 0;
  backend->send_to_window = [&](WindowMessage m) {
    if (std::holds_alternative<window_message::State>(m)) ++states;
  };
  std::atomic<int> syncs = 0;
  backend->sync_schedules = [&] { ++syncs; };
  core::CrawlConfig config;
  auto file = testing::make_crawl_file(dir / "shown.quarnel", config, {{"https://s.test/"}});
  // The analysis marker goes pending with the analysis; the state ends first.
  ASSERT_TRUE(file->write_state_meta(CrawlState::analysing));
  ASSERT_TRUE(file->write_state_meta(CrawlState::finished));
  testing::register_crawl(service, dir / "shown.quarnel", file);
  {
    std::lock_guard lock(backend->mutex);
    backend->shown_crawl = "shown";
  }
  boost::asio::co_spawn(service.runtime().executor(), system_status_task(service, backend), boost::asio::detached);
  const auto told = [&] {
    std::lock_guard lock(backend->crawl_state.mutex);
    return backend->crawl_state.told;
  };
  for (int i = 0; i < 2000 && states == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(states, 1);
  EXPECT_EQ(told().outcome, CrawlOutcome::finished);
  EXPECT_FALSE(told().analysis_done);
  ASSERT_TRUE(file->set_analysis_done());
  for (int i = 0; i < 2000 && states < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(states, 2);
  EXPECT_TRUE(told().analysis_done);
  std::weak_ptr<DesktopBackendState> weak = backend;
  backend.reset();
  for (int i = 0; i < 1000 && !weak.expired(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(weak.expired());
}

// A status read for the crawl shown before a switch lands after it: the
// answer is the old crawl's and stays out of the new crawl's state.
TEST(SystemStatusTask, AStatusOfTheCrawlShownBeforeASwitchIsDropped) {
  TempDir dir;
  ServiceOptions options = testing::small_options(dir / "data");
  options.blocking_threads = 1;  // one job at a time: the test holds the status read back
  Service service = testing::open_or_die(options);
  core::CrawlConfig config;
  auto file = testing::make_crawl_file(dir / "before.quarnel", config, {{"https://s.test/"}, {"https://s.test/a"}});
  ASSERT_TRUE(file->write_state_meta(CrawlState::finished));
  testing::register_crawl(service, dir / "before.quarnel", file);
  auto backend = std::make_shared<DesktopBackendState>();
  std::atomic<int> messages = 0;
  backend->send_to_window = [&](WindowMessage) { ++messages; };
  std::atomic<int> syncs = 0;
  backend->sync_schedules = [&] { ++syncs; };
  {
    std::lock_guard lock(backend->mutex);
    backend->shown_crawl = "before";
  }
  std::promise<void> release;
  std::promise<void> holding;
  service.blocking().post([held = release.get_future().share(), &holding] {
    holding.set_value();
    held.wait();
  });
  holding.get_future().wait();
  boost::asio::co_spawn(service.runtime().executor(), system_status_task(service, backend), boost::asio::detached);
  // The pass reads the shown crawl and queues its status read behind the held job.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  {
    std::lock_guard lock(backend->mutex);
    backend->shown_crawl = "after";  // not open: its own reads fail and write nothing
  }
  release.set_value();
  for (int i = 0; i < 2000 && syncs == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_GE(syncs, 1) << "the first pass ended";
  {
    std::lock_guard lock(backend->crawl_state.mutex);
    EXPECT_EQ(backend->crawl_state.state, CrawlState::idle);
    EXPECT_EQ(backend->crawl_state.progress.crawled, 0u);
  }
  EXPECT_EQ(messages, 0);
  std::weak_ptr<DesktopBackendState> weak = backend;
  backend.reset();
  for (int i = 0; i < 1000 && !weak.expired(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace quarnel::service
