// A whole crawl of a generated site on loopback with the real rules as the
// engine's page hooks: every stored page has its findings in the crawl file.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>

#include "analysis/page_hooks.h"
#include "analysis/rules/check_response_rules.h"
#include "crawler/crawl_file_store.h"
#include "crawler/engine.h"
#include "crawler/parser_seam.h"
#include "crawler/runtime.h"
#include "crawler/url_seam.h"
#include "fetch/fetcher.h"
#include "store/crawl_file.h"
#include "store/crawl_file_io.h"
#include "testing/fixture_server.h"
#include "testing/site_generator.h"
#include "testing/temp_dir.h"

namespace quarnel::analysis {
namespace {

using quarnel::testing::FixtureServer;

struct StoredCrawl {
  std::map<std::string, core::PageRecord> pages;  // by path
  std::map<std::string, std::map<std::string, std::string>> findings;  // path -> id -> detail
  core::CrawlConfig config;  // the crawl's, which decides what is internal
};

class RulesCrawl {
 public:
  explicit RulesCrawl(std::size_t pages) {
    quarnel::testing::SiteSpec spec;
    spec.pages = pages;
    spec.base_url = server_.base_url();
    spec.slow = 0;
    auto generated = quarnel::testing::generate_site(dir_ / "site", spec);
    if (!generated) throw std::runtime_error(generated.error());
    site_ = std::move(*generated);
    server_.serve_directory("/", site_.document_root);
    for (const auto& r : site_.redirects) server_.redirect(r.from, r.status, r.to);
    config_.start_urls = {server_.url("/")};
    config_.threads = 4;
    config_.crawl_sitemaps = true;
  }

  const quarnel::testing::SiteManifest& site() const { return site_; }
  std::string url(const std::string& path) const { return server_.url(path); }

  crawler::CrawlState run() {
    auto file = store::CrawlFile::create(path(), config_);
    EXPECT_TRUE(file);
    auto fetcher = fetch::Fetcher::create(config_, runtime_->executor());
    EXPECT_TRUE(fetcher);
    crawler::EngineSeams seams{*fetcher, std::make_shared<crawler::HtmlParserSeam>(),
                               std::make_shared<RulesPageHooks>(), std::make_shared<crawler::CoreUrlSeam>(),
                               std::make_shared<crawler::NoRenderer>()};
    crawler::Crawler crawler =
        crawler::Crawler::create(std::make_shared<crawler::CrawlFileStore>(*file), config_, seams);
    crawler.with_runtime(runtime_);
    EXPECT_TRUE(crawler.start());
    for (int i = 0; i < 6000; ++i) {
      const auto state = crawler.state();
      if (state == crawler::CrawlState::finished || state == crawler::CrawlState::failed) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const auto state = crawler.state();
    EXPECT_TRUE((*file)->close());
    return state;
  }

  StoredCrawl stored() {
    auto file = store::CrawlFile::open(path());
    EXPECT_TRUE(file);
    store::CrawlFileIo io(*file);
    StoredCrawl out;
    out.config = (*file)->config();
    const std::size_t base = server_.base_url().size();
    EXPECT_TRUE(io.all_page_records([&](const core::PageRecord& r) {
      out.pages[r.url.substr(base)] = r;
      return true;
    }));
    // The file keeps a page's links in their own table.
    for (auto& [path, page] : out.pages) {
      if (!page.data) continue;
      auto links = io.links_from(page.url);
      EXPECT_TRUE(links);
      if (links) page.data->links = std::move(*links);
    }
    auto findings = io.all_findings();
    EXPECT_TRUE(findings);
    for (const auto& f : *findings) {
      EXPECT_TRUE(out.findings[f.url.substr(base)].emplace(f.issue_id, f.detail.value_or("")).second)
          << f.issue_id << " stored twice for " << f.url;
    }
    EXPECT_TRUE((*file)->close());
    return out;
  }

 private:
  std::filesystem::path path() const { return dir_ / "crawl.quarnel"; }

  FixtureServer server_;
  quarnel::testing::TempDir dir_{"quarnel-rules-crawl"};
  quarnel::testing::SiteManifest site_;
  std::shared_ptr<crawler::Runtime> runtime_ = crawler::Runtime::start(2, 4);
  core::CrawlConfig config_;
};

TEST(CrawlFindings, EveryStoredPageHasTheRulesFindings) {
  RulesCrawl crawl(40);
  ASSERT_EQ(crawl.run(), crawler::CrawlState::finished);
  StoredCrawl stored = crawl.stored();
  ASSERT_GE(stored.pages.size(), crawl.site().pages.size());

  // The stored record and its links still give the rules what they read (the
  // body is only needed for rendered pages), so the same check must find
  // what was stored.
  const core::CrawlConfig& config = stored.config;
  for (const auto& [path, page] : stored.pages) {
    const auto& kept = stored.findings[path];
    EXPECT_FALSE(kept.empty()) << path << " has no finding";
    for (const Finding& f : check_response_rules(page, config)) {
      const auto it = kept.find(f.issue_id);
      ASSERT_NE(it, kept.end()) << path << " lacks " << f.issue_id;
      EXPECT_EQ(it->second, f.detail.value_or("")) << path << " " << f.issue_id;
    }
  }

  // What each kind of page of the site must carry.
  for (const auto& path : crawl.site().pages) {
    EXPECT_TRUE(stored.findings[path].count("response_codes.success_2xx")) << path;
    EXPECT_TRUE(stored.findings[path].count("security.http_urls")) << path;
  }
  for (const auto& path : crawl.site().missing) {
    ASSERT_TRUE(stored.findings.count(path)) << path;
    EXPECT_EQ(stored.findings[path]["response_codes.client_error_4xx"], "404") << path;
  }
  std::size_t redirects = 0;
  for (const auto& r : crawl.site().redirects) {
    if (!stored.pages.count(r.from)) continue;
    ++redirects;
    EXPECT_EQ(stored.findings[r.from]["response_codes.redirection_3xx"], crawl.url(r.to)) << r.from;
    EXPECT_EQ(stored.findings[r.from].count("response_codes.redirect_temporary"),
              r.status == 302 || r.status == 303 || r.status == 307 ? 1u : 0u)
        << r.from;
  }
  EXPECT_GT(redirects, 0u);
  std::size_t blocked = 0;
  for (const auto& path : crawl.site().private_pages) {
    if (!stored.pages.count(path)) continue;
    ++blocked;
    // Blocked: no status finding, and of the security rules only transport.
    std::set<std::string> ids;
    for (const auto& [id, detail] : stored.findings[path]) {
      if (id.starts_with("response_codes.") || id.starts_with("security.")) ids.insert(id);
    }
    EXPECT_EQ(ids, (std::set<std::string>{"response_codes.blocked_by_robots", "security.http_urls"}))
        << path;
  }
  EXPECT_GT(blocked, 0u);

  // The site analyses ran when the crawl completed: every crawled page has
  // its link score and link counters written back.
  for (const auto& path : crawl.site().pages) {
    EXPECT_TRUE(stored.pages[path].link_score) << path;
  }
  EXPECT_GT(stored.pages["/"].outlinks, 0u);
}

}  // namespace
}  // namespace quarnel::analysis
