// Page renders in the real Chromium, one shared browser for the suite, each
// test in its own tab on loopback fixture pages.
#include "render/page_render.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "core/json/json.h"
#include "render/page_scripts.h"
#include "render/renderer.h"
#include "render/test_support.h"
#include "testing/fixture_server.h"
#include "testing/refusing_port.h"
#include "testing/oracle.h"
#include "testing/program_run.h"
#include "testing/temp_dir.h"

namespace quarnel::render {
namespace {

namespace fs = std::filesystem;
namespace json = core::json;
using quarnel::testing::FixtureServer;
using quarnel::testing::Request;
using quarnel::testing::Response;
using quarnel::testing::TempDir;
using testing::AsyncRunner;

using Rendered = core::Result<RenderedPage, RenderError>;

// The browser, its runner and its profile directory are static and live for the whole suite,
// because starting Chromium is slow. Server, options and config are ordinary members, which
// GoogleTest builds anew for each test, so a test may change them freely.
class PageRender : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const auto chromium = testing::chromium_wrapper();
    // Without Chromium all three pointers stay null. Nothing can be reported per test from here,
    // so SetUp deals with the missing browser.
    if (!chromium) return;
    runner_ = new AsyncRunner(4);
    dir_ = new TempDir("quarnel-page-render");
    RenderOptions options = default_render_options();
    options.browser = BrowserChoice::Path(*chromium);
    options.profile_parent = dir_->path();
    auto started = runner_->run([&]() { return start_renderer(options); });
    // A failed start leaves renderer_ null, which the assertion in SetUp turns into a failure of
    // each test.
    if (started) renderer_ = new Renderer(std::move(*started));
  }
  static void TearDownTestSuite() {
    if (renderer_) {
      // The order counts: closing the browser needs the runner, and the directory holds the
      // browser's profile, so it goes last. Deleting the null pointers of a suite that never
      // started is harmless.
      runner_->run([]() { return close_renderer(*renderer_); });
      delete renderer_;
      renderer_ = nullptr;
    }
    delete runner_;
    delete dir_;
    runner_ = nullptr;
    dir_ = nullptr;
  }
  void SetUp() override {
    QUARNEL_NEEDS_ORACLE(testing::chromium_wrapper(), "chromium", quarnel::testing::apt_install("chromium"));
    ASSERT_TRUE(renderer_) << "the shared browser did not start";
    // The quiet period is short to keep the suite fast. Tests that depend on slow answers rely on
    // open requests holding the wait, not on this number.
    options = default_render_options();
    options.settle = SettleWait::network_idle(100);
    config = core::default_crawl_config();
  }

  // Renders `url` in a fresh tab of the shared browser.
  Rendered render(const std::string& url) {
    return runner_->run([this, url]() -> boost::asio::awaitable<Rendered> {
      auto handle = co_await current_browser(*renderer_->shared);
      if (!handle) co_return core::fail(handle.error());
      auto tab = co_await open_tab((*handle)->browser, "about:blank");
      if (!tab) co_return core::fail(RenderError::protocol(tab.error().message));
      // The outcome is kept and returned only after the tab is closed, so a failed render does not
      // leave its tab behind in the shared browser. Failures before this point come back as the
      // same error type.
      Rendered page = co_await render_page(*tab, url, config, options);
      co_await close_tab(*tab, std::chrono::seconds(5));
      co_return page;
    });
  }

  static inline AsyncRunner* runner_ = nullptr;
  static inline TempDir* dir_ = nullptr;
  static inline Renderer* renderer_ = nullptr;
  FixtureServer server;
  RenderOptions options;
  core::CrawlConfig config;
};

