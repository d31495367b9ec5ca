/*
 * Checks the render-backed browser support on hand-written install trees, through a service that
 * has to fall back to the system browser, over a table of render errors, and with a real Chromium.
 * SystemBrowser fixes the environment that the system browser search reads, so it has to be alive
 * while status or ensure_browser runs. The rendering tests drive coroutines through AsyncRunner in
 * a fixed order: start a renderer, take an adapter from it, render, then close the renderer.
 */
#include "service/browser/render_browser_support.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "render/managed_browser.h"
#include "render/renderer.h"
#include "service/crawls/crawl_fixture.h"
#include "service/runtime/block_on.h"
#include "service/service_testing.h"
#include "render/test_support.h"
#include "testing/fixture_server.h"
#include "testing/refusing_port.h"
#include "testing/oracle.h"
#include "testing/temp_dir.h"

namespace quarnel::service {
namespace {

namespace fs = std::filesystem;
using quarnel::testing::FixtureServer;
using quarnel::testing::Response;
using quarnel::testing::TempDir;
using render::testing::AsyncRunner;

// QUARNEL_CHROME for one test, with PATH emptied so that only it is found.
class SystemBrowser {
 public:
  // Changes the environment of the whole process, so two of these must not overlap unless they are
  // nested and undone in reverse order.
  explicit SystemBrowser(const std::optional<fs::path>& browser) {
    // The old values are copied into strings before any setenv, since a pointer from getenv may
    // not survive a later change.
    if (const char* old = std::getenv("QUARNEL_CHROME")) old_chrome_ = old;
    if (const char* old = std::getenv("PATH")) old_path_ = old;
    if (browser) {
      setenv("QUARNEL_CHROME", browser->c_str(), 1);
    } else {
      unsetenv("QUARNEL_CHROME");
    }
    // With PATH pointing nowhere, a browser installed on the test machine cannot be found through
    // it and change the result.
    setenv("PATH", "/nonexistent", 1);
  }
  ~SystemBrowser() {
    if (old_chrome_) {
      setenv("QUARNEL_CHROME", old_chrome_->c_str(), 1);
    } else {
      unsetenv("QUARNEL_CHROME");
    }
    if (old_path_) setenv("PATH", old_path_->c_str(), 1);
  }

