// A whole crawl that renders JavaScript, for tests: the engine with the real
// fetcher, parser, rules and crawl file, and the system Chromium behind the
// renderer's RendererSeam, over a loopback site. The same site can also be
// crawled as fetched, into a file of its own.
#pragma once

#include <signal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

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
#include "testing/eventually.h"
#include "testing/fixture_server.h"
#include "testing/oracle.h"
#include "testing/site_generator.h"
#include "testing/temp_dir.h"

namespace quarnel::render::testing {

namespace rendered_crawl_detail {
namespace fs = std::filesystem;
using quarnel::testing::FixtureServer;
using quarnel::testing::Response;
using quarnel::testing::TempDir;
}  // namespace rendered_crawl_detail
using namespace rendered_crawl_detail;

// Every page script-augmented, so a rendered page is told from a fetched one.
inline std::string with_script(std::string html) {
  const std::string script =
      "<script>document.body.insertAdjacentHTML('beforeend', '<p id=\"late\">inserted by script</p>');</script>";
  // The last closing body tag is searched for, so the script runs when the rest of the body has
  // been parsed and document.body exists. Markup without that tag is returned unchanged.
  const auto at = html.rfind("</body>");
  if (at != std::string::npos) html.insert(at, script);
  return html;
}

// The real rules, and a browser killed once a given number of pages is in.
class KillingHooks : public crawler::PageHookSeam {
 public:
  std::vector<store::Finding> on_page(const core::PageRecord& record, const core::CrawlConfig& config) override {
    // The atomic increment gives each call its own count, so just one call can match kill_after
    // even when pages arrive on several threads. With kill_after at 3, the third page triggers the
    // kill, before its own rules run. The victim check matters because kill with pid 0 would
    // signal the whole process group of the test.
    if (++pages_ == kill_after && victim > 0) ::kill(victim, SIGKILL);
    return rules_.on_page(record, config);
  }
  core::Result<void, core::CoreError> on_crawl_complete(store::CrawlReader& reader, crawler::CrawlStore& store,
                                                        const core::CrawlConfig& config,
                                                        const crawler::AnalysisProgressFn& progress,
                                                        std::stop_token stop) override {
    return rules_.on_crawl_complete(reader, store, config, progress, std::move(stop));
  }
  analysis::RulesPageHooks rules_;
  std::atomic<int> pages_{0};
  // The count starts at 1, so the default of -1 never matches and the browser is left alone. This
  // is a plain int, unlike its neighbours, so set it before the crawl starts.
  int kill_after = -1;
  // Filled in by RenderedCrawl::run once the browser is up; 0 means there is no process to kill.
  std::atomic<pid_t> victim{0};
};

// Holds everything a crawl needs for the length of a test. Build it, adjust config or hooks, call
// run or run_unrendered, then use the readers below, which reopen the crawl file on each call.
// Members are destroyed in reverse order, so the server, declared first, goes last.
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
    // The generator needs the server's base address, so the server must exist before the site is
    // generated.
    spec.base_url = server.base_url();
    spec.slow = 0;
    spec.private_pages = 0;
    auto generated = quarnel::testing::generate_site(dir / "site", spec);
    if (!generated) throw std::runtime_error(generated.error());
    site = std::move(*generated);
    server.serve_directory("/", site.document_root);
    // The directory mapping above covers the whole document root; this loop then registers each
    // page by its exact path with the script added. Files that are not pages stay as generated.
    for (const std::string& path : site.pages) {
      // Maps a URL path to its file: "/" becomes "/index.html", "/blog/" becomes
      // "/blog/index.html", and a path without a final slash is used as it is.
      std::string file = path == "/" ? "/index.html" : path;
      if (file.back() == '/') file += "index.html";
      // The leading slash is cut off because joining a filesystem path with an absolute one would
      // discard document_root. Binary mode keeps the bytes as they are on disk.
      std::ifstream in(site.document_root / file.substr(1), std::ios::binary);
      std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      server.serve(path, Response::html(with_script(html)));
    }
    // A page with violations axe-core reports: no lang, an image without alt.
    server.serve("/a11y", Response::html("<!DOCTYPE html><html><head><title>A</title></head><body>"
                                         "<img src=\"/img/bg.png\"><a href=\"/\"></a></body></html>"));
    // The accessibility page is a start URL of its own, so the crawl reaches it without a link
    // from the generated site.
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
    // Takes the front element, so the list must not be empty. Performance and accessibility
    // settings keep their defaults here, unlike in the constructor above.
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
    // Works on a copy, so config still asks for rendering and run can be called on the same
    // object. Give a file name other than crawl.quarnel, which run uses.
    core::CrawlConfig text_config = core::clone(config);
    text_config.render = core::RenderMode::text_only;
    auto file = store::CrawlFile::create(dir.path() / file_name, text_config);
    EXPECT_TRUE(file);
    auto fetcher = fetch::Fetcher::create(text_config, runtime->executor());
    EXPECT_TRUE(fetcher);
    // Uses fresh rules instead of the shared hooks, so these pages do not add to the count that
    // triggers the kill.
    crawler::EngineSeams seams{*fetcher, std::make_shared<crawler::HtmlParserSeam>(),
                               std::make_shared<analysis::RulesPageHooks>(), std::make_shared<crawler::CoreUrlSeam>(),
                               std::make_shared<crawler::NoRenderer>()};
    crawler::Crawler crawl =
        crawler::Crawler::create(std::make_shared<crawler::CrawlFileStore>(*file), text_config, seams);
    crawl.with_runtime(runtime);
    EXPECT_TRUE(crawl.start());
    // Finished and failed both end the wait, as a test may expect either. Only running past 120
    // seconds is reported as a failure here.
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