// Gives the DOM as Chromium itself prints it, as an independent reference for the snapshot script.
// A separate profile keeps this process apart from the shared browser. Returns an empty string if
// the program cannot be run or no markup is found.
std::string dump_dom(const std::string& url) {
  auto chromium = testing::chromium_wrapper();
  TempDir profile("quarnel-dump-dom");
  auto run = quarnel::testing::run_program(
      {chromium->string(), "--headless", "--user-data-dir=" + profile.path().string(), "--dump-dom", url});
  if (!run) return {};
  // Standard error is mixed in; the DOM is the part from its doctype or root.
  std::string out = run->output;
  // The doctype is looked for first: starting at "<html" would cut it off for pages that have one.
  const auto start = out.find("<!DOCTYPE") != std::string::npos ? out.find("<!DOCTYPE") : out.find("<html");
  out = start == std::string::npos ? std::string() : out.substr(start);
  const auto end = out.rfind("</html>");
  // The 7 is the length of "</html>", so the closing tag is kept and whatever was printed behind
  // it is dropped.
  return end == std::string::npos ? out : out.substr(0, end + 7);
}

// The three pages cover a document with a doctype, one without, which also needs attribute quoting
// and entities, and one with a template element and non-ASCII text. In each a script changes the
// DOM, so returning the served source would not pass.
TEST_F(PageRender, DomMatchesChromiumsOwnDumpForScriptInsertedContent) {
  const std::string pages[] = {
      "<!DOCTYPE html><html><head><title>a</title></head><body><div id=a>static</div><script>"
      "document.getElementById('a').insertAdjacentHTML('afterend','<ul><li>one</li><li>two</li></ul>');"
      "document.title='changed';</script></body></html>",
      "<html><body><p>no doctype</p><script>var t=document.createElement('table');t.innerHTML="
      "'<tr><td>cell &amp; more</td></tr>';document.body.appendChild(t);"
      "document.body.setAttribute('data-x','\"quoted\"');</script></body></html>",
      "<!DOCTYPE html><html lang=en><head><meta charset=utf-8></head><body><template id=t><b>tpl</b></template>"
      "<script>document.body.appendChild(document.getElementById('t').content.cloneNode(true));"
      "document.body.append('caf\u00e9 \u2603');</script></body></html>",
  };
  for (std::size_t i = 0; i < std::size(pages); ++i) {
    const std::string path = "/dom" + std::to_string(i);
    server.serve(path, Response::html(pages[i]));
    const std::string expected = dump_dom(server.url(path));
    ASSERT_FALSE(expected.empty()) << path;
    // None of the pages has a shadow root or a frame, so switching the inlining on must not change
    // a single byte.
    for (bool inline_parts : {false, true}) {
      options.snapshot_shadow = options.snapshot_iframes = inline_parts;
      Rendered page = render(server.url(path));
      ASSERT_TRUE(page) << page.error().to_string();
      EXPECT_EQ(page->html, expected) << path << (inline_parts ? " (inlining on)" : "");
    }
  }
}

