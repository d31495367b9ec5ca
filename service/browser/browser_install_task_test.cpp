/*
 * Tests the background installation from the service call to the records the window reads. A fake
 * browser that succeeds or fails on request is plugged into a real service, so the service's own
 * locking, progress events and error passing run too. Most tests run the task to its end with
 * block_on; the first goes through start_browser_install and has to poll. The last one leaves the
 * fake out and checks the service's answer without rendering.
 */
#include "service/browser/browser_install_task.h"

#include <gtest/gtest.h>

#include <thread>

#include "service/runtime/block_on.h"
#include "service/service_testing.h"

namespace quarnel::service {
namespace {

using quarnel::testing::TempDir;

// Installs at once, or fails with the given message, an error status of
// the download server as its cause.
class FakeBrowser final : public BrowserSupport {
 public:
  // No value makes the installation succeed; a value becomes the message of its error.
  explicit FakeBrowser(std::optional<std::string> failure) : failure_(std::move(failure)) {}
  // Reports nothing installed, so the service's two checks both miss and each run reaches
  // install_managed_browser below.
  std::optional<std::filesystem::path> installed_browser(const std::filesystem::path&) override { return std::nullopt; }
  Awaitable<ServiceResult<std::filesystem::path>> install_managed_browser(
      std::filesystem::path root, std::optional<std::string>, DownloadReport report) override {
    // One report of a complete download, 100 of 100 bytes, sent before success or failure is
    // decided. It gives the service something to turn into an event.
    report(DownloadStatus{true, 100, 100, "download"});
    if (failure_) {
      ServiceError failed = ServiceError::render(*failure_).with_reason(ServiceErrorReason::browser_download_status);
      failed.http_status = 404;
      co_return core::fail(std::move(failed));
    }
    // Only the path is made up; no file is created, and the task ignores the path anyway.
    co_return root / "chrome";
  }
  std::optional<std::filesystem::path> system_browser() override { return std::nullopt; }
  BrowserStatus status(const std::filesystem::path&) override { return {}; }
  Awaitable<ServiceResult<std::shared_ptr<RunningRenderer>>> start_renderer(const core::CrawlConfig&,
                                                                            std::filesystem::path) override {
    co_return core::fail(ServiceError::render("unused"));
  }
  Awaitable<void> close_renderer(std::shared_ptr<RunningRenderer>) override { co_return; }