 private:
  std::optional<std::string> old_chrome_;
  std::optional<std::string> old_path_;
};

TEST(RenderBrowserSupport, StatusOfTheInstallRoot) {
  TempDir dir;
  // An empty file is enough, as the status only names the path and does not start the browser.
  const fs::path fake = dir.write("bin/chrome", "");
  SystemBrowser system(fake);
  // The context names one data directory, yet the roots asked about below are given in full: the
  // status follows its argument, not the context.
  auto support = make_render_browser_support({dir / "data"});
  BrowserStatus status = support->status(dir / "data" / "chromium");
  EXPECT_EQ(status.install_dir, (dir / "data" / "chromium").string());
  EXPECT_FALSE(status.installed || status.installing || status.platform_unsupported);
  EXPECT_EQ(status.target_version, render::kPinnedBrowserVersion);
  EXPECT_EQ(status.system_chrome, fake.string());
  // These are filled only for an installation or a running install, and this root has neither.
  EXPECT_FALSE(status.executable || status.version || status.progress);
  EXPECT_EQ(support->status(dir / "elsewhere").install_dir, (dir / "elsewhere").string());

  // A finished installation under the root shows with its marker's version.
  auto manager = render::pinned_browser_build(dir / "elsewhere");
  ASSERT_TRUE(manager);
  // dir.write takes a path relative to the temporary directory, so the absolute path from the
  // manager is made relative first.
  dir.write(render::managed_browser_executable(*manager).lexically_relative(dir.path()).string(), "");
  // The executable and the marker beside it together make up a finished installation; this marker
  // also carries the version expected below.
  dir.write((render::version_dir(*manager) / "installed.json").lexically_relative(dir.path()).string(),
            render::write_install_marker({"157.0.8103.38", manager->platform, "ab", 1}));
  status = support->status(dir / "elsewhere");
  EXPECT_TRUE(status.installed);
  // Read back from the marker, whereas target_version comes from the pinned build.
  EXPECT_EQ(status.version, "157.0.8103.38");
  EXPECT_EQ(status.executable, render::managed_browser_executable(*manager).string());
}

TEST(RenderBrowserSupport, AnInstalledManagedBuildIsFoundUnderItsRoot) {
  TempDir dir;
  auto manager = render::pinned_browser_build(dir / "data" / "chromium");
  ASSERT_TRUE(manager);
  dir.write(render::managed_browser_executable(*manager).lexically_relative(dir.path()).string(), "");
  // A marker without any fields will do here: the lookup answers with a path and does not use the
  // marker's version.
  dir.write((render::version_dir(*manager) / "installed.json").lexically_relative(dir.path()).string(), "{}");
  auto support = make_render_browser_support({dir / "data"});
  EXPECT_EQ(support->installed_browser(dir / "data" / "chromium"), render::managed_browser_executable(*manager));
  // The build lies under the other root, and a lookup must not find it from here.
  EXPECT_EQ(support->installed_browser(dir / "elsewhere"), std::nullopt);
}

TEST(RenderBrowserSupport, FallsBackToTheSystemBrowserWhenTheManagedBuildFails) {
  TempDir dir;
  auto manager = render::pinned_browser_build(dir / "data" / "chromium");
  ASSERT_TRUE(manager);
  // With a pinned digest the install would go on to a real download, while this test relies on it
  // failing at the missing digest.
  if (manager->expected_sha256) GTEST_SKIP() << "this build pins a downloadable archive";
  const fs::path fake = dir.write("bin/chrome", "");
  render::testing::LogCapture logs;  // declared before the service, which may still log as it goes
  ServiceOptions options = testing::small_options(dir / "data");
  options.browser = make_render_browser_support;
  Service service = testing::open_or_die(std::move(options));
  {
    // The block ends this environment before the next one begins, so each SystemBrowser saves and
    // restores the real values.
    SystemBrowser system(fake);
    auto file = testing::make_crawl_file(dir / "c.quarnel", core::CrawlConfig{}, {{"https://s.test/"}}, {});
    auto crawl = testing::register_crawl(service, dir / "c.quarnel", file);
    auto log = crawl->events.subscribe();
    auto browser = block_on(service, service.ensure_browser(std::nullopt, crawl));
    ASSERT_TRUE(browser) << browser.error().message;
    EXPECT_EQ(*browser, fake);
    // The text stops inside the parentheses, right after the start of the install error; the end
    // of the line is checked separately, which leaves the rest of the error's wording open.
    const auto warned = logs.lines_with("managed Chromium unavailable (install failed: no SHA-256 digest is pinned");
    ASSERT_EQ(warned.size(), 1u);
    EXPECT_TRUE(warned[0].ends_with("); falling back to the system browser")) << warned[0];
    std::vector<std::string> warnings;
    for (auto e = log.try_receive(); e.value; e = log.try_receive()) {
      // The crawl's log may hold progress lines too, so only warnings are gathered.
      if (const auto* line = std::get_if<crawler::event::Log>(&*e.value); line && line->level == "warn") {
        warnings.push_back(line->message);
      }
    }
    ASSERT_EQ(warnings.size(), 1u);
    // The crawl gets the same sentence as the process log, whose line may have a prefix before it;
    // hence the comparison from the end.
    EXPECT_TRUE(warned[0].ends_with(warnings[0])) << warnings[0];
  }
  {
    // With no system browser either, the caller gets the install's own error. The same service is
    // asked again, so this also shows that the earlier fallback was not kept as an answer.
    SystemBrowser none(std::nullopt);
    // No crawl waits for this browser, so a null crawl is passed.
    auto browser = block_on(service, service.ensure_browser(std::nullopt, nullptr));
    ASSERT_FALSE(browser);
    EXPECT_EQ(browser.error().kind, ServiceErrorKind::Render);
    EXPECT_TRUE(browser.error().message.starts_with("install failed: ")) << browser.error().message;
  }
}

// A render failure keeps the layer's text as its message and gains the
// cause a front end words: the download's status, no answer, a corrupt
// archive, a browser that did not start; a refused file its system error
// and path.
TEST(RenderBrowserSupport, AFailureCarriesItsCauseToTheFrontEnds) {
  using R = ServiceErrorReason;
  render::RenderError status = render::RenderError::download("https://dl.test/c.zip: HTTP 404 Not Found");
  // The cause is set by hand here and for the next two errors. The integrity and platform errors
  // in the table go in just as their factories make them, so their cause must already follow from
  // that.
  status.cause = render::RenderCause::download_status;
  status.http_status = 404;
  render::RenderError unreachable = render::RenderError::download("Couldn't connect to server");
  unreachable.cause = render::RenderCause::unreachable;
  render::RenderError launch = render::RenderError::launch("the browser exited before answering");
  launch.cause = render::RenderCause::launch_failed;
  // The last row is a launch error without a cause set: it must stay unspecified, which shows that
  // being a launch error is not enough for browser_launch_failed.
  const struct {
    const char* name;
    render::RenderError error;
    R reason;
    std::uint16_t http_status;
  } cases[] = {
      {"an error status", status, R::browser_download_status, 404},
      {"no answer", unreachable, R::browser_unreachable, 0},
      {"a corrupt archive", render::RenderError::integrity("sha256", "aa", "bb"), R::browser_download_corrupt, 0},
      {"no build for the system", render::RenderError::unsupported_platform("plan9", "mips"),
       R::browser_unsupported_platform, 0},
      {"a browser that did not start", launch, R::browser_launch_failed, 0},
      {"a text alone", render::RenderError::launch(std::string(render::kAuthenticatedProxyRefused)), R::unspecified, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ServiceError failed = browser_error(c.error);
    EXPECT_EQ(failed.kind, ServiceErrorKind::Render);
    EXPECT_EQ(failed.message, c.error.to_string());
    EXPECT_EQ(failed.reason, c.reason);
    // Zero in all rows but the first, because the status is carried over only for a download that
    // was answered with an error status.
    EXPECT_EQ(failed.http_status, c.http_status);
    EXPECT_FALSE(failed.system_error);
  }
  // A file error has no browser reason of its own; the system error and the path tell the front
  // end what was refused.
  const ServiceError refused =
      browser_error(render::RenderError::io(std::make_error_code(std::errc::permission_denied), "/data/chromium"));
  EXPECT_EQ(refused.reason, R::unspecified);
  EXPECT_EQ(refused.system_error, std::make_error_code(std::errc::permission_denied));
  EXPECT_EQ(refused.path, "/data/chromium");
}

TEST(RenderBrowserSupport, TheCrawlRendererRendersAndNotesFailures) {
  const auto chromium = render::testing::chromium_wrapper();
  // Stands before the first use of *chromium, which needs a browser to have been found.
  QUARNEL_NEEDS_ORACLE(chromium, "chromium", quarnel::testing::apt_install("chromium"));
  TempDir dir;
  FixtureServer server;
  server.serve("/p", Response::html("<html><body><script>document.write('<i>js</i>')</script></body></html>"));
  render::testing::LogCapture logs;  // declared before the renderer, which may still log as it goes
  auto support = make_render_browser_support({dir / "data"});
  AsyncRunner runner(4);
  core::CrawlConfig config = core::default_crawl_config();
  config.render = core::RenderMode::java_script;
  config.timeout_secs = 5;
  auto running = runner.run([&]() { return support->start_renderer(config, *chromium); });
  ASSERT_TRUE(running) << running.error().message;
  // The adapter takes the configuration again, apart from the one the renderer was started with,
  // and shares the running browser.
  auto seam = (*running)->page_renderer(config);

  // Filled in by hand as a finished fetch of an HTML page; render then changes this object in
  // place instead of returning a result.
  core::FetchResult page;
  page.url = page.final_url = server.url("/p");
  page.status = 200;
  page.content_type = "text/html";
  runner.run([&]() { return seam->render(page); });
  // value_or turns a page without rendered HTML into a failed expectation instead of an access to
  // an empty optional.
  EXPECT_NE(page.rendered_html.value_or("").find("<i>js</i>"), std::string::npos);

  // The browser cannot reach the page: the page keeps its fetched fields
  // and says why it was not rendered.
  core::FetchResult unreachable;
  // Must stay in scope during the render below, as the address is built from its port.
  const quarnel::testing::RefusingPort refusing;
  unreachable.url = unreachable.final_url = "http://127.0.0.1:" + std::to_string(refusing.port()) + "/";
  unreachable.status = 200;
  unreachable.content_type = "text/html";
  runner.run([&]() { return seam->render(unreachable); });
  // The failure does not come back as an error: it shows as absent HTML, one console line on the
  // page and one line in the process log.
  EXPECT_FALSE(unreachable.rendered_html);
  ASSERT_EQ(unreachable.console_log.size(), 1u);
  EXPECT_TRUE(unreachable.console_log[0].starts_with("[quarnel] rendering failed: network: ")) << unreachable.console_log[0];
  EXPECT_EQ(logs.lines_with("[quarnel_service::renderer] render failed: ").size(), 1u);

  // An image passes through untouched.
  core::FetchResult image;
  // The server has no page at this path, and the content type is what sets it apart from the pages
  // above. An empty console log shows that no render was tried and failed.
  image.url = image.final_url = server.url("/x.png");
  image.status = 200;
  image.content_type = "image/png";
  runner.run([&]() { return seam->render(image); });
  EXPECT_FALSE(image.rendered_html);
  EXPECT_TRUE(image.console_log.empty());

  // Closed explicitly while the runner still exists, since the close is itself a coroutine. The
  // seam still shares the renderer but must not be used after this.
  runner.run([&]() { return support->close_renderer(*running); });
}

// A website download renders each URL through the render loop: its HTML,
// or the loop's own error text.
TEST(RenderBrowserSupport, TheDownloadRendererRendersUrlsThroughTheRenderLoop) {
  const auto chromium = render::testing::chromium_wrapper();
  QUARNEL_NEEDS_ORACLE(chromium, "chromium", quarnel::testing::apt_install("chromium"));
  TempDir dir;
  FixtureServer server;
  // Served with status 404 on purpose: a page that answers with an error status is still rendered
  // and returned as HTML.
  server.serve("/p", Response::html("<html><body><script>document.write('<i>js</i>')</script></body></html>", 404));
  Response stalled = Response::html("<html></html>");
  // The headers are held back for 60 seconds against a limit of 1 second below, so the render must
  // run into its timeout long before any answer.
  stalled.header_delay = std::chrono::seconds(60);
  server.serve("/stalled", stalled);
  auto support = make_render_browser_support({dir / "data"});
  AsyncRunner runner(4);
  core::CrawlConfig config = core::default_crawl_config();
  config.timeout_secs = 1;
  auto running = runner.run([&]() { return support->start_renderer(config, *chromium); });
  ASSERT_TRUE(running) << running.error().message;
  auto pages = (*running)->url_renderer(config);

  // Dereferenced without a check, as the fixture server's addresses are expected to parse.
  const core::Url page = *core::Url::parse(server.url("/p"));
  const core::Url stalled_page = *core::Url::parse(server.url("/stalled"));
  auto html = runner.run([&]() { return pages->render(page); });
  ASSERT_TRUE(html) << html.error();
  EXPECT_NE(html->find("<i>js</i>"), std::string::npos);

  // Unlike the page renderer above, which notes a failure on the page, this one returns it as
  // text. The same browser has just rendered another URL.
  auto timed_out = runner.run([&]() { return pages->render(stalled_page); });
  ASSERT_FALSE(timed_out);
  EXPECT_TRUE(timed_out.error().starts_with("network: render timeout: ")) << timed_out.error();

  runner.run([&]() { return support->close_renderer(*running); });
}

}  // namespace
}  // namespace quarnel::service
