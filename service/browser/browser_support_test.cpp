/*
 * Runs a real service over a scripted browser support and checks what the service adds around it:
 * one download shared by several callers, throttled progress in a crawl's log and in the service
 * events, and an install root that follows the settings. BrowserFixture gives the service a
 * factory that returns one shared FakeBrowser, so a test steers and inspects the very object the
 * service calls. Installs run as coroutines on the service's runtime while the test thread
 * controls them through atomics and mutex-guarded lists. A test that holds a download must release
 * it before it waits for the answer.
 */
#include "service/browser/browser_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "service/crawls/crawl_fixture.h"
#include "service/runtime/block_on.h"
#include "service/service_testing.h"

namespace quarnel::service {
namespace {

namespace fs = std::filesystem;
using quarnel::testing::TempDir;

// A browser support whose installation reports the given download and, when
// told to, holds the download until released. Roots it installed under are
// installed from then on.
class FakeBrowser final : public BrowserSupport {
 public:
  std::vector<DownloadStatus> reports;
  // Written by the test thread and read by the install coroutine on the runtime, hence atomic.
  std::atomic<bool> hold{false};
  // Turns true once an install has sent its reports and begun to wait, and stays true afterwards.
  // Tests poll it to know that a download is really under way.
  std::atomic<bool> holding{false};
  std::atomic<int> installs{0};

  void release() { hold = false; }
  // Takes the mutex itself, so it must be called without it: std::mutex is not recursive.
  void mark_installed(const fs::path& root) {
    std::lock_guard lock(mutex_);
    installed_.push_back(root);
  }
  std::vector<fs::path> roots_asked() {
    std::lock_guard lock(mutex_);
    return asked_;
  }

  // Compares whole paths, so a root counts as installed only in the form in which it was marked.
  std::optional<fs::path> installed_browser(const fs::path& root) override {
    std::lock_guard lock(mutex_);
    if (std::find(installed_.begin(), installed_.end(), root) == installed_.end()) return std::nullopt;
    return root / "chrome";
  }
  Awaitable<ServiceResult<fs::path>> install_managed_browser(fs::path root, std::optional<std::string>,
                                                             DownloadReport report) override {
    // Counted before the first suspension, so a second download shows in the count even if it
    // never finishes.
    ++installs;
    {
      // The block drops the lock before the coroutine can suspend and before mark_installed takes
      // the same mutex.
      std::lock_guard lock(mutex_);
      asked_.push_back(root);
    }
    for (const DownloadStatus& status : reports) report(status);
    // Waits on a timer instead of sleeping, so the runtime thread stays free for other callers.
    // The flag is looked at again every 5 ms, so a release takes effect shortly after it is given.
    if (hold) {
      holding = true;
      boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
      while (hold) {
        timer.expires_after(std::chrono::milliseconds(5));
        co_await timer.async_wait(boost::asio::use_awaitable);
      }
    }
    mark_installed(root);
    co_return root / "chrome";
  }
  std::optional<fs::path> system_browser() override { return std::nullopt; }
  BrowserStatus status(const fs::path& root) override {
    BrowserStatus status;
    status.install_dir = root.string();
    status.installed = installed_browser(root).has_value();
    return status;
  }
  Awaitable<ServiceResult<std::shared_ptr<RunningRenderer>>> start_renderer(const core::CrawlConfig&,
                                                                            fs::path) override {
    co_return core::fail(ServiceError::render("unused"));
  }
  Awaitable<void> close_renderer(std::shared_ptr<RunningRenderer>) override { co_return; }

 private:
  std::mutex mutex_;
  std::vector<fs::path> installed_;
  std::vector<fs::path> asked_;
};

// The member order matters: open() reads dir and browser, so both must be built before service.
// Destruction runs the other way, so the service handle goes before its directory does.
struct BrowserFixture {
  TempDir dir{"quarnel-browser"};
  std::shared_ptr<FakeBrowser> browser = std::make_shared<FakeBrowser>();
  Service service = open();