// Checks the form in which hidden trees are written out: the shadow root's content goes inside its
// host, behind the ordinary children, while a frame's body goes into an element right after the
// iframe.
TEST_F(PageRender, OpenShadowRootsAndSameOriginFramesAreInlined) {
  server.serve("/a.html", Response::html("<html><body><p>frame body</p></body></html>"));
  server.serve("/shadow", Response::html(
                              "<!DOCTYPE html><html><body><x-card><span>light</span></x-card><x-shut></x-shut>"
                              "<iframe src=\"a.html\"></iframe><iframe id=blank></iframe><script>"
                              "document.querySelector('x-card').attachShadow({mode:'open'}).innerHTML="
                              "'<b>in shadow</b>';"
                              "document.querySelector('x-shut').attachShadow({mode:'closed'}).innerHTML='<i>hidden</i>';"
                              "document.getElementById('blank').contentDocument.body.innerHTML='<em>blank doc</em>';"
                              "</script></body></html>"));
  Rendered page = render(server.url("/shadow"));
  ASSERT_TRUE(page) << page.error().to_string();
  const std::string& html = page->html;
  EXPECT_NE(html.find("<x-card><span>light</span><quarnel-shadow-root><b>in shadow</b></quarnel-shadow-root></x-card>"),
            std::string::npos) << html;
  EXPECT_NE(html.find("<x-shut></x-shut>"), std::string::npos) << "a closed shadow root is not visible";
  EXPECT_NE(html.find("<iframe src=\"a.html\"></iframe><quarnel-iframe data-src=\"a.html\"><p>frame body</p></quarnel-iframe>"),
            std::string::npos) << html;
  // A frame without a src has no address of its own, and about:blank is expected in its place.
  EXPECT_NE(html.find("<quarnel-iframe data-src=\"about:blank\"><em>blank doc</em></quarnel-iframe>"), std::string::npos)
      << html;

  // Frames seven deep below the page: the seventh is not inlined.
  for (int level = 1; level <= 8; ++level) {
    // Each page frames the next one and the eighth frames nothing, so the chain ends by itself.
    const std::string next = level < 8 ? "<iframe src=\"/nest" + std::to_string(level + 1) + "\"></iframe>" : "";
    server.serve("/nest" + std::to_string(level),
                 Response::html("<html><body><p>level " + std::to_string(level) + "</p>" + next + "</body></html>"));
  }
  page = render(server.url("/nest1"));
  ASSERT_TRUE(page) << page.error().to_string();
  // /nest1 is the page itself, so level n sits n - 1 frames deep: level 7 is the sixth frame and
  // still inlined, level 8 is the seventh and left out.
  for (int level = 1; level <= 7; ++level) {
    EXPECT_NE(page->html.find("level " + std::to_string(level)), std::string::npos) << level;
  }
  // The iframe element pointing to /nest8 may remain in the markup. Its address does not contain
  // "level 8", so only the inlined text could make this fail.
  EXPECT_EQ(page->html.find("level 8"), std::string::npos);
}

TEST_F(PageRender, PageScriptsAsExpressionsStatementsAndActions) {
  server.serve("/scripts", Response::html("<html><head><title></title></head><body><p id=p>start</p>"
                                          "<button onclick=\"document.getElementById('p').textContent='clicked'\">b</button>"
                                          "</body></html>"));
  // The entries give name, code, time limit in milliseconds and the action flag. The action stands
  // last on purpose, to show that the flag and not the position decides when it runs.
  options.scripts = {
      {"expr", "  document.getElementById('p').textContent ;;; ", 10000, false},
      {"statements", "const p = document.getElementById('p');\nreturn {text: p.textContent, n: 2};", 10000, false},
      {"nothing", "void 0", 10000, false},
      {"throws", "throw new Error('nope')", 10000, false},
      {"slow", "new Promise(() => {})", 50, false},
      {"click", "document.querySelector('button').click()", 10000, true},
  };
  Rendered page = render(server.url("/scripts"));
  ASSERT_TRUE(page) << page.error().to_string();
  const auto& r = page->script_results;
  ASSERT_EQ(r.size(), 6u);
  // With the action moved to the front, the other five shift by one: r[1] is "expr" and r[5] is
  // "slow".
  EXPECT_EQ(r[0].name, "click") << "action scripts run first";
  EXPECT_EQ(r[1].value, json::Value("clicked")) << "the action changed the page before the others ran";
  ASSERT_TRUE(r[2].value && r[2].value->is_object());
  // A const declaration cannot stand in an expression, so this script ran as a function body and
  // its value came through return. The comparison as text also fixes the order of the keys.
  EXPECT_EQ(json::serialize(*r[2].value), R"({"text":"clicked","n":2})");
  EXPECT_EQ(r[3].value, json::Value(nullptr));
  ASSERT_TRUE(r[4].error);
  // Only the beginning is compared, because the description of an Error goes on with its stack.
  EXPECT_TRUE(r[4].error->starts_with("Error: nope")) << *r[4].error;
  // The promise never settles, so the limit has to end it. The script asked for 50 ms and the
  // message shows the 100 ms minimum.
  EXPECT_EQ(r[5].error, "timed out after 100ms");
  EXPECT_FALSE(page->title) << "an empty title is no title";
}

