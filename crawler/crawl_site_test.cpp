// Whole crawls of a generated site served on loopback, through the real
// fetcher, parser and crawl file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "core/records/page_cut.h"
#include "crawler/crawl_file_store.h"
#include "crawler/engine.h"
#include "crawler/parser_seam.h"
#include "crawler/runtime.h"
#include "crawler/test_doubles.h"
#include "crawler/url_seam.h"
#include "testing/eventually.h"
#include "fetch/fetcher.h"
#include "store/crawl_file.h"
#include "testing/fixture_server.h"
#include "testing/program_run.h"
#include "testing/site_generator.h"
#include "testing/temp_dir.h"

namespace quarnel::crawler {
namespace {

using quarnel::testing::FixtureServer;
using quarnel::testing::Response;
using namespace std::chrono_literals;

using quarnel::testing::eventually;

// Every page answers after `delay`, so a crawl lasts long enough to be
// interrupted in the middle.
void slow_down_pages(FixtureServer& server, const quarnel::testing::SiteManifest& site,
                     std::chrono::milliseconds delay);

std::string read_page_file(const quarnel::testing::SiteManifest& site, std::string path) {
  if (path.empty() || path.back() == '/') path += "index.html";
  std::ifstream in(site.document_root / path.substr(1), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Serves the generated site with its redirects and slow pages.
void serve_site(FixtureServer& server, const quarnel::testing::SiteManifest& site) {
  server.serve_directory("/", site.document_root);
  for (const auto& r : site.redirects) server.redirect(r.from, r.status, r.to);
  for (const auto& slow : site.slow) {
    Response response = Response::html(read_page_file(site, slow.path));
    response.header_delay = std::chrono::milliseconds(slow.delay_ms);
    server.serve(slow.path, response);
  }
}

void slow_down_pages(FixtureServer& server, const quarnel::testing::SiteManifest& site,
                     std::chrono::milliseconds delay) {
  for (const auto& path : site.pages) {
    Response response = Response::html(read_page_file(site, path));
    response.header_delay = delay;
    server.serve(path, response);
  }
}

struct SiteCrawl {
  FixtureServer server;
  quarnel::testing::TempDir dir{"quarnel-crawl"};
  quarnel::testing::SiteManifest site;
  std::shared_ptr<Runtime> runtime = Runtime::start(2, 4);
  std::shared_ptr<testing::FakeHooks> hooks = std::make_shared<testing::FakeHooks>();
  core::CrawlConfig config;

  explicit SiteCrawl(std::size_t pages = 40) {
    quarnel::testing::SiteSpec spec;
    spec.pages = pages;
    spec.base_url = server.base_url();
    spec.slow_delay_ms = 50;
    auto generated = quarnel::testing::generate_site(dir / "site", spec);
    if (!generated) throw std::runtime_error(generated.error());
    site = std::move(*generated);
    serve_site(server, site);
    config.start_urls = {server.url("/")};
    config.threads = 4;
    config.crawl_sitemaps = true;
  }

  std::filesystem::path crawl_path() const { return dir / "crawl.quarnel"; }
  CrawlProgress last_progress;  // of the last run, when it settled

  // Runs one crawl on a new or an existing crawl file until it settles.
  CrawlState run(bool resume, const std::function<void(Crawler&)>& during = nullptr) {
    auto file = resume ? store::CrawlFile::open(crawl_path())
                       : store::CrawlFile::create(crawl_path(), config);
    EXPECT_TRUE(file) << (file ? "" : file.error().to_string());
    auto store = std::make_shared<CrawlFileStore>(*file);
    auto fetcher = fetch::Fetcher::create(config, runtime->executor());
    EXPECT_TRUE(fetcher);
    EngineSeams seams{*fetcher, std::make_shared<HtmlParserSeam>(), hooks,
                      std::make_shared<CoreUrlSeam>(), std::make_shared<NoRenderer>()};
    Crawler crawler = [&] {
      if (!resume) return Crawler::create(store, config, seams);
      auto resumed = Crawler::create_resumed(store, config, seams);
      EXPECT_TRUE(resumed);
      return *resumed;
    }();
    crawler.with_runtime(runtime);
    EXPECT_TRUE(crawler.start());
    if (during) during(crawler);
    const bool settled = eventually([&] {
      const CrawlState s = crawler.state();
      return s == CrawlState::finished || s == CrawlState::failed;
    }, 60s);
    if (!settled) {
      ADD_FAILURE() << "the crawl did not finish within 60 s (state "
                    << static_cast<int>(crawler.state()) << ")";
      crawler.stop();
      (void)eventually([&] { return crawler.state() != CrawlState::running &&
                                    crawler.state() != CrawlState::paused; }, 10s);
    }
    const CrawlState final_state = crawler.state();
    last_progress = crawler.progress();
    EXPECT_TRUE((*file)->close());
    return final_state;
  }

  // Status of every stored page by path, read back from the file.
  std::map<std::string, core::PageRecord> stored() {
    auto file = store::CrawlFile::open(crawl_path());
    EXPECT_TRUE(file);
    store::CrawlFileIo io(*file);
    std::map<std::string, core::PageRecord> out;
    std::multiset<std::string> seen;
    auto visited = io.all_page_records([&](const core::PageRecord& r) {
      // Paths for this server's pages, whole URLs for other hosts'.
      const std::string path = r.url.starts_with(server.base_url())
                                   ? r.url.substr(server.base_url().size())
                                   : r.url;
      seen.insert(path);
      out[path] = r;
      return true;
    });
    EXPECT_TRUE(visited);
    for (const auto& path : seen) EXPECT_EQ(seen.count(path), 1u) << path << " stored twice";
    EXPECT_TRUE((*file)->close());
    return out;
  }

  // After an interrupted crawl was resumed: every page is stored once; none
  // stored before the interruption was requested again (`requests` were
  // cleared before the resume; a redirect's target is fetched once through
  // its redirect as well, so those are let be); and their records are as
  // they were.
  void expect_resumed_without_refetching(const std::map<std::string, core::PageRecord>& before) {
    auto pages = stored();
    for (const auto& path : site.pages) EXPECT_TRUE(pages.count(path)) << path << " never stored";
    std::set<std::string> redirect_targets;
    for (const auto& r : site.redirects) redirect_targets.insert(r.to);
    std::size_t checked = 0;
    for (const auto& [path, record] : before) {
      ASSERT_TRUE(pages.count(path)) << path << " lost by the resume";
      const core::PageRecord& now = pages.at(path);
      EXPECT_EQ(now.fetch.status, record.fetch.status) << path;
      ASSERT_EQ(now.data.has_value(), record.data.has_value()) << path;
      if (now.data) {
        EXPECT_EQ(now.data->content_hash, record.data->content_hash) << path;
      }
      EXPECT_TRUE(now == record) << path << " was stored again";
      if (redirect_targets.count(path)) continue;
      EXPECT_TRUE(server.requests_for(path).empty())
          << path << " was stored before the interruption and fetched again after it";
      ++checked;
    }
    EXPECT_GT(checked, 0u);
  }
};

TEST(CrawlSite, EveryPageOnceWithRobotsRedirectsAndMissingPages) {
  SiteCrawl c;
  ASSERT_EQ(c.run(false), CrawlState::finished);
  auto pages = c.stored();
  for (const auto& path : c.site.pages) {
    ASSERT_TRUE(pages.count(path)) << path;
    EXPECT_EQ(pages[path].fetch.status, 200) << path;
    EXPECT_TRUE(pages[path].data) << path;
  }
  for (const auto& path : c.site.private_pages) {
    if (!pages.count(path)) continue;  // only linked private pages are offered
    EXPECT_EQ(pages[path].fetch.status, 0) << path;
    EXPECT_TRUE(pages[path].blocked_by_robots) << path;
  }
  for (const auto& path : c.site.missing) {
    ASSERT_TRUE(pages.count(path)) << path;
    EXPECT_EQ(pages[path].fetch.status, 404) << path;
  }
  for (const auto& r : c.site.redirects) {
    if (!pages.count(r.from)) continue;
    EXPECT_EQ(pages[r.from].fetch.status, r.status) << r.from;
    EXPECT_EQ(pages[r.from].indexability_reason, "Redirects");
  }
  for (const auto& path : c.site.private_pages) {
    EXPECT_TRUE(c.server.requests_for(path).empty()) << path << " fetched despite robots.txt";
  }
  // The sitemap index was found through robots.txt and its URLs marked.
  std::size_t in_sitemap = 0;
  for (const auto& path : c.site.pages) in_sitemap += pages[path].in_sitemap;
  EXPECT_GT(in_sitemap, c.site.pages.size() / 2);
  EXPECT_FALSE(c.server.requests_for(c.site.sitemaps.front()).empty());
}

// Pages larger than the size limit, served with their Content-Length as
// the site's files are, are read to the limit: the crawl goes on through
// the links before the cut, and the cut pages are 200 pages, no errors in
// the count the engine keeps while it runs, as in the file's.
TEST(CrawlSite, PagesCutAtTheSizeLimitAreReadAndCountNoError) {
  SiteCrawl c(20);
  c.config.max_page_bytes = 3000;
  ASSERT_EQ(c.run(false), CrawlState::finished);
  auto pages = c.stored();
  std::uint64_t cut = 0, blocked = 0, errors = 0;
  for (const auto& path : c.site.pages) {
    if (!pages.count(path)) continue;
    const core::PageRecord& page = pages[path];
    EXPECT_EQ(page.fetch.status, 200) << path;
    if (!core::cut_for_size(page.fetch)) continue;
    ++cut;
    EXPECT_TRUE(page.data && page.data->size_cut_at) << path;
  }
  for (const auto& [path, page] : pages) {
    blocked += page.blocked_by_robots;
    errors += store::is_error_page(page.fetch);
  }
  EXPECT_GT(cut, c.site.pages.size() / 2);
  EXPECT_GT(pages.size(), c.site.pages.size() / 2) << "the links before the cut were followed";
  // The missing pages and those robots.txt keeps out, the cut ones not.
  EXPECT_EQ(errors, c.site.missing.size() + blocked);
  EXPECT_EQ(c.last_progress.errors, errors);
  auto file = store::CrawlFile::open_read_only(c.crawl_path());
  ASSERT_TRUE(file);
  EXPECT_EQ(*(*file)->error_page_count(), errors);
  EXPECT_TRUE((*file)->close());
}

// The analysis writes its findings into `issues` before the table's URL
// index exists; the index is there once the crawl has finished, as it is
// after a stop, which runs no analysis.
TEST(CrawlSite, TheFindingsUrlIndexIsBuiltAfterTheAnalysis) {
  const auto has_index = [](const std::filesystem::path& path) {
    auto db = store::sqlite::Connection::open(path.string(), store::sqlite::OpenMode::read_only, 5000);
    EXPECT_TRUE(db);
    auto n = (*db)->query_int64("SELECT COUNT(*) FROM sqlite_master WHERE name='idx_issues_url'");
    EXPECT_TRUE(n);
    return n && *n == 1;
  };
  SiteCrawl c(20);
  std::optional<bool> during_analysis;
  c.hooks->at_completion = [&] { during_analysis = has_index(c.crawl_path()); };
  ASSERT_EQ(c.run(false), CrawlState::finished);
  EXPECT_EQ(during_analysis, std::optional<bool>(false));
  EXPECT_TRUE(has_index(c.crawl_path()));

  SiteCrawl stopped(20);
  std::optional<bool> analysed;
  stopped.hooks->at_completion = [&] { analysed = true; };
  ASSERT_EQ(stopped.run(false, [](Crawler& crawler) { crawler.stop(); }), CrawlState::finished);
  EXPECT_FALSE(analysed);
  EXPECT_TRUE(has_index(stopped.crawl_path()));
}

TEST(CrawlSite, PauseLeavesEveryFinishedPageInTheFileAndResumeFinishes) {
  SiteCrawl c(60);
  c.config.threads = 2;
  slow_down_pages(c.server, c.site, 20ms);
  std::map<std::string, core::PageRecord> stored_while_paused;
  const CrawlState end = c.run(false, [&](Crawler& crawler) {
    ASSERT_TRUE(eventually([&] { return crawler.progress().crawled >= 5; }))
        << "five pages were never crawled";
    crawler.pause();
    ASSERT_EQ(crawler.state(), CrawlState::paused) << "the crawl ended before it was paused";
    // The pause task waits for the pages in flight, has the writer store them
    // and flushes the file; then everything counted as crawled is on disk.
    auto pages_on_disk = [&] {
      std::map<std::string, core::PageRecord> out;
      auto reader = store::CrawlFile::open(c.crawl_path());
      if (!reader) return out;
      store::CrawlFileIo io(*reader);
      (void)io.all_page_records([&](const core::PageRecord& r) {
        out[r.url.substr(c.server.base_url().size())] = r;
        return true;
      });
      (void)(*reader)->close();
      return out;
    };
    std::uint64_t crawled = 0;
    const bool flushed = eventually([&] {
      crawled = crawler.progress().crawled;
      stored_while_paused = pages_on_disk();
      return crawler.progress().active_threads == 0 && stored_while_paused.size() == crawled;
    }, 15s);
    EXPECT_TRUE(flushed) << "while paused, " << stored_while_paused.size()
                         << " pages reached the file of " << crawled << " crawled";
    EXPECT_EQ(crawler.state(), CrawlState::paused);
    c.server.clear_requests();
    crawler.resume();
  });
  EXPECT_EQ(end, CrawlState::finished);
  EXPECT_GE(stored_while_paused.size(), 5u);
  EXPECT_LT(stored_while_paused.size(), c.site.pages.size()) << "the crawl finished before the pause";
  c.expect_resumed_without_refetching(stored_while_paused);
}

TEST(CrawlSite, AStoppedCrawlResumesWithoutLosingOrRepeatingAPage) {
  SiteCrawl c(80);
  c.config.threads = 2;
  slow_down_pages(c.server, c.site, 20ms);
  const CrawlState first = c.run(false, [&](Crawler& crawler) {
    EXPECT_TRUE(eventually([&] {
      return crawler.progress().crawled >= 10 || crawler.state() != CrawlState::running;
    })) << "ten pages were never crawled";
    crawler.stop();
  });
  ASSERT_EQ(first, CrawlState::finished);
  const auto partial = c.stored();
  ASSERT_GE(partial.size(), 10u);
  ASSERT_LT(partial.size(), c.site.pages.size()) << "the crawl finished before the stop";
  c.server.clear_requests();
  ASSERT_EQ(c.run(true), CrawlState::finished);
  c.expect_resumed_without_refetching(partial);
  // The resumed run counts the errors stored before it too, as the whole
  // crawl does.
  std::uint64_t error_pages = 0;
  for (const auto& [path, page] : c.stored()) error_pages += store::is_error_page(page.fetch);
  EXPECT_GT(error_pages, 0u);
  EXPECT_EQ(c.last_progress.errors, error_pages);
}

// A stop during the start-up (robots.txt, llms.txt and sitemaps being
// fetched) ends the run too, without waiting for a server that stalls.
TEST(CrawlSite, StopCutsTheStartUpFetchesShort) {
  SiteCrawl c(5);
  Response stalled = Response::text(200, "User-agent: *\nAllow: /\n");
  stalled.header_delay = std::chrono::seconds(600);
  c.server.serve("/robots.txt", stalled);
  const CrawlState end = c.run(false, [&](Crawler& crawler) {
    ASSERT_TRUE(eventually([&] { return !c.server.requests_for("/robots.txt").empty(); }))
        << "robots.txt was never requested";
    crawler.stop();
    EXPECT_TRUE(eventually([&] { return crawler.state() != CrawlState::running; }))
        << "the crawl was still starting 30 s after the stop";
  });
  EXPECT_EQ(end, CrawlState::finished);
  EXPECT_TRUE(c.server.requests_for("/").empty());
}

TEST(CrawlSite, StopDropsARequestTheServerHasNotAnswered) {
  SiteCrawl c(5);
  c.config.crawl_sitemaps = false;
  c.config.robots = core::RobotsMode::ignore;
  c.config.timeout_secs = 120;
  Response stalled = Response::html("<p>late</p>");
  stalled.header_delay = std::chrono::seconds(60);
  c.server.serve("/", stalled);
  std::chrono::steady_clock::duration stopping{};
  const CrawlState end = c.run(false, [&](Crawler& crawler) {
    ASSERT_TRUE(eventually([&] { return !c.server.requests_for("/").empty(); }))
        << "the start page was never requested";
    const auto asked = std::chrono::steady_clock::now();
    crawler.stop();
    EXPECT_TRUE(eventually([&] { return crawler.state() != CrawlState::running; }))
        << "the crawl was still running 30 s after the stop";
    stopping = std::chrono::steady_clock::now() - asked;
  });
  EXPECT_EQ(end, CrawlState::finished);
  // The server answers after 60 s and the client gives up after 120 s: a stop
  // that waited for either would take far longer than this (it takes a few
  // milliseconds; the bound leaves room for a loaded machine).
  EXPECT_LT(stopping, std::chrono::seconds(3));
  EXPECT_TRUE(c.stored().empty());
}

// A page that only its own links lead on from, whose first answer breaks
// after the headers: a gzip body cut in half (its Content-Length matching
// the bytes sent, so only the compressed stream shows the cut) or a reset
// connection. The half that came holds the links, so a broken answer taken
// for the page would crawl them.
TEST(CrawlSite, ABodyBrokenAfterTheHeadersIsAnErrorUntilARetryBringsItWhole) {
  std::string page = "<!doctype html><title>Linked only from here</title><body>"
                     "<a href=\"/b/child-1.html\">one</a><a href=\"/b/child-2.html\">two</a>\n";
  std::uint32_t x = 7;
  for (int i = 0; i < 3000; ++i) {
    x = x * 1103515245u + 12345u;
    page += "<p>paragraph " + std::to_string(x >> 12) + "</p>\n";
  }
  page += "</body>\n";
  Response whole = Response::html(page);
  Response cut = quarnel::testing::encoded_response("gzip", page);
  cut.body.resize(cut.body.size() / 2);
  Response reset = whole;
  reset.reset_after = page.size() / 2;
  // Answered at once, as far as the server knows, to a process that stood
  // still meanwhile (Ctrl-Z): the request times out here all the same.
  Response late = whole;
  late.header_delay = std::chrono::seconds(5);
  Response stalled = whole;
  stalled.stall_after = page.size() / 2;

  struct Case {
    const char* name;
    std::vector<Response> answers;  // in turn, the last one repeating
    std::uint32_t retries;
    bool comes_whole;
    std::size_t requests;
    std::uint64_t timeout_secs = 30;
  } cases[] = {
      {"a cut gzip body, no retry", {cut, whole}, 0, false, 1},
      {"a cut gzip body, then whole", {cut, whole}, 1, true, 2},
      {"a reset, then whole", {reset, whole}, 1, true, 2},
      {"a reset every time", {reset}, 2, false, 3},
      {"a time-out, then whole", {late, whole}, 1, true, 2, 1},
      {"a body stalled past the time-out, then whole", {stalled, whole}, 1, true, 2, 1},
  };
  const auto check = [&](const Case& test) {
    SCOPED_TRACE(test.name);
    SiteCrawl c(3);
    c.config.crawl_sitemaps = false;
    c.config.start_urls = {c.server.url("/b/")};
    c.config.retries_5xx = test.retries;
    c.config.timeout_secs = test.timeout_secs;
    c.server.serve("/b/", Response::html("<a href=\"/b/page.html\">the page</a>"));
    c.server.serve_sequence("/b/page.html", test.answers);
    c.server.serve("/b/child-1.html", Response::html("<p>one</p>"));
    c.server.serve("/b/child-2.html", Response::html("<p>two</p>"));
    ASSERT_EQ(c.run(false), CrawlState::finished);
    auto pages = c.stored();
    ASSERT_TRUE(pages.count("/b/page.html"));
    const core::PageRecord& record = pages["/b/page.html"];
    EXPECT_EQ(record.fetch.status, 200);
    EXPECT_EQ(c.server.requests_for("/b/page.html").size(), test.requests);
    if (test.comes_whole) {
      EXPECT_FALSE(record.fetch.error) << record.fetch.error->second;
      ASSERT_TRUE(record.data);
      EXPECT_EQ(record.data->html_len, page.size());  // the whole page was read
      EXPECT_EQ(pages["/b/child-1.html"].fetch.status, 200);
      EXPECT_EQ(pages["/b/child-2.html"].fetch.status, 200);
    } else {
      ASSERT_TRUE(record.fetch.error);
      EXPECT_EQ(record.fetch.error->first, core::FetchErrorKind::other);
      EXPECT_FALSE(record.data);
      EXPECT_EQ(record.indexability_reason, "Unreachable");
      EXPECT_FALSE(pages.count("/b/child-1.html"));
      EXPECT_TRUE(c.server.requests_for("/b/child-1.html").empty());
    }
  };
  for (const auto& test : cases) check(test);
}

// A chain of redirects to ever new URLs (/grow?n to /grow?n+1) ends at the
// redirect limit, as a chain within one fetch does, though each fetch
// starts a chain of its own: a URL that only redirects led to carries its
// chain's length into the frontier. A URL a link leads to is a plain URL,
// whose chain starts from 0, however else it was reached.
TEST(CrawlSite, AChainOfRedirectsToNewUrlsEndsAtTheRedirectLimit) {
  SiteCrawl c(1);
  c.config.crawl_sitemaps = false;
  c.config.threads = 1;  // the seeds' pages are handed on in order: the link comes first
  c.config.max_redirects = 3;
  c.config.max_urls = 50;
  c.config.start_urls = {c.server.url("/"), c.server.url("/grow?0")};
  c.server.serve("/", Response::html("<a href=\"/grow?1\">the chain</a>"));
  c.server.on_prefix("/grow", [](const quarnel::testing::Request& r) {
    Response next = Response::empty(302);
    next.header("Location", "/grow?" + std::to_string(std::stoul(r.query) + 1));
    return next;
  });
  ASSERT_EQ(c.run(false), CrawlState::finished);
  auto pages = c.stored();
  std::set<std::string> chain;
  for (const auto& [path, record] : pages) {
    if (path.starts_with("/grow")) chain.insert(path);
  }
  EXPECT_EQ(chain, (std::set<std::string>{"/grow?0", "/grow?1", "/grow?2", "/grow?3", "/grow?4"}));
  const core::PageRecord& last = pages["/grow?4"];
  EXPECT_EQ(last.fetch.status, 302);
  ASSERT_TRUE(last.fetch.error);
  EXPECT_EQ(last.fetch.error->second, "too many redirects (limit 3)");
}

// A style sheet that declares no encoding is read in the encoding of the
// page that linked it, as a browser reads it: its url() in Shift_JIS names
// the image the page means, not its bytes read as windows-1252. So is a
// sheet the link reaches through a redirect, and one a Shift_JIS sheet
// imports.
TEST(CrawlSite, AStyleSheetWithoutACharsetIsReadInTheLinkingPagesEncoding) {
  SiteCrawl c(1);
  c.config.crawl_sitemaps = false;
  c.config.start_urls = {c.server.url("/")};
  const std::string nihon = "\x93\xFA\x96\x7B";  // 日本 in Shift_JIS
  c.server.serve("/", Response::text(200,
                                     "<html><head><link rel=stylesheet href=\"/plain.css\">"
                                     "<link rel=stylesheet href=\"/moved.css\"></head><body>" +
                                         nihon + "</body></html>",
                                     "text/html; charset=Shift_JIS"));
  c.server.serve("/plain.css",
                 Response::text(200, "a{background:url(/img/" + nihon + ".png)}", "text/css"));
  Response moved = Response::empty(301);
  moved.header("Location", "/there.css");
  c.server.serve("/moved.css", moved);
  c.server.serve(
      "/there.css",
      Response::text(200, "@import '/imported.css';b{background:url(/img/" + nihon + "2.png)}",
                     "text/css"));
  c.server.serve("/imported.css",
                 Response::text(200, "i{background:url(/img/" + nihon + "3.png)}", "text/css"));
  ASSERT_EQ(c.run(false), CrawlState::finished);
  for (const std::string ending : {".png", "2.png", "3.png"}) {
    EXPECT_EQ(c.server.requests_for("/img/%E6%97%A5%E6%9C%AC" + ending).size(), 1u) << ending;
    EXPECT_TRUE(c.server.requests_for("/img/%E2%80%9C%C3%BA%E2%80%93%7B" + ending).empty())
        << ending;
  }
}

TEST(CrawlSite, AListCrawlFetchesOnlyItsUrls) {
  SiteCrawl c;
  c.config.mode = core::CrawlMode::list;
  c.config.start_urls = {c.server.url(c.site.pages[1]), c.server.url(c.site.pages[2])};
  ASSERT_EQ(c.run(false), CrawlState::finished);
  auto pages = c.stored();
  EXPECT_EQ(pages.size(), 2u);
  EXPECT_TRUE(c.server.requests_for("/sitemap.xml").empty());
}

// A loopback listener that takes connections and never says a word.
class SilentServer {
 public:
  explicit SilentServer(const char* address) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    ::inet_pton(AF_INET, address, &addr.sin_addr);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 64) != 0) {
      throw std::runtime_error(std::string("cannot listen on ") + address);
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] {
      for (;;) {
        const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) return;  // the listener was shut down
        std::lock_guard lock(mutex_);
        clients_.push_back(client);
      }
    });
  }
  ~SilentServer() {
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
    for (int c : clients_) ::close(c);
  }
  std::uint16_t port() const { return port_; }
  std::size_t connections() {
    std::lock_guard lock(mutex_);
    return clients_.size();
  }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<int> clients_;
};

