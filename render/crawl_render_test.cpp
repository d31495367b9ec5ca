// Whole crawls that render JavaScript: the engine with the real fetcher,
// parser and crawl file, and the renderer behind its RendererSeam.
#include <signal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <thread>

#include "analysis/page_hooks.h"
#include "crawler/crawl_file_store.h"
#include "crawler/engine.h"
#include "crawler/parser_seam.h"
#include "crawler/runtime.h"
#include "crawler/url_seam.h"
#include "fetch/fetcher.h"
#include "render/service_renderer.h"
#include "render/test_support.h"
#include "store/crawl_file.h"
#include "testing/fixture_server.h"
#include "testing/oracle.h"
#include "testing/site_generator.h"
#include "testing/eventually.h"
#include "testing/temp_dir.h"

namespace quarnel::render {
namespace {

namespace fs = std::filesystem;
using quarnel::testing::FixtureServer;
using quarnel::testing::Response;
using quarnel::testing::TempDir;
using testing::AsyncRunner;
using testing::LogCapture;

constexpr std::string_view kInsertedByScript = "<p id=\"late\">inserted by script</p>";

// Every page script-augmented, so a rendered page is told from a fetched one.
std::string with_script(std::string html) {
  const std::string script =
      "<script>document.body.insertAdjacentHTML('beforeend', '<p id=\"late\">inserted by script</p>');</script>";
  const auto at = html.rfind("</body>");
  if (at != std::string::npos) html.insert(at, script);
  return html;
}

// The real rules, and a browser killed once a given number of pages is in.
class KillingHooks : public crawler::PageHookSeam {
 public:
  std::vector<store::Finding> on_page(const core::PageRecord& record, const core::CrawlConfig& config) override {
    if (++pages_ == kill_after && victim > 0) ::kill(victim, SIGKILL);
    return rules_.on_page(record, config);
  }
  core::Result<void, core::CoreError> on_crawl_complete(store::CrawlReader& reader, crawler::CrawlStore& store,
                                                        const core::CrawlConfig& config,
                                                        const crawler::AnalysisProgressFn& progress) override {
    return rules_.on_crawl_complete(reader, store, config, progress);
  }
  analysis::RulesPageHooks rules_;
  std::atomic<int> pages_{0};
  int kill_after = -1;
  std::atomic<pid_t> victim{0};
};

struct RenderedCrawl {
  FixtureServer server;
  TempDir dir{"quarnel-render-crawl"};
  quarnel::testing::SiteManifest site;
  std::shared_ptr<crawler::Runtime> runtime = crawler::Runtime::start(2, 4);
  std::shared_ptr<KillingHooks> hooks = std::make_shared<KillingHooks>();
  core::CrawlConfig config = core::default_crawl_config();
  AsyncRunner runner{2};

  explicit RenderedCrawl(std::size_t pages) {
    quarnel::testing::SiteSpec spec;
    spec.pages = pages;
    spec.base_url = server.base_url();
    spec.slow = 0;
    spec.private_pages = 0;
    auto generated = quarnel::testing::generate_site(dir / "site", spec);
    if (!generated) throw std::runtime_error(generated.error());
    site = std::move(*generated);
    server.serve_directory("/", site.document_root);
    for (const std::string& path : site.pages) {
      std::string file = path == "/" ? "/index.html" : path;
      if (file.back() == '/') file += "index.html";
      std::ifstream in(site.document_root / file.substr(1), std::ios::binary);
      std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      server.serve(path, Response::html(with_script(html)));
    }
    // A page with violations axe-core reports: no lang, an image without alt.
    server.serve("/a11y", Response::html("<!DOCTYPE html><html><head><title>A</title></head><body>"
                                         "<img src=\"/img/bg.png\"><a href=\"/\"></a></body></html>"));
    config.start_urls = {server.url("/"), server.url("/a11y")};
    config.threads = 4;
    config.render = core::RenderMode::java_script;
    config.store_html = true;
    config.measure_performance = true;
    config.accessibility_checks = true;
    config.crawl_images = false;
    config.crawl_css = false;
    config.crawl_js = false;
  }

