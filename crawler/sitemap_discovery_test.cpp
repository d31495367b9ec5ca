#include "crawler/sitemap_discovery.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <mutex>
#include <set>

#include "core/async/test_runtime.h"
#include "core/robots/robots_txt.h"
#include "crawler/testing_url_seam.h"

namespace quarnel::crawler {
namespace {

// Answers from a table; anything else is a 404. Records every request.
class TableFetch final : public FetchSeam {
 public:
  void serve(const std::string& url, std::uint16_t status, std::string body) {
    table_[url] = {status, std::move(body)};
  }
  // The body breaks off after what `body` holds.
  void serve_broken(const std::string& url, std::uint16_t status, std::string body) {
    serve(url, status, std::move(body));
    broken_.insert(url);
  }
  Awaitable<core::FetchResult> fetch_url(std::string url) override {
    core::FetchResult r;
    r.url = r.final_url = url;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(url);
    }
    auto it = table_.find(url);
    if (it == table_.end()) {
      r.status = 404;
    } else {
      r.status = it->second.first;
      r.body.assign(it->second.second.begin(), it->second.second.end());
      if (broken_.contains(url)) r.error = core::FetchError{core::FetchErrorKind::timeout, "operation timed out"};
    }
    co_return r;
  }
  Awaitable<fetch::RobotsVerdict> robots_allowed(std::string) override { co_return fetch::RobotsVerdict{}; }
  Awaitable<core::SiteFacts> fetch_site_facts(std::string) override { co_return core::SiteFacts{}; }
  std::vector<std::string> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  std::map<std::string, std::pair<std::uint16_t, std::string>> table_;
  std::set<std::string> broken_;
  std::mutex mutex_;
  std::vector<std::string> requests_;
};

std::string urlset(const std::vector<std::string>& locs) {
  std::string xml = "<urlset>";
  for (const auto& l : locs) xml += "<url><loc>" + l + "</loc><priority>0.5</priority></url>";
  return xml + "</urlset>";
}

std::string index_of(const std::vector<std::string>& locs) {
  std::string xml = "<sitemapindex>";
  for (const auto& l : locs) xml += "<sitemap><loc>" + l + "</loc></sitemap>";
  return xml + "</sitemapindex>";
}

std::string gzip(const std::string& data) {
  z_stream s{};
  deflateInit2(&s, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&s, data.size()) + 32, '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  s.avail_in = data.size();
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = out.size();
  deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

class SitemapDiscoveryTest : public ::testing::Test {
 protected:
  SitemapDiscovery discover(const std::vector<std::string>& starts, std::size_t cap = kMaxSitemapUrls) {
    core::CrawlConfig config;
    config.start_urls = starts;
    context_ = testing::context_for(config);
    SitemapDiscovery found;
    core::async::testing::TestRuntime runtime(2);
    runtime.spawn([&]() -> Awaitable<void> { found = co_await discover_sitemaps(fetch_, *context_, starts, cap); });
    runtime.run();
    return found;
  }
  static std::vector<std::string> locs(const SitemapDiscovery& d) {
    std::vector<std::string> out;
    for (const auto& u : d.urls) out.push_back(u.loc);
    return out;
  }
  TableFetch fetch_;
  std::shared_ptr<PageContext> context_;
};

TEST_F(SitemapDiscoveryTest, RobotsLinesThenTheConventionalSitemapEachFetchedOnce) {
  fetch_.serve("https://a.test/robots.txt", 200,
               "User-agent: *\nSitemap: /sm.xml\nSITEMAP:/s.xml.gz\nSitemap: https://a.test/sitemap.xml\n");
  fetch_.serve("https://a.test/sm.xml", 200, urlset({"/one", "https://a.test/two"}));
  fetch_.serve("https://a.test/s.xml.gz", 200, gzip(urlset({"/three"})));
  fetch_.serve("https://a.test/sitemap.xml", 200, urlset({"/one"}));
  auto found = discover({"https://a.test/", "https://a.test/other", "http://a.test:8080/"});
  EXPECT_EQ(fetch_.requests(),
            (std::vector<std::string>{"https://a.test/robots.txt", "http://a.test:8080/robots.txt",
                                      "https://a.test/sm.xml", "https://a.test/s.xml.gz",
                                      "https://a.test/sitemap.xml", "http://a.test:8080/sitemap.xml"}));
  // The same URL listed by two sitemaps is collected twice.
  EXPECT_EQ(locs(found), (std::vector<std::string>{"https://a.test/one", "https://a.test/two",
                                                   "https://a.test/three", "https://a.test/one"}));
  EXPECT_EQ(found.urls[0].sitemap, "https://a.test/sm.xml");
  EXPECT_EQ(found.urls[0].priority, 0.5);
  EXPECT_TRUE(found.warnings.empty());
}

// The Sitemap lines come from robots.txt as the robots rules read it: a
// whole file read up to the parser's cap, comments cut off; a file that broke
// off gives none.
TEST_F(SitemapDiscoveryTest, TheSitemapLinesAreThoseTheRobotsRulesRead) {
  std::string big = "User-agent: *\nSitemap: /first.xml # the main one\n";
  while (big.size() <= core::robots::kMaxRobotsBytes) big += "# padding padding padding padding\n";
  big += "Sitemap: /past-the-cap.xml\n";
  fetch_.serve("https://a.test/robots.txt", 200, big);
  fetch_.serve_broken("https://b.test/robots.txt", 200, "User-agent: *\nSitemap: /cut.xml\n");
  discover({"https://a.test/", "https://b.test/"});
  EXPECT_EQ(fetch_.requests(),
            (std::vector<std::string>{"https://a.test/robots.txt", "https://b.test/robots.txt",
                                      "https://a.test/first.xml", "https://a.test/sitemap.xml",
                                      "https://b.test/sitemap.xml"}));
}

TEST_F(SitemapDiscoveryTest, WarningsForStatusesAndBadDocumentsButNotForMissingOnes) {
  fetch_.serve("https://a.test/robots.txt", 200, "Sitemap: /html.xml\nSitemap: /broken.xml\nSitemap: /corrupt.gz\n");
  fetch_.serve("https://a.test/html.xml", 200, "<html><body>Oops</body></html>");
  fetch_.serve("https://a.test/broken.xml", 200, "<urlset><url><loc>/x</loc></uxl>");
  std::string corrupt = gzip(urlset({"/a"}));
  corrupt[corrupt.size() / 2] ^= 0x5A;
  corrupt[corrupt.size() / 2 + 1] ^= 0x5A;
  fetch_.serve("https://a.test/corrupt.gz", 200, corrupt);
  fetch_.serve("https://a.test/sitemap.xml", 500, "");
  auto found = discover({"https://a.test/"});
  EXPECT_TRUE(found.urls.empty());
  ASSERT_EQ(found.warnings.size(), 4u);
  EXPECT_EQ(found.warnings[0], "sitemap https://a.test/html.xml: not a sitemap (no <urlset>/<sitemapindex>)");
  EXPECT_EQ(found.warnings[1].rfind("sitemap https://a.test/broken.xml: sitemap xml: ", 0), 0u);
  EXPECT_EQ(found.warnings[2].rfind("sitemap https://a.test/corrupt.gz: gzip: ", 0), 0u);
  EXPECT_EQ(found.warnings[3], "sitemap https://a.test/sitemap.xml: HTTP 500");

  // Nothing at all (404s on another host): no URLs, no warnings.
  auto nothing = discover({"https://b.test/"});
  EXPECT_TRUE(nothing.urls.empty());
  EXPECT_TRUE(nothing.warnings.empty());
}

TEST_F(SitemapDiscoveryTest, IndexesNestTenDeepAndCyclesEnd) {
  // /sitemap.xml is nesting 0; /i1.xml .. /i10.xml follow; /i10.xml is not expanded.
  fetch_.serve("https://a.test/sitemap.xml", 200, index_of({"/i1.xml", "/sitemap.xml"}));
  for (int i = 1; i <= 10; ++i) {
    fetch_.serve("https://a.test/i" + std::to_string(i) + ".xml", 200,
                 index_of({"/i" + std::to_string(i + 1) + ".xml", "/u" + std::to_string(i) + ".xml"}));
    fetch_.serve("https://a.test/u" + std::to_string(i) + ".xml", 200, urlset({"/p" + std::to_string(i)}));
  }
  auto found = discover({"https://a.test/"});
  EXPECT_EQ(found.warnings,
            (std::vector<std::string>{"sitemap https://a.test/i10.xml: nesting deeper than 10, skipped"}));
  EXPECT_EQ(found.urls.size(), 9u);  // /u1 .. /u9, listed by indexes at nesting 1 to 9
  for (const auto& r : fetch_.requests()) EXPECT_NE(r, "https://a.test/i11.xml");
}

TEST_F(SitemapDiscoveryTest, CapEndsDiscoveryWithTheLastWarningAndSeedsKeepOnlyCrawlable) {
  fetch_.serve("https://a.test/robots.txt", 200, "Sitemap: /first.xml\nSitemap: /second.xml\n");
  fetch_.serve("https://a.test/first.xml", 200,
               urlset({"/1", "https://elsewhere.test/x", "/2", "/3", "/4"}));
  fetch_.serve("https://a.test/second.xml", 500, "");
  auto found = discover({"https://a.test/"}, 3);
  EXPECT_EQ(locs(found), (std::vector<std::string>{"https://a.test/1", "https://elsewhere.test/x", "https://a.test/2"}));
  ASSERT_FALSE(found.warnings.empty());
  EXPECT_EQ(found.warnings.back(), "sitemap URL cap reached");
  // The queue was abandoned: the second sitemap was never fetched.
  for (const auto& r : fetch_.requests()) EXPECT_NE(r, "https://a.test/second.xml");

  EXPECT_EQ(sitemap_seed_urls(*context_, found.urls),
            (std::vector<std::string>{"https://a.test/1", "https://a.test/2"}));
}

}  // namespace
}  // namespace quarnel::crawler