// The network-idle wait holds while a request is open, however long the
// network has been quiet: a slow answer that a script writes into the page
// is in the snapshot.
TEST_F(PageRender, NetworkIdleWaitsForOpenRequests) {
  server.serve("/late", Response::html(
                            "<html><body><p id=p>waiting</p><script>fetch('/slow').then(r => r.text())"
                            ".then(t => { document.getElementById('p').textContent = t; })</script></body></html>"));
  Response slow = Response::text(200, "arrived late");
  slow.header_delay = std::chrono::milliseconds(1500);  // far beyond the 100 ms of quiet
  server.serve("/slow", slow);
  Rendered page = render(server.url("/late"));
  ASSERT_TRUE(page) << page.error().to_string();
  // The attribute is served as id=p and comes back quoted, since the snapshot is serialized from
  // the DOM and not copied from the source.
  EXPECT_NE(page->html.find("<p id=\"p\">arrived late</p>"), std::string::npos) << page->html;
  // The wait ended because the network fell quiet after the answer, not because settle_timeout ran
  // out.
  EXPECT_FALSE(page->settle_timed_out);
}

// The redirect runs while the head is still being parsed, so the first document is replaced before
// its load event. The render has to end on the second document without using up the load limit.
TEST_F(PageRender, ScriptRedirectBeforeLoadIsFollowed) {
  server.serve("/from", Response::html("<html><head><script>location.replace('/to#x')</script></head><body></body></html>"));
  server.serve("/to", Response::html("<html><head><title>Arrived</title></head><body><p>landed</p></body></html>"));
  Rendered page = render(server.url("/from"));
  ASSERT_TRUE(page) << page.error().to_string();
  // The fragment is not sent to the server, so the "/to" route answers. It is still part of
  // location.href, from which the final URL is read.
  EXPECT_EQ(page->final_url, server.url("/to#x"));
  EXPECT_EQ(page->title, "Arrived");
  EXPECT_NE(page->html.find("landed"), std::string::npos);
  EXPECT_FALSE(page->load_timed_out);
}

TEST_F(PageRender, NavigationFailuresAndTheDocumentStatus) {
  // This has no host and fails in URL parsing, before any command reaches the tab, yet it reports
  // the same error kind as a failed navigation.
  Rendered page = render("http://");
  ASSERT_FALSE(page);
  EXPECT_EQ(page.error().kind, RenderErrorKind::Navigation);

  // Holds a port on which connections are refused, so the error is the same on every run. It has
  // to stay in scope until the render is over.
  const quarnel::testing::RefusingPort refusing;
  const std::string closed = "http://127.0.0.1:" + std::to_string(refusing.port()) + "/";
  page = render(closed);
  ASSERT_FALSE(page);
  EXPECT_EQ(page.error().to_string(), "navigation to " + closed + " failed: net::ERR_CONNECTION_REFUSED");

  server.serve("/gone", Response::html("<html><body>gone</body></html>", 404));
  page = render(server.url("/gone"));
  ASSERT_TRUE(page) << page.error().to_string();
  // An error status is still a rendered page: the render succeeds and the status is reported
  // beside the content.
  EXPECT_EQ(page->document_status, 404);
}