// A port on another loopback address where nothing listens: connections are
// refused at once.
std::uint16_t refusing_port(const char* address) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  ::inet_pton(AF_INET, address, &addr.sin_addr);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

// Seconds until every internal page of a crawl was stored, and the crawl's end.
struct InternalTiming {
  double internal_secs = 0;
  CrawlState end = CrawlState::idle;
};

// 200 slow internal pages, each linking to ten others and to links of its
// own on external hosts: five on each base given, or, with `per_page` set,
// that many on bases taken in turn. Crawled with 8 threads.
InternalTiming crawl_with_external_links(const std::vector<std::string>& external_bases,
                                         std::size_t per_page = 0) {
  SiteCrawl c(1);
  c.config.threads = 8;
  c.config.crawl_sitemaps = false;
  c.config.timeout_secs = 3;
  constexpr int kPages = 200;
  for (int i = 0; i < kPages; ++i) {
    std::string html = "<html><head><title>Page " + std::to_string(i) + "</title></head><body>";
    for (int k = 1; k <= 10; ++k) {
      html += "<a href=\"/p" + std::to_string((i * 10 + k) % kPages) + "\">next</a>";
    }
    if (per_page == 0) {
      for (std::size_t b = 0; b < external_bases.size(); ++b) {
        for (int k = 0; k < 5; ++k) {
          html += "<a href=\"" + external_bases[b] + "/x" + std::to_string(i * 5 + k) + "\">out</a>";
        }
      }
    } else {
      for (std::size_t k = 0; k < per_page; ++k) {
        const std::string& base = external_bases[(i * per_page + k) % external_bases.size()];
        html += "<a href=\"" + base + "/x" + std::to_string(i) + "\">out</a>";
      }
    }
    html += "</body></html>";
    Response response = Response::html(html);
    response.header_delay = 20ms;
    c.server.serve(i == 0 ? std::string("/") : "/p" + std::to_string(i), response);
  }
  InternalTiming timing;
  timing.end = c.run(false, [&](Crawler& crawler) {
    auto events = crawler.subscribe();
    const auto start = std::chrono::steady_clock::now();
    std::set<std::string> internal;
    const bool all = eventually([&] {
      for (;;) {
        auto received = events.try_receive();
        if (received.status != decltype(received.status)::value) break;
        if (auto* page = std::get_if<event::PageCrawled>(&*received.value);
            page && page->url.starts_with(c.server.base_url()) && page->url.find("/robots") == std::string::npos) {
          internal.insert(page->url);
        }
      }
      return internal.size() >= kPages;
    });
    EXPECT_TRUE(all) << "only " << internal.size() << " internal pages were stored";
    timing.internal_secs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  });
  if (!external_bases.empty() && per_page == 0) {
    // Each URL keeps its own record of the failure.
    auto pages = c.stored();
    std::size_t external = 0;
    for (const auto& [path, record] : pages) {
      if (!record.url.starts_with("http://127.0.0.")) continue;
      if (record.url.starts_with(c.server.base_url())) continue;
      ++external;
      EXPECT_EQ(record.fetch.status, 0) << record.url;
      EXPECT_TRUE(record.fetch.error) << record.url;
      if (!record.fetch.error) continue;
      EXPECT_TRUE(record.fetch.error->first == core::FetchErrorKind::timeout ||
                  record.fetch.error->first == core::FetchErrorKind::connection_refused)
          << record.url << ": " << record.fetch.error->second;
    }
    EXPECT_EQ(external, kPages * 5 * external_bases.size());
  }
  return timing;
}