 private:
  std::optional<std::string> failure_;
};

// Opens a service on `dir` whose browser is the fake. The factory keeps its own copy of `failure`,
// since this function's parameter is gone once it returns.
Service with_browser(const TempDir& dir, std::optional<std::string> failure) {
  ServiceOptions options = testing::small_options(dir / "data");
  options.browser = [failure](const BrowserContext&) { return std::make_shared<FakeBrowser>(failure); };
  return testing::open_or_die(std::move(options));
}

TEST(BrowserInstallTask, SuccessIsOneNoticeAndOneFinishedJob) {
  TempDir dir;
  Service service = with_browser(dir, std::nullopt);
  auto backend = std::make_shared<DesktopBackendState>();
  // start_browser_install marks only a status that is already cached, so without this line there
  // would be no `installing` flag to check.
  backend->browser.status = BrowserStatus{};
  // Subscribed before the start, so that the download event cannot be sent before anyone listens.
  auto events = service.subscribe();
  start_browser_install(service, backend);
  {
    // The task may already be running on another thread. The check does not depend on how far it
    // got, because the task never touches `status`.
    std::lock_guard lock(backend->browser.mutex);
    EXPECT_TRUE(backend->browser.status->installing);
  }
  // Polls for the notice for at most 500 rounds of 2 ms, about one second, so a lost notice fails
  // the size check below instead of hanging the test.
  for (int i = 0; i < 500 && backend->notices.waiting() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // A record the window words in its language.
  const std::vector<Notice> told = backend->notices.take_all();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].kind, NoticeKind::browser_installed);
  EXPECT_FALSE(told[0].error);
  EXPECT_EQ(told[0].text, "");
  EXPECT_EQ(backend->finished_jobs.take_all(), (std::vector<FinishedJob>{finished::Browser{"", true}}));
  auto e = events.try_receive();
  ASSERT_TRUE(e.value);
  // Comes from the fake's single report, passed on by the service's download callback.
  EXPECT_TRUE(std::holds_alternative<event::BrowserDownload>(*e.value));
}

TEST(BrowserInstallTask, FailureKeepsTheErrorAndAFullQueueDropsOnlyTheNotice) {
  TempDir dir;
  Service service = with_browser(dir, "download failed: 404");
  auto backend = std::make_shared<DesktopBackendState>();
  // Runs the task itself rather than the start function, so the cached error can only come from
  // the task. No status is cached here, and the task needs none.
  block_on(service, browser_install_task(service, backend));
  ASSERT_TRUE(backend->browser.last_install_error);
  EXPECT_EQ(backend->browser.last_install_error->message, "download failed: 404");
  // With its cause, for the window to word.
  EXPECT_EQ(backend->browser.last_install_error->reason, ServiceErrorReason::browser_download_status);
  EXPECT_EQ(backend->browser.last_install_error->http_status, 404);
  const std::vector<Notice> told = backend->notices.take_all();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].kind, NoticeKind::browser_install_failed);
  EXPECT_TRUE(told[0].error);
  ASSERT_TRUE(told[0].cause);
  EXPECT_EQ(told[0].cause->message, "download failed: 404");
  EXPECT_EQ(told[0].cause->reason, ServiceErrorReason::browser_download_status);
  const std::vector<FinishedJob> finished = backend->finished_jobs.take_all();
  ASSERT_EQ(finished.size(), 1u);
  const auto& browser = std::get<finished::Browser>(finished[0]);
  EXPECT_EQ(browser.error, "download failed: 404");
  ASSERT_TRUE(browser.cause);
  EXPECT_EQ(browser.cause->reason, ServiceErrorReason::browser_download_status);

  // The queue was emptied above, so these 50 fill it. The second run's notice finds no room and
  // the count stays at 50, while its finished job is still queued.
  for (int i = 0; i < 50; ++i) backend->notices.push(false, "waiting");
  block_on(service, browser_install_task(service, backend));
  EXPECT_EQ(backend->notices.waiting(), 50u);
  // The first run's job was taken above, so this one belongs to the second run.
  EXPECT_EQ(backend->finished_jobs.take_all().size(), 1u);
}

// Fifty finished jobs already waiting: the installation's, success or
// failure, still joins them, so the window always learns how it ended.
TEST(BrowserInstallTask, AFullFinishedQueueStillTakesTheInstallationsJob) {
  // One pass for success and one for failure, each with a fresh directory, service and backend.
  for (const std::optional<std::string>& failure : {std::optional<std::string>(), std::optional<std::string>("404")}) {
    TempDir dir;
    Service service = with_browser(dir, failure);
    auto backend = std::make_shared<DesktopBackendState>();
    std::vector<FinishedJob> waiting;
    for (std::uint64_t i = 0; i < kMaxWaitingNotices; ++i) waiting.push_back(finished::Crawl{i, true});
    // Filled through push_bounded, whereas the task uses push, which is the call that must still
    // add a job when this many wait.
    for (const FinishedJob& job : waiting) backend->finished_jobs.push_bounded(job);
    block_on(service, browser_install_task(service, backend));
    // The order counts as well: the waiting jobs stay first and the installation's comes last.
    std::vector<FinishedJob> expected = waiting;
    // Without a failure this is an empty text, true and no cause; with "404" it is that text,
    // false and an error carrying it.
    expected.push_back(finished::Browser{failure.value_or(""), !failure,
                                         failure ? std::optional(ServiceError::render(*failure)) : std::nullopt});
    EXPECT_EQ(backend->finished_jobs.take_all(), expected) << failure.value_or("installed");
    EXPECT_EQ(backend->notices.waiting(), 1u);
  }
}

// No browser factory is set in the options, so the service falls back to the implementation that
// refuses, and its error must arrive unchanged through install_managed_browser.
TEST(BrowserInstallTask, WithoutRenderingTheInstallationFails) {
  TempDir dir;
  Service service = testing::open_or_die(testing::small_options(dir / "data"));
  auto result = block_on(service, service.install_managed_browser());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, ServiceErrorKind::Render);
  EXPECT_EQ(result.error().message, kNoRenderingMessage);
}

}  // namespace
}  // namespace quarnel::service
