/*
 * Checks the render loop in two ways: plain tables and values for is_renderable, page_limit and
 * core_error_from_render_error, and two runs of a real Chromium against a local fixture server.
 * The browser tests start a renderer through an AsyncRunner, call render_with_retry and close the
 * renderer at the end. Their servers misbehave on purpose, one holding pages until they overlap,
 * the other stalling in the middle of a response, so the outcome depends on the loop and not on
 * the page.
 */
#include "render/render_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "render/page_render.h"
#include "render/test_support.h"
#include "testing/fixture_server.h"
#include "testing/oracle.h"
#include "testing/temp_dir.h"

namespace quarnel::render {
namespace {

using quarnel::testing::FixtureServer;
using quarnel::testing::Request;
using quarnel::testing::Response;
using quarnel::testing::TempDir;
using testing::AsyncRunner;

TEST(RenderLoop, OnlyFetchedHtmlAndXmlPagesAreRendered) {
  struct Case {
    std::uint16_t status;
    std::optional<std::string> content_type;
    bool error;
    bool renderable;
  };
  const Case cases[] = {
      {200, "TEXT/HTML; charset=UTF-8", false, true}, {200, "application/xhtml+xml", false, true},
      {200, std::nullopt, false, true},              {404, "text/html", false, true},
      {200, "application/json", false, false},       {200, "image/png", false, false},
      {0, "text/html", false, false},                {200, "text/html", true, false},
  };
  for (const Case& c : cases) {
    core::FetchResult f;
    f.status = c.status;
    f.content_type = c.content_type;
    if (c.error) f.error = core::FetchError{core::FetchErrorKind::timeout, "t"};
    EXPECT_EQ(is_renderable(f), c.renderable) << c.content_type.value_or("(none)") << " " << c.status;
  }
}

TEST(RenderLoop, PageLimitCountsScriptsAndTheirAllowances) {
  RenderOptions options = default_render_options();
  // 10 s settle × 1, 30 s render, no script time, 30 s fixed.
  EXPECT_EQ(page_limit(options), std::chrono::seconds(70));
  options.scripts = {{"a", "1", 10000, false}, {"b", "2", 10000, true}};
  // Two scripts make it 10 × 3 + 30 + 20 + 30.
  EXPECT_EQ(page_limit(options), std::chrono::seconds(110));
  EXPECT_EQ(short_duration(page_limit(options)), "110s");
  EXPECT_EQ(short_duration(std::chrono::milliseconds(1500)), "1.5s");
  EXPECT_EQ(short_duration(std::chrono::milliseconds(100)), "100ms");
  EXPECT_EQ(short_duration(std::chrono::milliseconds(10000)), "10s");
}

TEST(RenderLoop, RenderErrorsBecomeCoreErrors) {
  // Protocol and BrowserDied take the default branch and keep their display text. The io row would
  // read "io: io: ..." if the prefix were not cut off before CoreError adds its own.
  const std::pair<RenderError, std::string> cases[] = {
      {RenderError::download("d"), "network: d"},
      {RenderError::navigation("http://a/", "net::ERR_FAILED"), "network: http://a/: net::ERR_FAILED"},
      {RenderError::timeout("rendering http://a/ exceeded 70s"), "network: render timeout: rendering http://a/ exceeded 70s"},
      {RenderError::protocol("browser connection closed"), "browser protocol error: browser connection closed"},
      {RenderError::browser_died(), "the browser process died"},
      {RenderError::io(std::make_error_code(std::errc::no_space_on_device)), "io: No space left on device"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(core_error_from_render_error(error).to_string(), text);
}

TEST(RenderLoop, TabsBoundTheRendersInFlight) {
  const auto chromium = testing::chromium_wrapper();
  QUARNEL_NEEDS_ORACLE(chromium, "chromium", quarnel::testing::apt_install("chromium"));
  TempDir dir;
  FixtureServer::Options server_options;
  // More threads than pages, as each handler blocks its thread; with two, the server itself would
  // hold the overlap at two and the check would prove nothing.
  server_options.threads = 6;
  FixtureServer server(server_options);
  std::atomic<int> in_flight{0};
  std::atomic<int> most{0};
  server.on_prefix("/slow", [&](const Request&) {
    const int now = ++in_flight;
    int seen = most.load();
    // Raises the maximum without a lock: a failed exchange reloads seen, so the loop ends once
    // this or another handler has stored a value of at least now.
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
    // Hold each page until two overlap (a loaded machine may start the
    // second late), then long enough for a third to arrive if tabs were unbounded.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (most.load() < 2 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Counted down before the response leaves, so a page let in after this one finished is not
    // taken for an overlap.
    --in_flight;
    return Response::html("<html><body>slow</body></html>");
  });
  AsyncRunner runner(4);
  RenderOptions options = default_render_options();
  options.browser = BrowserChoice::Path(*chromium);
  options.profile_parent = dir / "profiles";
  options.tabs = 2;
  options.settle = SettleWait::load();
  auto started = runner.run([&]() { return start_renderer(options); });
  ASSERT_TRUE(started) << started.error().to_string();
  Renderer renderer = std::move(*started);
  core::CrawlConfig config = core::default_crawl_config();
  // Sized once, as the threads keep references to its elements and growth would move them.
  std::vector<core::FetchResult> pages(3);
  std::vector<std::thread> callers;
  std::atomic<int> ok{0};
  for (int i = 0; i < 3; ++i) {
    pages[i].url = pages[i].final_url = server.url("/slow" + std::to_string(i));
    pages[i].status = 200;
    callers.emplace_back([&, i] {
      auto r = runner.run([&]() { return render_with_retry(renderer, pages[i], config); });
      if (r) ++ok;
    });
  }
  for (auto& t : callers) t.join();
  EXPECT_EQ(ok.load(), 3);
  EXPECT_EQ(most.load(), 2) << "a third page waits for a tab";
  runner.run([&]() { return close_renderer(renderer); });
}

TEST(RenderLoop, APageThatNeverLoadsEndsAtItsLimitInAHealthyBrowser) {
  const auto chromium = testing::chromium_wrapper();
  QUARNEL_NEEDS_ORACLE(chromium, "chromium", quarnel::testing::apt_install("chromium"));
  TempDir dir;
  FixtureServer server;
  Response stalled = Response::html("<html><body>");
  // The 12 bytes of "<html><body>" go out and the other 988 announced never follow, so the load
  // stays unfinished.
  stalled.declared_length = 1000;
  stalled.stall_after = 12;
  server.serve("/stall", stalled);
  AsyncRunner runner(4);
  RenderOptions options = default_render_options();
  options.browser = BrowserChoice::Path(*chromium);
  options.profile_parent = dir / "profiles";
  // The same limit bounds Page.navigate, which a loaded machine can take over a second to answer.
  options.render_timeout = std::chrono::seconds(4);
  // With no scripts, page_limit is 0.2 + 4 + 30 = 34.2 s, well beyond the 4 s wait, so the loop's
  // own deadline is not what ends this render.
  options.settle_timeout = std::chrono::milliseconds(200);
  testing::LogCapture logs;  // declared before the renderer, which may still log as it goes
  auto started = runner.run([&]() { return start_renderer(options); });
  ASSERT_TRUE(started) << started.error().to_string();
  Renderer renderer = std::move(*started);
  core::FetchResult page;
  page.url = page.final_url = server.url("/stall");
  page.status = 200;
  core::CrawlConfig config = core::default_crawl_config();
  auto rendered = runner.run([&]() { return render_with_retry(renderer, page, config); });
  // The load wait ends at its deadline and the render goes on with what is there.
  ASSERT_TRUE(rendered) << rendered.error().to_string();
  // An unrenderable page also returns success without being rendered; this shows that a render
  // took place.
  EXPECT_TRUE(page.rendered_html);
  // The word comes from the loop's own warning; rewording that message would leave this check
  // passing for nothing.
  EXPECT_TRUE(logs.lines_with("retrying").empty()) << "no retry in a healthy browser";
  EXPECT_EQ(renderer.shared->browser_slot->instance, 1u);
  runner.run([&]() { return close_renderer(renderer); });
}

}  // namespace
}  // namespace quarnel::render