  Service open() {
    ServiceOptions options = testing::small_options(dir / "data");
    // The factory keeps its own copy of the shared pointer and ignores the context, so the service
    // gets the same object that the test holds.
    options.browser = [b = browser](const BrowserContext&) { return b; };
    return testing::open_or_die(std::move(options));
  }
};

// The total comes before the bytes done in DownloadStatus, the reverse of the parameters here.
// Braces evaluate from left to right, so the phase is compared before it is moved from.
DownloadStatus report(std::string phase, std::uint64_t done = 0, std::optional<std::uint64_t> total = std::nullopt) {
  return DownloadStatus{phase != "Done", total, done, std::move(phase)};
}

TEST(BrowserOperations, AnInstallForACrawlWritesItsProgressInTheCrawlsLog) {
  BrowserFixture f;
  // Two of the 13 reports are dropped: 30 of 1000 is 3 points after 0%, and 400 is 2.5 points
  // after 37.5%. The others move at least 5 points or change the phase, which leaves 11 lines.
  f.browser->reports = {report("Resolving"),
                        report("Downloading", 0, 1000),
                        report("Downloading", 30, 1000),
                        report("Downloading", 50, 1000),
                        report("Downloading", 125, 1000),
                        report("Downloading", 375, 1000),
                        report("Downloading", 400, 1000),
                        report("Downloading", 625, 1000),
                        report("Downloading", 1000, 1000),
                        report("Verifying"),
                        report("Extracting", 0, 7),
                        report("Extracting", 7, 7),
                        report("Done")};
  auto file = testing::make_crawl_file(f.dir / "c.quarnel", core::CrawlConfig{}, {{"https://s.test/"}}, {});
  auto crawl = testing::register_crawl(f.service, f.dir / "c.quarnel", file);
  // Both subscriptions are opened before the call, so the whole install falls within them.
  auto log = crawl->events.subscribe();
  auto events = f.service.subscribe();

  auto browser = block_on(f.service, f.service.ensure_browser(std::nullopt, crawl));
  ASSERT_TRUE(browser) << browser.error().message;
  EXPECT_EQ(*browser, f.service.data_dir() / "chromium" / "chrome");

  std::vector<std::string> lines;
  // Nothing has to be waited for, as the install has ended; the loop stops at the first answer
  // without a value.
  for (auto e = log.try_receive(); e.value; e = log.try_receive()) {
    const auto* line = std::get_if<crawler::event::Log>(&*e.value);
    if (!line) continue;
    EXPECT_EQ(line->level, "info");
    lines.push_back(line->message);
  }
  // Each phase change and each move of 5 points, rounded half to even.
  EXPECT_EQ(lines, (std::vector<std::string>{"Chromium Resolving", "Chromium Downloading: 0%",
                                             "Chromium Downloading: 5%", "Chromium Downloading: 12%",
                                             "Chromium Downloading: 38%", "Chromium Downloading: 62%",
                                             "Chromium Downloading: 100%", "Chromium Verifying",
                                             "Chromium Extracting: 0%", "Chromium Extracting: 100%", "Chromium Done"}));
  // The service events must match the log lines in number, so a report dropped from one is dropped
  // from the other too.
  std::size_t sent = 0;
  for (auto e = events.try_receive(); e.value; e = events.try_receive()) {
    if (std::holds_alternative<event::BrowserDownload>(*e.value)) ++sent;
  }
  EXPECT_EQ(sent, lines.size());

  // Installed now: the next crawl is told nothing.
  ASSERT_TRUE(block_on(f.service, f.service.ensure_browser(std::nullopt, crawl)));
  // The log was drained above, so a value here could only come from the second call.
  EXPECT_FALSE(log.try_receive().value);
  EXPECT_EQ(f.browser->installs.load(), 1);
}

TEST(BrowserOperations, TheInstallRootFollowsTheSettings) {
  BrowserFixture f;
  EXPECT_EQ(f.service.chromium_install_root(), f.service.data_dir() / "chromium");
  EXPECT_EQ(f.service.chromium_status().install_dir, (f.service.data_dir() / "chromium").string());

  const fs::path moved = f.dir / "elsewhere";
  SettingsPatch patch;
  patch.chromium_dir = std::optional<std::string>(moved.string());
  ASSERT_TRUE(f.service.update_settings(patch));
  EXPECT_EQ(f.service.chromium_status().install_dir, moved.string());
  ASSERT_TRUE(block_on(f.service, f.service.install_managed_browser()));
  EXPECT_EQ(f.browser->roots_asked(), std::vector<fs::path>{moved});
  EXPECT_TRUE(f.service.chromium_status().installed);

  // Cleared, the data directory's folder is the root again.
  patch.chromium_dir = std::optional<std::string>();
  // The empty optional has to clear the setting, not leave it unchanged; the next two expectations
  // tell these apart.
  ASSERT_TRUE(f.service.update_settings(patch));
  EXPECT_EQ(f.service.chromium_status().install_dir, (f.service.data_dir() / "chromium").string());
  // The fake remembers installations by root, so the one made under the moved root does not count
  // here.
  EXPECT_FALSE(f.service.chromium_status().installed);
}

// One call of ensure_managed_browser started on the runtime; its answer
// arrives through the future (shared, so a failing test may leave early).
std::future<ServiceResult<fs::path>> start_managed(const Service& service) {
  auto done = std::make_shared<std::promise<ServiceResult<fs::path>>>();
  auto answer = done->get_future();
  // The coroutine holds the promise and a copy of the service, so both last until it ends. An
  // exception is swallowed by the handler; the promise then dies without a value and the future
  // reports a broken promise.
  boost::asio::co_spawn(
      service.runtime().executor(),
      [service, done]() -> Awaitable<void> { done->set_value(co_await service.ensure_managed_browser(std::nullopt, nullptr)); },
      [](std::exception_ptr) {});
  return answer;
}

TEST(BrowserOperations, AnInstalledBuildAnswersWhileAnotherCallerDownloads) {
  BrowserFixture f;
  f.browser->hold = true;
  auto first = start_managed(f.service);
  // Waits at most about two seconds, 1000 rounds of 2 ms, and ends as soon as the first install is
  // held.
  for (int i = 0; i < 1000 && !f.browser->holding; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_TRUE(f.browser->holding);

  // Meanwhile another program finished an installation under the root.
  f.browser->mark_installed(f.service.chromium_install_root());
  auto second = start_managed(f.service);
  // Kept in a variable and asserted only after the release: leaving the test here would let the
  // first install loop on its timer.
  const bool answered = second.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  f.browser->release();
  ASSERT_EQ(first.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(first.get());
  ASSERT_TRUE(answered) << "the installed build waited for the other caller's download";
  EXPECT_EQ(*second.get(), f.service.chromium_install_root() / "chrome");
  EXPECT_EQ(f.browser->installs.load(), 1);
}

TEST(BrowserOperations, TwoCallersWithoutTheBuildRunOneDownload) {
  BrowserFixture f;
  f.browser->hold = true;
  auto first = start_managed(f.service);
  auto second = start_managed(f.service);
  // Ends when either caller is in the download. One release is enough, since hold stays false: a
  // second install, if one started, would run through and raise the count below.
  for (int i = 0; i < 1000 && !f.browser->holding; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  f.browser->release();
  ASSERT_EQ(first.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  ASSERT_EQ(second.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(*first.get(), f.service.chromium_install_root() / "chrome");
  EXPECT_EQ(*second.get(), f.service.chromium_install_root() / "chrome");
  EXPECT_EQ(f.browser->installs.load(), 1);
}

}  // namespace
}  // namespace quarnel::service
