/*
 * Runs discovery in two settings: over an in-memory fetch seam that records the order of requests,
 * and through the real fetcher against a local fixture server. The fixture class holds the table
 * of answers and the page context, and its helper drives the coroutine to its end before a test
 * looks at the outcome. Small builders make urlset, index and gzip bodies, so a test states little
 * more than the locations it needs. Requests, URLs and warnings are mostly compared as whole
 * lists, because their order is part of what is checked.
 */
#include "crawler/sitemap_discovery.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <mutex>
#include <set>

#include "core/async/test_runtime.h"
#include "core/records/page_cut.h"
#include "core/robots/robots_txt.h"
#include "crawler/testing_url_seam.h"
#include "fetch/fetcher.h"
#include "testing/fixture_server.h"

namespace quarnel::crawler {
namespace {

// Answers from a table; anything else is a 404. Records every request.
class TableFetch final : public FetchSeam {
 public:
  // Serving a URL again replaces its earlier status and body.
  void serve(const std::string& url, std::uint16_t status, std::string body) {
    table_[url] = {status, std::move(body)};
  }
  // The body breaks off after what `body` holds.
  void serve_broken(const std::string& url, std::uint16_t status, std::string body) {
    serve(url, status, std::move(body));
    // The mark is kept beside the table, so the status and the partial body still come back,
    // together with an error.
    broken_.insert(url);
  }
  Awaitable<core::FetchResult> fetch_url(std::string url) override {
    core::FetchResult r;
    r.url = r.final_url = url;
    {
      // The lock covers the request list alone; the table is filled before a run and only read
      // during it.
      std::lock_guard lock(mutex_);
      requests_.push_back(url);
    }
    auto it = table_.find(url);
    if (it == table_.end()) {
      r.status = 404;
    } else {
      r.status = it->second.first;
      r.body.assign(it->second.second.begin(), it->second.second.end());
      // A timeout, not too_large, so discovery takes a robots.txt answered this way as broken off.
      if (broken_.contains(url)) r.error = core::FetchError{core::FetchErrorKind::timeout, "operation timed out"};
    }
    co_return r;
  }
  // As the fetcher reads a capped file: to the cap, the start kept.
  Awaitable<core::FetchResult> fetch_capped(std::string url, std::uint64_t max_bytes) override {
    // Going through fetch_url puts capped fetches in the same request list as the plain ones.
    core::FetchResult r = co_await fetch_url(std::move(url));
    if (r.body.size() > max_bytes) {
      // The whole size has to be noted before the resize, since the warning quotes it. A body
      // within the cap gets no such header and no error.
      r.headers.push_back({"content-length", std::to_string(r.body.size())});
      r.body.resize(max_bytes);
      r.error = core::FetchError{core::FetchErrorKind::too_large, core::body_cut_message(max_bytes)};
    }
    co_return r;
  }
  // Discovery calls neither of these two; they answer with defaults to complete the interface.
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
  // Locations go in unescaped, so callers pass ones without markup characters. The fixed priority
  // lets a test see that the value reaches the result.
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
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
  deflateInit2(&s, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // Sized for the worst case, because the single Z_FINISH call below has to complete the stream;
  // nothing loops for more output.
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
    // Kept in the fixture so that a test can pass the same context to sitemap_seed_urls after
    // discovery.
    context_ = testing::context_for(config);
    SitemapDiscovery found;
    core::async::testing::TestRuntime runtime(2);
    // The coroutine writes to locals through references, so the runtime has to finish before this
    // function returns.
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
  // The padding above has already passed the cap, so this line lies wholly beyond what the parser
  // reads.
  big += "Sitemap: /past-the-cap.xml\n";
  fetch_.serve("https://a.test/robots.txt", 200, big);
  // The status is 200 and the line is complete; only the fetch error keeps /cut.xml out of the
  // queue.
  fetch_.serve_broken("https://b.test/robots.txt", 200, "User-agent: *\nSitemap: /cut.xml\n");
  discover({"https://a.test/", "https://b.test/"});
  // No sitemap is served here, so each request for one meets a 404; the request list alone shows
  // which lines were taken.
  EXPECT_EQ(fetch_.requests(),
            (std::vector<std::string>{"https://a.test/robots.txt", "https://b.test/robots.txt",
                                      "https://a.test/first.xml", "https://a.test/sitemap.xml",
                                      "https://b.test/sitemap.xml"}));
}

TEST_F(SitemapDiscoveryTest, WarningsForStatusesAndBadDocumentsButNotForMissingOnes) {
  fetch_.serve("https://a.test/robots.txt", 200, "Sitemap: /html.xml\nSitemap: /broken.xml\nSitemap: /corrupt.gz\n");
  fetch_.serve("https://a.test/html.xml", 200, "<html><body>Oops</body></html>");
  // The mismatched tag comes before the first entry is complete, so the parser returns an error
  // and not a partial document.
  fetch_.serve("https://a.test/broken.xml", 200, "<urlset><url><loc>/x</loc></uxl>");
  std::string corrupt = gzip(urlset({"/a"}));
  // Damage in the middle leaves the gzip header whole: the body is still recognised as packed and
  // fails while unpacking.
  corrupt[corrupt.size() / 2] ^= 0x5A;
  corrupt[corrupt.size() / 2 + 1] ^= 0x5A;
  fetch_.serve("https://a.test/corrupt.gz", 200, corrupt);
  fetch_.serve("https://a.test/sitemap.xml", 500, "");
  auto found = discover({"https://a.test/"});
  EXPECT_TRUE(found.urls.empty());
  // The warnings follow the queue: the three robots.txt lines in file order, then the conventional
  // address.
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
  // Each index lists the next index and one urlset, so every level adds one URL for as long as
  // indexes are expanded.
  for (int i = 1; i <= 10; ++i) {
    fetch_.serve("https://a.test/i" + std::to_string(i) + ".xml", 200,
                 index_of({"/i" + std::to_string(i + 1) + ".xml", "/u" + std::to_string(i) + ".xml"}));
    fetch_.serve("https://a.test/u" + std::to_string(i) + ".xml", 200, urlset({"/p" + std::to_string(i)}));
  }
  auto found = discover({"https://a.test/"});
  // /i9.xml, at nesting 9, queues /i10.xml and /u9.xml at nesting 10. The urlset is read, while
  // the index gives the one warning and /u10.xml is never queued. The root listing itself is
  // dropped by the visited set.
  EXPECT_EQ(found.warnings,
            (std::vector<std::string>{"sitemap https://a.test/i10.xml: nesting deeper than 10, skipped"}));
  EXPECT_EQ(found.urls.size(), 9u);  // /u1 .. /u9, listed by indexes at nesting 1 to 9
  // /i11.xml is not served, and a 404 leaves no warning, so only the request list can show that it
  // was not tried.
  for (const auto& r : fetch_.requests()) EXPECT_NE(r, "https://a.test/i11.xml");
}

TEST_F(SitemapDiscoveryTest, CapEndsDiscoveryWithTheLastWarningAndSeedsKeepOnlyCrawlable) {
  fetch_.serve("https://a.test/robots.txt", 200, "Sitemap: /first.xml\nSitemap: /second.xml\n");
  fetch_.serve("https://a.test/first.xml", 200,
               urlset({"/1", "https://elsewhere.test/x", "/2", "/3", "/4"}));
  // A fetch of this one would add an HTTP 500 warning.
  fetch_.serve("https://a.test/second.xml", 500, "");
  auto found = discover({"https://a.test/"}, 3);
  // The foreign URL takes one of the three places, as scope plays no part in collecting. The entry
  // /3 then finds the list full and ends the run.
  EXPECT_EQ(locs(found), (std::vector<std::string>{"https://a.test/1", "https://elsewhere.test/x", "https://a.test/2"}));
  ASSERT_FALSE(found.warnings.empty());
  EXPECT_EQ(found.warnings.back(), "sitemap URL cap reached");
  // The queue was abandoned: the second sitemap was never fetched.
  for (const auto& r : fetch_.requests()) EXPECT_NE(r, "https://a.test/second.xml");

  // The scope check removes the foreign URL here and keeps the order of the others.
  EXPECT_EQ(sitemap_seed_urls(*context_, found.urls),
            (std::vector<std::string>{"https://a.test/1", "https://a.test/2"}));
}

// A sitemap is read to its cap, however long; one cut there (plain, or
// packed and cut in its compressed bytes) gives the URLs before the cut and
// says so with its size and the cap.
TEST_F(SitemapDiscoveryTest, ASitemapPastItsCapGivesTheUrlsBeforeTheCutAndSaysSo) {
  std::vector<std::string> listed;
  for (int i = 0; i < 200; ++i) listed.push_back("/page-" + std::to_string(i));
  const std::string xml = urlset(listed);
  // Incompressible filler keeps the packed file past the cap as well.
  std::string noise;
  // The generator starts from a fixed value and wraps in 32 bits, so the filler is the same in
  // each run. It holds only lower-case letters and so cannot close the XML comment it is put into.
  for (std::uint32_t x = 1; noise.size() < xml.size(); x = x * 1103515245u + 12345u) noise += char('a' + (x >> 16) % 26);
  const std::string first_half = urlset(std::vector<std::string>(listed.begin(), listed.begin() + 100));
  const std::string second_half = urlset(std::vector<std::string>(listed.begin() + 100, listed.end()));
  // Dropping the 9 characters of the closing tag and the 8 of the opening one joins the halves
  // into a single urlset, with the filler between the first hundred entries and the second.
  const std::string packed = gzip(first_half.substr(0, first_half.size() - 9) + "<!--" + noise + "-->" +
                                  second_half.substr(8));
  fetch_.serve("https://a.test/robots.txt", 200, "Sitemap: /plain.xml\nSitemap: /packed.xml.gz\n");
  fetch_.serve("https://a.test/plain.xml", 200, xml);
  fetch_.serve("https://a.test/packed.xml.gz", 200, packed);
  // One of 26 letters carries about 4.7 bits, so the filler packs to a little under 60 percent of
  // its length. That is more than this cap, so the packed file is cut inside the filler, after the
  // first hundred entries.
  const std::uint64_t cap = xml.size() / 2;
  core::CrawlConfig config;
  config.start_urls = {"https://a.test/"};
  context_ = testing::context_for(config);
  SitemapDiscovery found;
  core::async::testing::TestRuntime runtime(2);
  runtime.spawn([&]() -> Awaitable<void> {
    // Runs discovery directly, because the fixture's helper has no parameter for the read cap.
    found = co_await discover_sitemaps(fetch_, *context_, config.start_urls, kMaxSitemapUrls, cap);
  });
  runtime.run();
  std::map<std::string, std::size_t> per_sitemap;
  for (const SitemapUrl& u : found.urls) ++per_sitemap[u.sitemap];
  for (const char* sitemap : {"https://a.test/plain.xml", "https://a.test/packed.xml.gz"}) {
    // Both bounds are needed: above zero shows that the part before the cut was kept, below the
    // full count that the cut took place.
    EXPECT_GT(per_sitemap[sitemap], 0u) << sitemap;
    EXPECT_LT(per_sitemap[sitemap], listed.size()) << sitemap;
  }
  // For the packed file the size is that of the compressed bytes. The cut noted at the fetch is
  // what gets reported, with no second warning about a gzip stream that ends early.
  EXPECT_EQ(found.warnings,
            (std::vector<std::string>{
                "sitemap https://a.test/plain.xml: " + std::to_string(xml.size()) +
                    " bytes, read to the sitemap cap of " + std::to_string(cap) + "; the URLs after it were not read",
                "sitemap https://a.test/packed.xml.gz: " + std::to_string(packed.size()) +
                    " bytes, read to the sitemap cap of " + std::to_string(cap) +
                    "; the URLs after it were not read"}));
}

// Through the fetcher: the crawl's page limit does not cut a sitemap, with or
// without the size announced, plain or content-encoded; the sitemap's own cap
// does, and says how large the file was when the server said so.
TEST(SitemapDiscoveryFetch, ASitemapIsReadToItsOwnCapWhateverThePageLimit) {
  using quarnel::testing::Response;
  std::vector<std::string> listed;
  for (int i = 0; i < 6000; ++i) listed.push_back("/catalogue/item-" + std::to_string(i) + ".html");
  const std::string xml = urlset(listed);
  // The document has to be larger than both the page limit of 100000 and the smaller cap of 200000
  // used below, or nothing would be cut.
  ASSERT_GT(xml.size(), 300000u);
  quarnel::testing::FixtureServer server;
  Response sized = Response::text(200, xml, "application/xml");
  Response chunked = sized;
  // Chunked and close-delimited bodies carry no Content-Length, so discovery cannot learn their
  // whole size.
  chunked.framing = Response::Framing::kChunked;
  Response unframed = sized;
  unframed.framing = Response::Framing::kClose;
  server.serve("/robots.txt", Response::text(200, "Sitemap: /sized.xml\nSitemap: /chunked.xml\n"
                                                  "Sitemap: /unframed.xml\nSitemap: /encoded.xml\n"));
  server.serve("/sized.xml", sized);
  server.serve("/chunked.xml", chunked);
  server.serve("/unframed.xml", unframed);
  // A Content-Length on this answer would count packed bytes, which is why announced_size gives
  // nothing once it sees a content coding.
  server.serve("/encoded.xml", quarnel::testing::encoded_response("gzip", xml, "application/xml"));
  const std::vector<std::string> sitemaps = {server.url("/sized.xml"), server.url("/chunked.xml"),
                                             server.url("/unframed.xml"), server.url("/encoded.xml")};

  core::CrawlConfig config;
  config.start_urls = {server.url("/")};
  // Lower than both caps tried below, so a sitemap held to the page limit would lose entries in
  // either run.
  config.max_page_bytes = 100000;
  const auto context = testing::context_for(config);
  const auto discover = [&](std::uint64_t cap) {
    core::async::testing::TestRuntime runtime(2);
    // The fetcher is bound to this runtime's executor, so each cap gets a new pair of them.
    auto fetcher = fetch::Fetcher::create(config, runtime.context().get_executor());
    EXPECT_TRUE(fetcher);
    SitemapDiscovery found;
    runtime.spawn([&]() -> Awaitable<void> {
      found = co_await discover_sitemaps(**fetcher, *context, config.start_urls, kMaxSitemapUrls, cap);
    });
    runtime.run();
    std::map<std::string, std::size_t> per_sitemap;
    for (const SitemapUrl& u : found.urls) ++per_sitemap[u.sitemap];
    return std::make_pair(per_sitemap, found.warnings);
  };

  // The four documents list the same 6000 URLs. Collecting by URL and sitemap keeps all 24000, and
  // the run without warnings shows that the URL cap was not met.
  const auto [whole, none] = discover(kMaxSitemapBytes);
  for (const std::string& sitemap : sitemaps) EXPECT_EQ(whole.at(sitemap), listed.size()) << sitemap;
  EXPECT_TRUE(none.empty()) << ::testing::PrintToString(none);

  const auto [part, said] = discover(200000);
  const std::string rest = " bytes, read to the sitemap cap of 200000; the URLs after it were not read";
  // Only the answer with a Content-Length can name its full size; the other three say no more than
  // that the cap was passed.
  EXPECT_EQ(said, (std::vector<std::string>{"sitemap " + sitemaps[0] + ": " + std::to_string(xml.size()) + rest,
                                            "sitemap " + sitemaps[1] + ": more than 200000" + rest,
                                            "sitemap " + sitemaps[2] + ": more than 200000" + rest,
                                            "sitemap " + sitemaps[3] + ": more than 200000" + rest}));
  for (const std::string& sitemap : sitemaps) {
    // An entry with a four-digit number takes 71 bytes, so about 2800 fit in 200000. The bound
    // holds for the encoded answer too, as the cap counts its decoded bytes.
    EXPECT_GT(part.at(sitemap), 2000u) << sitemap;
    EXPECT_LT(part.at(sitemap), listed.size()) << sitemap;
  }
}

}  // namespace
}  // namespace quarnel::crawler