  // A site of the given routes, the first one the start URL.
  explicit RenderedCrawl(const std::vector<std::pair<std::string, Response>>& routes) {
    for (const auto& [path, response] : routes) server.serve(path, response);
    config.start_urls = {server.url(routes.front().first)};
    config.threads = 4;
    config.render = core::RenderMode::java_script;
    config.store_html = true;
    config.crawl_images = false;
    config.crawl_css = false;
    config.crawl_js = false;
  }

  // The same crawl read as fetched, into a file of its own.
  crawler::CrawlState run_unrendered(const fs::path& file_name) {
    core::CrawlConfig text_config = core::clone(config);
    text_config.render = core::RenderMode::text_only;
    auto file = store::CrawlFile::create(dir.path() / file_name, text_config);
    EXPECT_TRUE(file);
    auto fetcher = fetch::Fetcher::create(text_config, runtime->executor());
    EXPECT_TRUE(fetcher);
    crawler::EngineSeams seams{*fetcher, std::make_shared<crawler::HtmlParserSeam>(),
                               std::make_shared<analysis::RulesPageHooks>(), std::make_shared<crawler::CoreUrlSeam>(),
                               std::make_shared<crawler::NoRenderer>()};
    crawler::Crawler crawl =
        crawler::Crawler::create(std::make_shared<crawler::CrawlFileStore>(*file), text_config, seams);
    crawl.with_runtime(runtime);
    EXPECT_TRUE(crawl.start());
    const bool settled = quarnel::testing::eventually(
        [&] {
          const crawler::CrawlState s = crawl.state();
          return s == crawler::CrawlState::finished || s == crawler::CrawlState::failed;
        },
        std::chrono::seconds(120));
    EXPECT_TRUE(settled);
    const crawler::CrawlState state = crawl.state();
    EXPECT_TRUE((*file)->close());
    return state;
  }