// A host that stalls and one that refuses, with 2,000 links to them: their
// failures are learned once per host, the rest of their URLs fail at once,
// and they hold only a small share of the workers meanwhile.
TEST(CrawlSite, DeadAndStalledHostsCostTheInternalPagesLittle) {
  // Timed against a crawl without the dead hosts just before. A loaded
  // machine can slow either crawl alone, so the pair is measured up to three
  // times; dead hosts that held the workers would miss the bound every time.
  for (int attempt = 1;; ++attempt) {
    const InternalTiming alone = crawl_with_external_links({});
    ASSERT_EQ(alone.end, CrawlState::finished);

    SilentServer silent("127.0.0.2");
    const std::string stalled = "http://127.0.0.2:" + std::to_string(silent.port());
    const std::string refusing = "http://127.0.0.3:" + std::to_string(refusing_port("127.0.0.3"));
    const auto started = std::chrono::steady_clock::now();
    const InternalTiming with_dead = crawl_with_external_links({stalled, refusing});
    const double whole_secs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_EQ(with_dead.end, CrawlState::finished);
    // 1,000 silent URLs each waiting for the 3 s timeout would take minutes.
    EXPECT_LT(whole_secs, 30);
    EXPECT_LE(silent.connections(), 3u) << "the stalled host was tried again for its later URLs";
    const bool within = with_dead.internal_secs < 2 * alone.internal_secs + 0.2;
    if (within || attempt == 3) {
      EXPECT_TRUE(within) << "internal pages took " << with_dead.internal_secs << " s beside dead hosts, "
                          << alone.internal_secs << " s without them";
      break;
    }
  }
}