TEST_F(PageRender, ScreenshotsOfViewportAndWholePage) {
  // Reads the size from the PNG header. The signature takes 8 bytes and the IHDR chunk's length
  // and type 4 each, so the width starts at byte 16 and the height at 20, which needs 24 bytes in
  // all.
  auto png_size = [](const core::Bytes& png) {
    EXPECT_GE(png.size(), 24u);
    auto be32 = [&](std::size_t at) {
      // PNG numbers are big-endian: the bytes 0, 0, 5, 86 give 5 * 256 + 86 = 1366. The bytes are
      // widened before the shift so that a high first byte does not run into the sign bit of an
      // int.
      return (std::uint32_t{png[at]} << 24) | (std::uint32_t{png[at + 1]} << 16) | (std::uint32_t{png[at + 2]} << 8) |
             png[at + 3];
    };
    return std::pair{be32(16), be32(20)};
  };
  server.serve("/tall", Response::html("<html><body style=\"margin:0\"><div style=\"width:300px;height:40000px;"
                                       "background:linear-gradient(red,blue)\"></div></body></html>"));
  options.screenshot = ScreenshotMode::Viewport;
  Rendered page = render(server.url("/tall"));
  ASSERT_TRUE(page && page->screenshot_png) << (page ? "no screenshot" : page.error().to_string());
  // No clip is sent in this mode, so the size is that of the default desktop viewport at scale 1,
  // however tall the page is.
  EXPECT_EQ(png_size(*page->screenshot_png), (std::pair<std::uint32_t, std::uint32_t>{1366, 768}));

  options.screenshot = ScreenshotMode::FullPage;
  page = render(server.url("/tall"));
  ASSERT_TRUE(page && page->screenshot_png) << (page ? "no screenshot" : page.error().to_string());
  EXPECT_EQ(png_size(*page->screenshot_png), (std::pair<std::uint32_t, std::uint32_t>{1366, 16384}))
      << "cut to 16384 pixels, and as wide as the viewport though the page is narrower";
}

TEST_F(PageRender, CredentialsOnlyForThePagesOwnOriginAndBlockedImages) {
  // A second server on its own port. The port is part of the origin, so it counts as foreign
  // although it runs on the same machine.
  FixtureServer other;
  other.serve("/i.png", Response::text(200, "png", "image/png"));
  server.serve("/own.png", Response::text(200, "png", "image/png"));
  server.serve("/auth", Response::html("<html><body><img src=\"/own.png\"><img src=\"" + other.url("/i.png") +
                                       "\"><script>fetch('/api')</script></body></html>"));
  server.serve("/api", Response::text(200, "{}", "application/json"));
  core::AuthConfig auth;
  auth.method = core::AuthConfig::Http{"user", "pass"};
  config.auth = auth;
  Rendered page = render(server.url("/auth"));
  ASSERT_TRUE(page) << page.error().to_string();
  // Covers the document, an image and a fetch from a script: the header has to reach every kind of
  // request to the page's origin, not just the navigation.
  for (const std::string path : {"/auth", "/own.png", "/api"}) {
    const auto requests = server.requests_for(path);
    ASSERT_FALSE(requests.empty()) << path;
    // The expected value is the Base64 form of user name, colon and password as set above.
    EXPECT_EQ(requests.back().header("Authorization"), "Basic dXNlcjpwYXNz") << path;
  }
  ASSERT_FALSE(other.requests_for("/i.png").empty());
  EXPECT_FALSE(other.requests_for("/i.png").back().header("Authorization")) << "another origin gets no credentials";

  config.auth.reset();
  options.blocked_kinds = {BlockedResourceKind::Images};
  // Forgets the requests of the first render, which did load /own.png and would make the check
  // below fail.
  server.clear_requests();
  page = render(server.url("/auth"));
  ASSERT_TRUE(page) << page.error().to_string();
  EXPECT_TRUE(server.requests_for("/own.png").empty());
  int blocked_images = 0;
  for (const RequestRecord& r : page->requests) {
    if (r.resource_type == "Image") {
      // A blocked request never reaches the server but is still recorded, marked both as blocked
      // and as failed.
      EXPECT_TRUE(r.blocked) << r.url;
      EXPECT_TRUE(r.failed) << r.url;
      ++blocked_images;
    }
  }
  // Counts the page's own image and the foreign one. Without the count, the loop would also pass
  // if no image had been recorded.
  EXPECT_EQ(blocked_images, 2);
}