  crawler::CrawlState run(const fs::path& chromium) {
    RenderOptions options = render_options_from_config(config);
    options.browser = BrowserChoice::Path(chromium);
    options.profile_parent = dir / "profiles";
    options.settle = SettleWait::network_idle(100);
    auto started = runner.run([&]() { return start_renderer(options); });
    EXPECT_TRUE(started) << (started ? "" : started.error().to_string());
    if (!started) return crawler::CrawlState::failed;
    auto renderer = std::make_shared<Renderer>(std::move(*started));
    hooks->victim = renderer->shared->browser_slot->browser->pid();

    auto file = store::CrawlFile::create(dir / "crawl.quarnel", config);
    EXPECT_TRUE(file);
    auto fetcher = fetch::Fetcher::create(config, runtime->executor());
    EXPECT_TRUE(fetcher);
    crawler::EngineSeams seams{*fetcher, std::make_shared<crawler::HtmlParserSeam>(), hooks,
                               std::make_shared<crawler::CoreUrlSeam>(),
                               std::make_shared<ServiceRenderer>(core::clone(config), renderer)};
    crawler::Crawler crawl =
        crawler::Crawler::create(std::make_shared<crawler::CrawlFileStore>(*file), config, seams);
    crawl.with_runtime(runtime);
    EXPECT_TRUE(crawl.start());
    for (int i = 0; i < 24000; ++i) {
      const crawler::CrawlState s = crawl.state();
      if (s == crawler::CrawlState::finished || s == crawler::CrawlState::failed) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const crawler::CrawlState state = crawl.state();
    EXPECT_TRUE((*file)->close());
    runner.run([&]() { return close_renderer(*renderer); });
    return state;
  }

  // The findings stored for one path, by id with their details.
  std::map<std::string, std::string> findings_with_details(const std::string& path,
                                                           const fs::path& file_name = "crawl.quarnel") {
    auto file = store::CrawlFile::open(dir.path() / file_name);
    EXPECT_TRUE(file);
    store::CrawlFileIo io(*file);
    std::map<std::string, std::string> out;
    auto all = io.all_findings();
    EXPECT_TRUE(all);
    if (all) {
      for (const store::Finding& f : *all) {
        if (f.url == server.url(path)) out[f.issue_id] = f.detail.value_or("");
      }
    }
    EXPECT_TRUE((*file)->close());
    return out;
  }

  // The links stored from one path: target path to rendered-only.
  std::map<std::string, bool> hyperlinks_from(const std::string& path) {
    auto file = store::CrawlFile::open(dir / "crawl.quarnel");
    EXPECT_TRUE(file);
    store::CrawlFileIo io(*file);
    std::map<std::string, bool> out;
    auto links = io.links_from(server.url(path));
    EXPECT_TRUE(links);
    if (links) {
      for (const core::Link& link : *links) {
        if (link.kind == core::LinkKind::hyperlink) out[link.to.substr(server.base_url().size())] = link.in_rendered_only;
      }
    }
    EXPECT_TRUE((*file)->close());
    return out;
  }

  // The first title of each page of a crawl file, by path.
  std::map<std::string, std::string> titles(const fs::path& file_name) {
    auto file = store::CrawlFile::open(dir.path() / file_name);
    EXPECT_TRUE(file);
    store::CrawlFileIo io(*file);
    std::map<std::string, std::string> out;
    auto visited = io.all_page_records([&](const core::PageRecord& r) {
      if (r.data && !r.data->titles.empty()) out[r.url.substr(server.base_url().size())] = r.data->titles.front();
      return true;
    });
    EXPECT_TRUE(visited);
    EXPECT_TRUE((*file)->close());
    return out;
  }

  // The finding ids stored for one path.
  std::set<std::string> findings_of(const std::string& path) {
    auto file = store::CrawlFile::open(dir / "crawl.quarnel");
    EXPECT_TRUE(file);
    store::CrawlFileIo io(*file);
    std::set<std::string> ids;
    auto all = io.all_findings();
    EXPECT_TRUE(all);
    if (all) {
      for (const store::Finding& f : *all) {
        if (f.url == server.url(path)) ids.insert(f.issue_id);
      }
    }
    EXPECT_TRUE((*file)->close());
    return ids;
  }

  std::map<std::string, core::PageRecord> stored() {
    auto file = store::CrawlFile::open(dir / "crawl.quarnel");
    EXPECT_TRUE(file);
    store::CrawlFileIo io(*file);
    std::map<std::string, core::PageRecord> out;
    auto visited = io.all_page_records([&](const core::PageRecord& r) {
      out[r.url.substr(server.base_url().size())] = r;
      return true;
    });
    EXPECT_TRUE(visited);
    // The HTML is kept beside the record.
    for (auto& [path, record] : out) {
      auto html = (*file)->page_html(record.url);
      if (html && *html) record.fetch.rendered_html = (*html)->rendered;
    }
    EXPECT_TRUE((*file)->close());
    return out;
  }
};

TEST(RenderedCrawl, StoresRenderedHtmlPerformanceAndAccessibility) {
  const auto chromium = testing::chromium_wrapper();
  QUARNEL_NEEDS_ORACLE(chromium, "chromium", quarnel::testing::apt_install("chromium"));
  RenderedCrawl crawl(12);
  ASSERT_EQ(crawl.run(*chromium), crawler::CrawlState::finished);
  auto pages = crawl.stored();
  for (const std::string& path : crawl.site.pages) {
    ASSERT_TRUE(pages.count(path)) << path;
    const core::PageRecord& page = pages[path];
    ASSERT_TRUE(page.fetch.rendered_html) << path;
    EXPECT_NE(page.fetch.rendered_html->find(kInsertedByScript), std::string::npos) << path;
    ASSERT_TRUE(page.perf) << path;
    EXPECT_GE(page.perf->request_count, 1u) << path;
    EXPECT_TRUE(page.perf->ttfb_ms) << path;
  }
  const core::PageRecord& a11y = pages["/a11y"];
  std::vector<std::string> ids;
  for (const auto& v : a11y.axe_violations) ids.push_back(v.id);
  EXPECT_NE(std::find(ids.begin(), ids.end(), "image-alt"), ids.end()) << ::testing::PrintToString(ids);
  EXPECT_NE(std::find(ids.begin(), ids.end(), "html-has-lang"), ids.end()) << ::testing::PrintToString(ids);
  // The rules turn the violations into accessibility findings of the page.
  const auto findings = crawl.findings_of("/a11y");
  EXPECT_TRUE(findings.count("accessibility.axe_violations")) << ::testing::PrintToString(findings);
  EXPECT_TRUE(findings.count("accessibility.axe_critical")) << ::testing::PrintToString(findings);
}

TEST(RenderedCrawl, ABrowserKilledMidCrawlIsRelaunchedAndTheCrawlGoesOn) {
  const auto chromium = testing::chromium_wrapper();
  QUARNEL_NEEDS_ORACLE(chromium, "chromium", quarnel::testing::apt_install("chromium"));
  LogCapture logs;  // declared first: the crawl's work may still log while the crawl goes
  RenderedCrawl crawl(16);
  crawl.hooks->kill_after = 5;
  ASSERT_EQ(crawl.run(*chromium), crawler::CrawlState::finished);
  auto pages = crawl.stored();
  int rendered = 0;
  for (const std::string& path : crawl.site.pages) {
    ASSERT_TRUE(pages.count(path)) << path;
    if (pages[path].fetch.rendered_html &&
        pages[path].fetch.rendered_html->find(kInsertedByScript) != std::string::npos) {
      ++rendered;
    }
  }
  EXPECT_EQ(rendered, static_cast<int>(crawl.site.pages.size()));
  EXPECT_GE(logs.lines_with("Chromium is gone, relaunching").size(), 1u);
}

Response with_charset(std::string body, const std::string& content_type) {
  return Response::text(200, std::move(body), content_type);
}

// Pages in windows-1252 (by their header, by a meta element alone) and in
// Shift_JIS read the same as fetched and as rendered: no script changed
// their titles. A link a script appends is the one marked as rendered-only.
TEST(RenderedCrawl, NonUtf8PagesAndLinksOnlyAScriptAdds) {
  const auto chromium = testing::chromium_wrapper();
  QUARNEL_NEEDS_ORACLE(chromium, "chromium", quarnel::testing::apt_install("chromium"));
  const std::string german_title = "\x84Stra\xDF" "enbahn\x93: Fahrpreise";
  const std::string german_head = "<title>" + german_title +
                                  "</title><meta name=\"description\" content=\"Fahrpreise f\xFC" "r Z\xFC" "rich\">"
                                  "<link rel=\"canonical\" href=\"/de/stra\xDF" "enbahn.html\">";
  const std::string german_body = "<h1>Stra\xDF" "enbahn</h1><p>Fahrpreise und Zonen.</p>";
  const std::string sjis_title = "\x93\x8C\x8B\x9E\x82\xCC\x98\x48\x96\xCA\x93\x64\x8E\xD4";
  const std::string cp1252 = "text/html; charset=windows-1252";
  const std::vector<std::pair<std::string, Response>> routes = {
      {"/", Response::html("<!DOCTYPE html><html><head><title>Start</title></head><body>"
                           "<a href=\"/de/cp1252-header.html\">1</a><a href=\"/de/cp1252-meta.html\">2</a>"
                           "<a href=\"/ja/sjis.html\">3</a><a href=\"/de/retitled.html\">4</a>"
                           "<a href=\"/en/js/links.html\">5</a></body></html>")},
      {"/de/cp1252-header.html",
       with_charset("<!DOCTYPE html><html><head>" + german_head + "</head><body>" + german_body + "</body></html>",
                    cp1252)},
      {"/de/cp1252-meta.html",
       with_charset("<!DOCTYPE html><html><head><meta charset=\"windows-1252\">" + german_head + "</head><body>" +
                        german_body + "</body></html>",
                    "text/html")},
      {"/ja/sjis.html",
       with_charset("<!DOCTYPE html><html><head><title>" + sjis_title + "</title></head><body><h1>" + sjis_title +
                        "</h1></body></html>",
                    "text/html; charset=Shift_JIS")},
      // A script does change this title: the finding names the raw one.
      {"/de/retitled.html",
       with_charset("<!DOCTYPE html><html><head>" + german_head + "</head><body>" + german_body +
                        "<script>document.title = 'Fahrpreise';</script></body></html>",
                    cp1252)},
      {"/en/js/links.html",
       Response::html("<!DOCTYPE html><html><head><title>Links</title></head><body>"
                      "<a href=\"/en/js/in-html.html\">In the HTML</a><script>document.body.insertAdjacentHTML("
                      "'beforeend', '<a href=\"/en/js/only-by-script.html\">Added by a script</a>');</script>"
                      "</body></html>")},
      {"/en/js/in-html.html", Response::html("<!DOCTYPE html><html><head><title>In</title></head><body></body></html>")},
      {"/en/js/only-by-script.html",
       Response::html("<!DOCTYPE html><html><head><title>Only</title></head><body></body></html>")},
  };
  RenderedCrawl crawl(routes);
  ASSERT_EQ(crawl.run(*chromium), crawler::CrawlState::finished);
  ASSERT_EQ(crawl.run_unrendered("text.quarnel"), crawler::CrawlState::finished);
  const auto fetched_titles = crawl.titles("text.quarnel");
  const auto rendered_titles = crawl.titles("crawl.quarnel");

  for (const std::string path : {"/de/cp1252-header.html", "/de/cp1252-meta.html", "/ja/sjis.html"}) {
    SCOPED_TRACE(path);
    const auto findings = crawl.findings_with_details(path);
    EXPECT_FALSE(findings.count("javascript.title_updated_by_js")) << findings.at("javascript.title_updated_by_js");
    EXPECT_FALSE(findings.count("javascript.description_updated_by_js"));
    EXPECT_FALSE(findings.count("javascript.h1_updated_by_js"));
    EXPECT_FALSE(findings.count("javascript.canonical_mismatch")) << findings.at("javascript.canonical_mismatch");
    ASSERT_TRUE(fetched_titles.count(path));
    EXPECT_EQ(rendered_titles.count(path) ? rendered_titles.at(path) : "", fetched_titles.at(path));
  }
  EXPECT_EQ(fetched_titles.at("/de/cp1252-header.html"), "\u201EStra\u00DF" "enbahn\u201C: Fahrpreise");
  EXPECT_EQ(fetched_titles.at("/ja/sjis.html"), "\u6771\u4EAC\u306E\u8DEF\u9762\u96FB\u8ECA");
  const auto retitled = crawl.findings_with_details("/de/retitled.html");
  ASSERT_TRUE(retitled.count("javascript.title_updated_by_js"));
  EXPECT_EQ(retitled.at("javascript.title_updated_by_js"), fetched_titles.at("/de/retitled.html") + " -> Fahrpreise");

  EXPECT_EQ(crawl.hyperlinks_from("/en/js/links.html"),
            (std::map<std::string, bool>{{"/en/js/in-html.html", false}, {"/en/js/only-by-script.html", true}}));
  EXPECT_TRUE(crawl.findings_with_details("/en/js/links.html").count("javascript.contains_js_links"));
  EXPECT_FALSE(crawl.findings_with_details("/").count("javascript.contains_js_links"));
  const auto text_links = crawl.findings_with_details("/en/js/links.html", "text.quarnel");
  EXPECT_FALSE(text_links.count("javascript.contains_js_links"));
}

}  // namespace
}  // namespace quarnel::render