// The progress's thread count is the workers at work, never more than the
// crawl's threads: not the URLs under way, of which the external lane holds
// many while a stalled host keeps them waiting.
TEST(CrawlSite, TheThreadCountIsTheWorkersAtWorkNeverMoreThanTheCrawlsThreads) {
  SilentServer silent("127.0.0.2");
  const std::string stalled = "http://127.0.0.2:" + std::to_string(silent.port());
  SiteCrawl c(1);
  c.config.threads = 2;
  c.config.crawl_sitemaps = false;
  c.config.timeout_secs = 3;
  constexpr int kPages = 40;
  for (int i = 0; i < kPages; ++i) {
    std::string html = "<html><head><title>Page " + std::to_string(i) + "</title></head><body>";
    for (int k = 1; k <= 5; ++k) html += "<a href=\"/p" + std::to_string((i * 5 + k) % kPages) + "\">next</a>";
    for (int k = 0; k < 5; ++k) html += "<a href=\"" + stalled + "/x" + std::to_string(i * 5 + k) + "\">out</a>";
    html += "</body></html>";
    Response response = Response::html(html);
    response.header_delay = 30ms;
    c.server.serve(i == 0 ? std::string("/") : "/p" + std::to_string(i), response);
  }
  std::uint64_t most = 0;
  const CrawlState end = c.run(false, [&](Crawler& crawler) {
    (void)eventually([&] {
      most = std::max(most, crawler.progress().active_threads);
      const CrawlState state = crawler.state();
      return state != CrawlState::running;
    }, 30s, 2ms);
  });
  EXPECT_EQ(end, CrawlState::finished);
  EXPECT_GT(most, 0u) << "no worker was ever seen at work";
  EXPECT_LE(most, 2u) << "a 2-thread crawl showed " << most << " threads";
}