  // Starts the browser first, then crawls with it, closes the crawl file and last closes the
  // renderer. The returned state is left for the test to judge, since a killed browser may be part
  // of the scenario.
  crawler::CrawlState run(const fs::path& chromium) {
    RenderOptions options = render_options_from_config(config);
    options.browser = BrowserChoice::Path(chromium);
    options.profile_parent = dir / "profiles";
    options.settle = SettleWait::network_idle(100);
    // Starting and closing the renderer are asynchronous, so both go through runner, which hands
    // the result back to this thread.
    auto started = runner.run([&]() { return start_renderer(options); });
    EXPECT_TRUE(started) << (started ? "" : started.error().to_string());
    // Without a browser there is nothing to crawl, so this returns before any crawl file is
    // created.
    if (!started) return crawler::CrawlState::failed;
    auto renderer = std::make_shared<Renderer>(std::move(*started));
    // Must be set before the crawl starts, or the page that reaches kill_after would find no
    // victim. It is the pid of the browser running at this point.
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
    // Polls 24000 times with 5 ms between, about 120 seconds at most. Running out of tries is not
    // reported here; the state returned is then neither finished nor failed.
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
        // The url must match in full. If one issue was stored more than once for the page, the
        // last detail wins, and a finding without detail maps to an empty string.
        if (f.url == server.url(path)) out[f.issue_id] = f.detail.value_or("");
      }
    }
    EXPECT_TRUE((*file)->close());
    return out;
  }

  // The links stored from one path: target path to rendered-only.
  std::map<std::string, bool> hyperlinks_from(const std::string& path, const fs::path& file_name = "crawl.quarnel") {
    std::map<std::string, bool> out;
    for (const core::Link& link : links_from(path, file_name)) {
      // Cuts the server's base address off by length alone, so the result is a path only for
      // targets on this server. Links to the same target share one entry, and the last one stored
      // decides its flag.
      if (link.kind == core::LinkKind::hyperlink) out[link.to.substr(server.base_url().size())] = link.in_rendered_only;
    }
    return out;
  }

  // The first title of each page of a crawl file, by path.
  std::map<std::string, std::string> titles(const fs::path& file_name) {
    std::map<std::string, std::string> out;
    for (const auto& [path, r] : stored(file_name)) {
      // Pages without parsed data or without a title are left out of the map, so look up a path
      // with find or count before relying on it.
      if (r.data && !r.data->titles.empty()) out[path] = r.data->titles.front();
    }
    return out;
  }

  // The finding ids stored for one path.
  std::set<std::string> findings_of(const std::string& path, const fs::path& file_name = "crawl.quarnel") {
    std::set<std::string> ids;
    // Built on findings_with_details, so an issue found several times on the page appears once.
    for (const auto& [id, detail] : findings_with_details(path, file_name)) ids.insert(id);
    return ids;
  }

  // Reads every page record into memory, keyed by its path on the server, so "/" is the start page
  // of a generated site. The file is closed again before returning, and the records are copies
  // that outlive it.
  std::map<std::string, core::PageRecord> stored(const fs::path& file_name = "crawl.quarnel") {
    auto file = store::CrawlFile::open(dir.path() / file_name);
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
      // Two checks are needed: the first for the lookup having worked, the second for the page
      // having stored HTML. If either fails, the record keeps the rendered_html it was read with.
      if (html && *html) record.fetch.rendered_html = (*html)->rendered;
    }
    EXPECT_TRUE((*file)->close());
    return out;
  }

  // Every link stored from one path, in stored order.
  std::vector<core::Link> links_from(const std::string& path, const fs::path& file_name = "crawl.quarnel") {
    auto file = store::CrawlFile::open(dir.path() / file_name);
    EXPECT_TRUE(file);
    store::CrawlFileIo io(*file);
    auto links = io.links_from(server.url(path));
    EXPECT_TRUE(links);
    EXPECT_TRUE((*file)->close());
    // A failed read has already been reported above, so an empty list is returned and the calling
    // test can carry on.
    return links ? std::move(*links) : std::vector<core::Link>{};
  }
};


}  // namespace quarnel::render::testing