TEST_F(PageRender, MeasuresPerformanceAndThrottlesForMobile) {
  server.serve("/perf", Response::html("<html><head><title>p</title></head><body><h1>Headline text</h1>"
                                       "<p>Some paragraph text to paint.</p></body></html>"));
  options.performance = core::PerformanceProfile::desktop;
  Rendered page = render(server.url("/perf"));
  ASSERT_TRUE(page) << page.error().to_string();
  // An error object is an object too; it is the comparison of the keys below that rules it out.
  ASSERT_TRUE(page->perf_json && page->perf_json->is_object()) << (page->perf_json ? json::serialize(*page->perf_json) : "");
  const auto& o = page->perf_json->as_object();
  std::vector<std::string> keys;
  for (const auto& m : o) keys.push_back(m.key);
  // The list is compared in order, so a new, renamed or moved metric in the performance script has
  // to be matched here.
  EXPECT_EQ(keys, (std::vector<std::string>{"lcp_ms", "lcp_element", "cls", "tbt_ms", "fcp_ms", "ttfb_ms", "dcl_ms",
                                            "load_ms"}));
  EXPECT_TRUE(o.find("ttfb_ms")->is_number());
  EXPECT_TRUE(o.find("fcp_ms")->is_number());
  EXPECT_FALSE(page->throttled);

  // Two separate switches: the profile turns the throttling on, the mobile option selects the user
  // agent.
  options.performance = core::PerformanceProfile::mobile;
  options.mobile = true;
  page = render(server.url("/perf"));
  ASSERT_TRUE(page) << page.error().to_string();
  EXPECT_TRUE(page->throttled);
  // The server keeps the requests of the earlier renders, so the last one is the one that belongs
  // to this render.
  const auto ua = server.requests_for("/perf").back().header("User-Agent");
  EXPECT_EQ(ua, std::string(kMobileUserAgent));

  options.performance.reset();
  options.mobile = false;
  // A blank agent counts as unset, so the browser's own is used with "HeadlessChrome" turned into
  // "Chrome". Finding "Chrome/" shows that the name was replaced and not removed.
  config.user_agent = "   ";
  page = render(server.url("/perf"));
  ASSERT_TRUE(page);
  EXPECT_FALSE(page->perf_json);
  const auto plain = server.requests_for("/perf").back().header("User-Agent").value_or("");
  EXPECT_EQ(plain.find("HeadlessChrome"), std::string::npos) << plain;
  EXPECT_NE(plain.find("Chrome/"), std::string::npos) << plain;
}

// The rule ids axe-core itself reports for the page, run by a separate
// browser driver (puppeteer-core) with the same installed engine.
std::optional<std::set<std::string>> axe_core_rule_ids(const std::string& url, std::string* why) {
  const fs::path engine = quarnel::testing::npm_global_modules() / "axe-core/axe.min.js";
  TempDir dir("quarnel-axe-oracle");
  // The driver reads its arguments by position: after node and the script come the browser, the
  // page URL, the engine file and the profile directory, as process.argv[2] to [5]. The call below
  // must keep this order.
  const fs::path script = dir.write("axe.js", R"JS(
const puppeteer = require('puppeteer-core');
(async () => {
  const browser = await puppeteer.launch({executablePath: process.argv[2], pipe: true, headless: true,
                                          userDataDir: process.argv[5]});
  const page = await browser.newPage();
  await page.goto(process.argv[3], {waitUntil: 'load'});
  await page.addScriptTag({path: process.argv[4]});
  const ids = await page.evaluate(async () => (await axe.run(document, {resultTypes: ['violations']})).violations.map(v => v.id));
  console.log(JSON.stringify(ids));
  await browser.close();
})().catch((e) => { console.error(e); process.exit(1); });
)JS");
  // Node does not search the global module directory by itself, so without this the require of
  // puppeteer-core would fail. The setting lasts for the rest of the test process.
  setenv("NODE_PATH", quarnel::testing::npm_global_modules().c_str(), 1);
  auto run = quarnel::testing::run_program({"node", script.string(), testing::chromium_wrapper()->string(), url,
                                            engine.string(), (dir / "profile").string()});
  if (!run || run->exit_code != 0) {
    *why = "the axe-core driver failed: " + (run ? run->output : run.error());
    return std::nullopt;
  }
  // Other output may come before the ids. They are printed as one flat array of strings, so the
  // last opening bracket starts it, and the next line cuts off what follows its line end.
  const auto line = run->output.substr(run->output.rfind('['));
  auto parsed = json::parse(line.substr(0, line.find('\n')));
  if (!parsed || !parsed->is_array()) {
    *why = "unreadable driver output: " + run->output;
    return std::nullopt;
  }
  // A set, because the comparison is about which rules were broken and not about the order in
  // which they were reported.
  std::set<std::string> ids;
  for (const auto& v : parsed->as_array()) ids.insert(v.as_string());
  return ids;
}