// A crawling process killed with SIGKILL leaves a file that resumes to every
// page of the site exactly once. The child is this test binary, re-run on one
// test with the crawl's location in its environment.
TEST(CrawlSite, ChildCrawlForTheKillTest) {
  const char* path = std::getenv("QUARNEL_CHILD_CRAWL");
  if (!path) GTEST_SKIP() << "runs only as the child of the kill test";
  // The parent passes the server's base URL; the child crawls until killed.
  core::CrawlConfig config;
  config.start_urls = {std::getenv("QUARNEL_CHILD_START")};
  const char* threads = std::getenv("QUARNEL_CHILD_THREADS");
  config.threads = threads ? std::stoul(threads) : 2;
  auto runtime = Runtime::start(2, config.threads);
  auto file = store::CrawlFile::open(path);
  ASSERT_TRUE(file) << file.error().message;
  auto store = std::make_shared<CrawlFileStore>(*file);
  auto fetcher = fetch::Fetcher::create(config, runtime->executor());
  ASSERT_TRUE(fetcher);
  EngineSeams seams{*fetcher, std::make_shared<HtmlParserSeam>(),
                    std::make_shared<testing::FakeHooks>(), std::make_shared<CoreUrlSeam>(),
                    std::make_shared<NoRenderer>()};
  Crawler crawler = Crawler::create(store, config, seams);
  crawler.with_runtime(runtime);
  ASSERT_TRUE(crawler.start());
  std::this_thread::sleep_for(std::chrono::seconds(60));
}

