#include "render/renderer.h"

#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>

#include "core/async/blocking_pool.h"
#include "render/browser_download.h"
#include "render/digest.h"
#include "render/managed_browser.h"
#include "render/render_loop.h"
#include "render/service_renderer.h"
#include "render/test_support.h"
#include "testing/fixture_server.h"
#include "testing/oracle.h"
#include "testing/temp_dir.h"

namespace quarnel::render {
namespace {

namespace fs = std::filesystem;
using quarnel::testing::FixtureServer;
using quarnel::testing::Response;
using quarnel::testing::TempDir;
using testing::AsyncRunner;
using testing::LogCapture;

using Started = core::Result<Renderer, RenderError>;

RenderOptions options_for(const fs::path& chromium, const TempDir& dir) {
  RenderOptions options = default_render_options();
  options.browser = BrowserChoice::Path(chromium);
  options.profile_parent = dir / "profiles";
  options.settle = SettleWait::network_idle(100);
  return options;
}

core::FetchResult fetched(const std::string& url) {
  core::FetchResult fetch;
  fetch.url = url;
  fetch.final_url = url;
  fetch.status = 200;
  fetch.content_type = "text/html; charset=utf-8";
  return fetch;
}

std::vector<std::string> command_line_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\0') {
      out.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

TEST(BrowserLaunchFlags, FixedFlagsThenTheProxy) {
  const std::vector<std::string> fixed = {"--no-first-run",          "--no-default-browser-check",
                                          "--password-store=basic",  "--use-mock-keychain",
                                          "--disable-popup-blocking", "--disable-search-engine-choice-screen",
                                          "--lang=en-US"};
  EXPECT_EQ(browser_launch_flags(std::nullopt), fixed);
  auto with_proxy = fixed;
  with_proxy.push_back("--proxy-server=http://proxy.test:3128/");
  EXPECT_EQ(browser_launch_flags("http://proxy.test:3128/"), with_proxy);
}

TEST(ParseProxyForBrowser, CredentialsAreSplitOff) {
  struct Case {
    std::string proxy;
    std::string server;
    std::optional<std::pair<std::string, std::string>> credentials;
  };
  const Case cases[] = {
      {"http://proxy.test:3128/", "http://proxy.test:3128/", std::nullopt},
      {"not a url", "not a url", std::nullopt},
      {"http://us%40er:p%3Ass@proxy.test:3128/", "http://proxy.test:3128", std::pair{"us@er", "p:ss"}},
      {"socks5://user@proxy.test:1080", "socks5://proxy.test:1080", std::pair{"user", ""}},
      {"http://:secret@proxy.test/", "http://proxy.test", std::pair{"", "secret"}},
  };
  for (const Case& c : cases) {
    const BrowserProxy parsed = parse_proxy_for_browser(c.proxy);
    EXPECT_EQ(parsed.server, c.server) << c.proxy;
    EXPECT_EQ(parsed.credentials, c.credentials) << c.proxy;
  }
}

TEST(BrowserCommandLine, WindowFollowsViewportOrMobile) {
  auto window = [](const RenderOptions& options) {
    for (const std::string& arg : browser_command_line("/p", options)) {
      if (arg.starts_with("--window-size=")) return arg;
    }
    return std::string();
  };
  RenderOptions options;
  EXPECT_EQ(window(options), "--window-size=1366,768");
  options.mobile = true;
  EXPECT_EQ(window(options), "--window-size=412,915");
  options.viewport = Viewport{1.0, 800, 600, false, false};
  EXPECT_EQ(window(options), "--window-size=800,600");
  const auto args = browser_command_line("/p", options);
  EXPECT_EQ(args.front(), "--remote-debugging-pipe");
  EXPECT_EQ(std::count_if(args.begin(), args.end(), [](const std::string& a) { return a.find("sandbox") != std::string::npos; }), 0)
      << "the product never turns the sandbox off";
  EXPECT_EQ(std::count_if(args.begin(), args.end(), [](const std::string& a) { return a.find("remote-debugging-port") != std::string::npos; }), 0);
}

TEST(ProfileFolder, PrivateUniqueAndNamed) {
  TempDir dir;
  auto a = make_profile_folder(dir / "parent");
  auto b = make_profile_folder(dir / "parent");
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  for (const fs::path& p : {*a, *b}) {
    const std::string name = p.filename().string();
    EXPECT_TRUE(name.starts_with("quarnel-chromium-")) << name;
    EXPECT_EQ(name.size(), std::string("quarnel-chromium-").size() + 6);
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
}

TEST(StartRenderer, RootIsToldTheSandboxStays) {
  const auto notice = root_sandbox_notice(0);
  ASSERT_TRUE(notice);
  EXPECT_NE(notice->find("as root"), std::string::npos);
  EXPECT_NE(notice->find("normal user"), std::string::npos);
  EXPECT_FALSE(root_sandbox_notice(1000));
}

TEST(StartRenderer, RefusesAnAuthenticatedProxyAndAMissingBrowser) {
  TempDir dir;
  AsyncRunner runner;
  RenderOptions options = default_render_options();
  options.browser = BrowserChoice::Path(dir.write("fake-chrome", ""));
  options.proxy = "http://user:pw@proxy.test:3128";
  Started started = runner.run([&]() { return start_renderer(options); });
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().to_string(), "could not launch Chromium: " + std::string(kAuthenticatedProxyRefused));
  EXPECT_EQ(render_cause(started.error()), RenderCause::other);  // said by the text alone

  options.proxy.reset();
  options.browser = BrowserChoice::Path(dir / "missing");
  started = runner.run([&]() { return start_renderer(options); });
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().kind, RenderErrorKind::NoBrowser);
}

TEST(StartRenderer, ABrowserThatCannotStartFailsTheStartAndLeavesOnlyTheWarcinfo) {
  TempDir dir;
  AsyncRunner runner;
  const fs::path broken = dir.write("broken-chrome", "#!/bin/sh\necho 'cannot start here' >&2\nexit 3\n");
  ::chmod(broken.c_str(), 0755);
  RenderOptions options = default_render_options();
  options.browser = BrowserChoice::Path(broken);
  options.profile_parent = dir / "profiles";
  options.warc_path = dir / "out" / "job.warc";
  Started started = runner.run([&]() { return start_renderer(options); });
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().kind, RenderErrorKind::Launch);
  EXPECT_EQ(render_cause(started.error()), RenderCause::launch_failed);
  EXPECT_NE(started.error().to_string().find("cannot start here"), std::string::npos) << started.error().to_string();
  std::ifstream warc(dir / "out" / "job.warc", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(warc)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(text.starts_with("WARC/1.1\r\nWARC-Type: warcinfo\r\n"));
  EXPECT_EQ(text.find("WARC/1.1", 1), std::string::npos) << "only the warcinfo record";
  EXPECT_TRUE(fs::is_empty(dir / "profiles")) << "the profile folder of a failed launch is removed";
}

class RendererWithChromium : public ::testing::Test {
 protected:
  TempDir dir;
  FixtureServer server;
  AsyncRunner runner;
};

TEST_F(RendererWithChromium, RendersScriptInsertedContentOverThePipe) {
  const auto chromium = testing::chromium_wrapper();
  QUARNEL_NEEDS_ORACLE(chromium, "chromium", quarnel::testing::apt_install("chromium"));
  server.serve("/page", Response::html(
                            "<!DOCTYPE html><html><head><title>Fixture</title></head><body><div id=a>static</div>"
                            "<script>document.getElementById('a').insertAdjacentHTML('afterend',"
                            "'<p id=b>inserted by script</p>');console.info('fyi');console.warn('careful');"
                            "console.error('bad');</script></body></html>"));
  RenderOptions options = options_for(*chromium, dir);
  options.performance = core::PerformanceProfile::desktop;
  Started started = runner.run([&]() { return start_renderer(options); });
  ASSERT_TRUE(started) << started.error().to_string();
  Renderer renderer = std::move(*started);

  // The browser talks over the pipe: no debugging port, sandbox untouched by us.
  const pid_t pid = renderer.shared->browser_slot->browser->pid();
  const auto args = command_line_of(pid);
  ASSERT_FALSE(args.empty());
  EXPECT_NE(std::find(args.begin(), args.end(), "--remote-debugging-pipe"), args.end());
  const fs::path profile = renderer.shared->browser_slot->profile_folder;
  EXPECT_EQ(profile.parent_path(), dir / "profiles");

  core::FetchResult fetch = fetched(server.url("/page"));
  core::CrawlConfig config = core::default_crawl_config();
  auto rendered = runner.run([&]() { return render_with_retry(renderer, fetch, config); });
  ASSERT_TRUE(rendered) << rendered.error().to_string();
  ASSERT_TRUE(fetch.rendered_html);
  EXPECT_NE(fetch.rendered_html->find("<p id=\"b\">inserted by script</p>"), std::string::npos) << *fetch.rendered_html;
  EXPECT_TRUE(fetch.rendered_html->starts_with("<!DOCTYPE html>\n<html>"));
  EXPECT_EQ(fetch.console_log.size(), 2u);
  if (fetch.console_log.size() == 2) {
    EXPECT_TRUE(fetch.console_log[0].starts_with("[warning] careful"));
    EXPECT_TRUE(fetch.console_log[1].starts_with("[error] bad"));
  }
  ASSERT_TRUE(fetch.perf);
  EXPECT_GE(fetch.perf->request_count, 1u);

  runner.run([&]() { return close_renderer(renderer); });
  EXPECT_FALSE(renderer.shared->browser_slot);
  renderer = {};
  EXPECT_FALSE(fs::exists(profile)) << "the profile folder goes with the browser";
}

TEST_F(RendererWithChromium, AKilledBrowserIsRelaunchedAndThePageRetried) {
  const auto chromium = testing::chromium_wrapper();
  QUARNEL_NEEDS_ORACLE(chromium, "chromium", quarnel::testing::apt_install("chromium"));
  std::atomic<int> served{0};
  std::atomic<pid_t> victim{0};
  server.on("/slow", [&](const quarnel::testing::Request&) {
    if (served++ == 0 && victim.load() > 0) ::kill(victim.load(), SIGKILL);
    return Response::html("<html><body><p>made it</p></body></html>");
  });
  LogCapture logs;  // declared before the renderer, which may still log as it goes
  RenderOptions options = options_for(*chromium, dir);
  Started started = runner.run([&]() { return start_renderer(options); });
  ASSERT_TRUE(started) << started.error().to_string();
  Renderer renderer = std::move(*started);
  victim = renderer.shared->browser_slot->browser->pid();

  core::FetchResult fetch = fetched(server.url("/slow"));
  core::CrawlConfig config = core::default_crawl_config();
  auto rendered = runner.run([&]() { return render_with_retry(renderer, fetch, config); });
  ASSERT_TRUE(rendered) << rendered.error().to_string();
  EXPECT_NE(fetch.rendered_html.value_or("").find("made it"), std::string::npos);
  EXPECT_EQ(logs.lines_with("render failed because the browser died, retrying").size(), 1u);
  const auto relaunch = logs.lines_with("Chromium is gone, relaunching");
  ASSERT_EQ(relaunch.size(), 1u);
  EXPECT_NE(relaunch[0].find("instance=1"), std::string::npos);
  EXPECT_EQ(renderer.shared->browser_slot->instance, 2u);
  runner.run([&]() { return close_renderer(renderer); });
}

}  // namespace
}  // namespace quarnel::render