TEST_F(PageRender, AccessibilityNamesTheRulesAxeCoreReports) {
  server.serve("/bad.png", Response::text(200, "png", "image/png"));
  server.serve("/a11y", Response::html(
                            "<!DOCTYPE html><html><head><title>A</title></head><body>"
                            "<img src=\"/bad.png\"><a href=\"/x\"></a><input type=text>"
                            "<p style=\"color:#aaa;background:#fff\">low contrast text</p>"
                            "<button></button><div id=d></div><div id=d></div></body></html>"));
  // An engaged but empty list asks for the measurement without naming a tag; an unset option would
  // skip it altogether.
  options.accessibility_tags.emplace();
  Rendered page = render(server.url("/a11y"));
  ASSERT_TRUE(page) << page.error().to_string();
  ASSERT_TRUE(page->axe_json && page->axe_json->is_object()) << (page->axe_json ? json::serialize(*page->axe_json) : "");
  const auto& o = page->axe_json->as_object();
  // Failed injection, expiry and unreadable output all arrive as an object with this key, so being
  // an object alone proves nothing.
  ASSERT_FALSE(o.contains("error")) << json::serialize(*page->axe_json);
  EXPECT_EQ(o.find("axe_version")->as_string(), kAxeCoreVersion);
  std::set<std::string> ours;
  for (const auto& v : o.find("violations")->as_array()) ours.insert(v.as_object().find("id")->as_string());
  // Each rule has its cause in the markup: an image without alt, no lang, an empty link, an
  // unlabelled input, an empty button, and #aaa on white, a contrast of about 2.3 to 1 where WCAG
  // AA asks for 4.5. These checks come before the npm packages are needed.
  for (const char* expected : {"image-alt", "html-has-lang", "link-name", "label", "button-name", "color-contrast"}) {
    EXPECT_TRUE(ours.count(expected)) << expected;
  }
  QUARNEL_NEEDS_ORACLE(quarnel::testing::npm_module_available("puppeteer-core"), "puppeteer-core",
                       quarnel::testing::npm_install("puppeteer-core@26.3.0"));
  QUARNEL_NEEDS_ORACLE(quarnel::testing::npm_module_available("axe-core"), "axe-core",
                       quarnel::testing::npm_install("axe-core@4.14.0"));
  std::string why;
  auto reference = axe_core_rule_ids(server.url("/a11y"), &why);
  ASSERT_TRUE(reference) << why;
  // Compared as whole sets, so a rule reported by only one side fails the test, including one that
  // the list above does not name.
  EXPECT_EQ(ours, *reference);

  // A tag restricts the run to the rules so tagged.
  options.accessibility_tags = std::vector<std::string>{"cat.text-alternatives"};
  page = render(server.url("/a11y"));
  ASSERT_TRUE(page && page->axe_json);
  for (const auto& v : page->axe_json->as_object().find("violations")->as_array()) {
    bool tagged = false;
    // One matching tag is enough, as a rule usually carries several.
    for (const auto& t : v.as_object().find("tags")->as_array()) tagged |= t.as_string() == "cat.text-alternatives";
    EXPECT_TRUE(tagged) << json::serialize(v);
  }
}

}  // namespace
}  // namespace quarnel::render