// Starts the child crawl with `threads` threads, kills it with SIGKILL once
// 30 pages are in the file, resumes the crawl in this process and checks it.
void kill_and_resume(std::size_t pages, std::size_t threads, std::chrono::milliseconds delay) {
  SiteCrawl c(pages);
  // Slow pages keep the child busy long enough to be killed mid-crawl.
  slow_down_pages(c.server, c.site, delay);
  {
    auto file = store::CrawlFile::create(c.crawl_path(), c.config);
    ASSERT_TRUE(file);
    ASSERT_TRUE((*file)->close());
  }
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setenv("QUARNEL_CHILD_CRAWL", c.crawl_path().c_str(), 1);
    setenv("QUARNEL_CHILD_START", c.server.url("/").c_str(), 1);
    setenv("QUARNEL_CHILD_THREADS", std::to_string(threads).c_str(), 1);
    execl("/proc/self/exe", "crawl-child", "--gtest_filter=CrawlSite.ChildCrawlForTheKillTest",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  // Kill it once some pages are stored, in the middle of its flushes. Read
  // as a reader does: an open for writing here could take the file from the
  // child in the moment it opens it.
  const bool stored_some = eventually([&] {
    auto file = store::CrawlFile::open_read_only(c.crawl_path());
    const bool enough = file && (*file)->page_count() >= 30;
    if (file) (void)(*file)->close();
    return enough;
  });
  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(stored_some) << "the child never stored 30 pages";
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
      << "the child ended before the kill, wait status " << status;
  const auto before = c.stored();
  ASSERT_GE(before.size(), 30u);
  ASSERT_LT(before.size(), c.site.pages.size()) << "the child was not killed mid-crawl";

  c.config.crawl_sitemaps = false;
  c.config.threads = threads;
  c.server.clear_requests();
  ASSERT_EQ(c.run(true), CrawlState::finished);
  c.expect_resumed_without_refetching(before);
}

TEST(CrawlSite, AKilledCrawlResumesToEveryPageExactlyOnce) { kill_and_resume(150, 2, 20ms); }

TEST(CrawlSite, AKilledCrawlOfSixteenThreadsResumesToEveryPageExactlyOnce) {
  kill_and_resume(400, 16, 100ms);
}

// --- A resolver that never answers -----------------------------------------

// A DNS server on a loopback address that reads every query and answers
// none, counting the queries by name.
class SilentResolver {
 public:
  // Binds UDP port 53 of some 127.0.0.x; fails when that is not permitted.
  bool start() {
    for (int last = 101; last < 250 && fd_ < 0; ++last) {
      const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_port = htons(53);
      address_ = "127.0.0." + std::to_string(last);
      ::inet_pton(AF_INET, address_.c_str(), &addr.sin_addr);
      if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        fd_ = fd;
      } else {
        ::close(fd);
      }
    }
    if (fd_ < 0) return false;
    thread_ = std::thread([this] {
      std::uint8_t packet[1500];
      for (;;) {
        const ssize_t n = ::recv(fd_, packet, sizeof packet, 0);
        if (n <= 0) return;
        const std::string name = query_name(packet, static_cast<std::size_t>(n));
        std::lock_guard lock(mutex_);
        ++queries_[name];
      }
    });
    return true;
  }
  ~SilentResolver() {
    if (fd_ < 0) return;
    ::shutdown(fd_, SHUT_RDWR);  // wakes the reader, which then ends
    thread_.join();
    ::close(fd_);
  }
  const std::string& address() const { return address_; }
  std::map<std::string, int> queries() {
    std::lock_guard lock(mutex_);
    return queries_;
  }

 private:
  // The first question's name, as dotted labels.
  static std::string query_name(const std::uint8_t* p, std::size_t n) {
    std::string name;
    for (std::size_t i = 12; i < n && p[i] != 0; i += p[i] + 1) {
      if (!name.empty()) name += '.';
      name.append(reinterpret_cast<const char*>(p + i + 1), std::min<std::size_t>(p[i], n - i - 1));
    }
    return name;
  }
  int fd_ = -1;
  std::string address_;
  std::thread thread_;
  std::mutex mutex_;
  std::map<std::string, int> queries_;
};