namespace quarnel::render {
namespace {

// The managed build end to end: downloaded from the loopback stand-in for
// the download site, verified, installed, and launched as the job's browser.
TEST_F(RendererWithChromium, AManagedBuildFromTheDownloadSiteRendersPages) {
  const auto chromium = testing::chromium_wrapper();
  QUARNEL_NEEDS_ORACLE(chromium, "chromium", quarnel::testing::apt_install("chromium"));
  testing::ZipBuilder zip;
  zip.folder("chrome-linux64/")
      .add("chrome-linux64/chrome", "#!/bin/sh\nexec '" + chromium->string() + "' \"$@\"\n", S_IFREG | 0755);
  const fs::path archive_path = dir / "chrome-linux64.zip";
  ASSERT_TRUE(zip.write(archive_path));
  std::ifstream in(archive_path, std::ios::binary);
  const std::string archive((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  server.serve("/cft/157.0.8103.38/linux64/chrome-linux64.zip", Response::text(200, archive, "application/zip"));
  server.serve("/page", Response::html("<html><body><script>document.write('<p>managed</p>')</script></body></html>"));

  auto manager = pinned_browser_build(dir / "managed");
  ASSERT_TRUE(manager);
  manager->base_url = server.url("/cft");
  manager->expected_size = archive.size();
  manager->expected_sha256 = sha256_hex(archive);
  manager->expected_md5.reset();
  core::async::BlockingPool pool(2);
  auto installed = runner.run([&]() { return ensure_installed(*manager, {}, pool); });
  ASSERT_TRUE(installed) << installed.error().to_string();

  RenderOptions options = options_for(*chromium, dir);
  options.browser = BrowserChoice::Managed(dir / "managed");
  Started started = runner.run([&]() { return start_renderer(options); });
  ASSERT_TRUE(started) << started.error().to_string();
  Renderer renderer = std::move(*started);
  EXPECT_EQ(renderer.shared->executable, *installed);
  core::FetchResult fetch = fetched(server.url("/page"));
  core::CrawlConfig config = core::default_crawl_config();
  auto rendered = runner.run([&]() { return render_with_retry(renderer, fetch, config); });
  ASSERT_TRUE(rendered) << rendered.error().to_string();
  EXPECT_NE(fetch.rendered_html.value_or("").find("<p>managed</p>"), std::string::npos);
  runner.run([&]() { return close_renderer(renderer); });
}

}  // namespace
}  // namespace quarnel::render

namespace quarnel::render {
namespace {

// A website download's render of a URL: the HTML whatever status the page
// then has in the browser.
TEST_F(RendererWithChromium, RenderingAUrlGivesItsHtml) {
  const auto chromium = testing::chromium_wrapper();
  QUARNEL_NEEDS_ORACLE(chromium, "chromium", quarnel::testing::apt_install("chromium"));
  server.serve("/missing", Response::html("<html><body><script>document.write('<b>rendered 404</b>')</script></body></html>", 404));
  RenderOptions options = options_for(*chromium, dir);
  options.warc_path = dir / "download.warc";
  Started started = runner.run([&]() { return start_renderer(options); });
  ASSERT_TRUE(started) << started.error().to_string();
  auto renderer = std::make_shared<Renderer>(std::move(*started));
  ServiceRenderer pages(core::default_crawl_config(), renderer);
  auto html = runner.run([&]() { return pages.render_url(server.url("/missing")); });
  ASSERT_TRUE(html) << html.error().to_string();
  EXPECT_NE(html->find("<b>rendered 404</b>"), std::string::npos);
  auto failed = runner.run([&]() { return pages.render_url("http://"); });
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().to_string().starts_with("network: http://: ")) << failed.error().to_string();
  runner.run([&]() { return close_renderer(*renderer); });
  // The WARC file holds the built page's records: a 200 with no headers.
  std::ifstream warc(dir / "download.warc", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(warc)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"), std::string::npos);
  EXPECT_NE(text.find("rendered 404"), std::string::npos);
}

}  // namespace
}  // namespace quarnel::render