constexpr int kNotPermitted = 77;

// Runs in a mount namespace of its own whose /etc/resolv.conf names only the
// silent resolver: every unknown host name waits for an answer that never
// comes, as behind a firewall that drops DNS.
TEST(CrawlSite, ChildCrawlBehindASilentResolver) {
  if (!std::getenv("QUARNEL_SILENT_RESOLVER_CHILD")) GTEST_SKIP() << "runs only as the child of the resolver test";
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    std::fprintf(stderr, "unshare -m is not permitted: %s\n", std::strerror(errno));
    std::exit(kNotPermitted);
  }
  SilentResolver resolver;
  if (!resolver.start()) {
    std::fprintf(stderr, "no loopback address takes a DNS server: %s\n", std::strerror(errno));
    std::exit(kNotPermitted);
  }
  quarnel::testing::TempDir dir("quarnel-resolver");
  const auto conf = dir.write("resolv.conf", "nameserver " + resolver.address() + "\noptions timeout:30 attempts:1\n");
  if (::mount(conf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) {
    std::fprintf(stderr, "cannot mount a private resolv.conf: %s\n", std::strerror(errno));
    std::exit(kNotPermitted);
  }

  // 40 hosts nobody can resolve, two links to them on every page.
  std::vector<std::string> hosts;
  for (int h = 0; h < 40; ++h) hosts.push_back("http://h" + std::to_string(h) + ".unknown-host.test");
  // As with the dead hosts: the pair is timed up to three times, as a loaded
  // machine can slow either crawl alone.
  for (int attempt = 1;; ++attempt) {
    const InternalTiming alone = crawl_with_external_links({});
    const auto asked_before = resolver.queries();
    const auto started = std::chrono::steady_clock::now();
    const InternalTiming with_unknown = crawl_with_external_links(hosts, 2);
    const double whole_secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("internal pages alone %.2f s; beside 40 unresolvable hosts %.2f s; whole crawl %.2f s\n",
                alone.internal_secs, with_unknown.internal_secs, whole_secs);
    EXPECT_EQ(with_unknown.end, CrawlState::finished);
    EXPECT_LT(whole_secs, 30) << "the lookups were not bounded";
    // A host whose lookup timed out is not looked up again for its other URLs.
    for (const auto& [name, count] : resolver.queries()) {
      const auto before = asked_before.find(name);
      EXPECT_LE(count - (before == asked_before.end() ? 0 : before->second), 4) << name << " was looked up again";
    }
    const bool within = with_unknown.internal_secs < 2 * alone.internal_secs + 0.5;
    if (within || attempt == 3) {
      EXPECT_TRUE(within) << "internal pages waited for the lookups of external hosts";
      break;
    }
  }
}

TEST(CrawlSite, UnknownHostsBehindASilentResolverNeverHoldTheInternalPages) {
  quarnel::testing::TempDir dir("quarnel-resolver-run");
  const std::string log = (dir / "child.log").string();
  ::setenv("QUARNEL_SILENT_RESOLVER_CHILD", "1", 1);
  auto run = quarnel::testing::run_bounded(
      {"/proc/self/exe", "--gtest_filter=CrawlSite.ChildCrawlBehindASilentResolver"}, log, 120s);
  ::unsetenv("QUARNEL_SILENT_RESOLVER_CHILD");
  std::ifstream in(log);
  const std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (run.exit_code == kNotPermitted) {
    if (std::getenv("CI")) FAIL() << output;
    GTEST_SKIP() << output << "(run as root, or where unprivileged mount namespaces are allowed)";
  }
  EXPECT_EQ(run.exit_code, 0) << (run.timed_out ? "timed out\n" : "") << output;
  std::printf("%s", output.c_str());
}

}  // namespace
}  // namespace quarnel::crawler
