/*
 * Checks the page generator, its address parser and the filter matchers against fixed values and
 * against each other. Known pages are compared with literal facts first, then long runs of page
 * numbers go to an address and back, and hand-written addresses cover the parser's edges. The
 * filter tests restate the rules of some matchers in terms of page fields, and compare the ranged
 * count with a plain loop over single pages. The tests share no state, so they can run in any
 * order.
 */
#include "app/backend/demo/demo_site.h"

#include <gtest/gtest.h>

#include <string>

#include "app/backend/demo/demo_filter_catalog.h"

namespace quarnel::app::demo {
namespace {

// Comparing two calls shows only that one run agrees with itself; the literals are what catch a
// changed constant or a changed draw, which would silently alter the pages of the demo.
TEST(DemoSite, PagesAreTheSameOnEveryRunAndMachine) {
  // SplitMix64's well-known first output for seed 0 and the seed after it.
  EXPECT_EQ(mix64(0), 0xE220A8397B1DCDAFULL);
  // The seed equals the increment that mix64 adds first, so this call works on twice the
  // increment: the second output of a stream started at 0.
  EXPECT_EQ(mix64(0x9E3779B97F4A7C15ULL), 0x6E789E6AA1B965F4ULL);

  // Facts worked out by hand from the generator's rules, one page of each kind.
  struct Expected {
    std::uint64_t n;
    std::string_view url;
    std::uint16_t status;
    std::uint32_t response_ms;
    std::uint64_t size_bytes;
    std::uint32_t word_count;
    bool blocked;
  };
  // Page 344 is the blocked one: status and response time are 0, yet size and word count are still
  // generated. Pages 5 and 99991 lie on outside hosts, and page 63 has a plain http address.
  const Expected pages[] = {
      {0, "https://www.northwind-outdoor.example/", 200, 334, 37565, 423, false},
      {1, "https://www.northwind-outdoor.example/blog/summit-water-filter-1", 200, 213, 35250, 181, false},
      {3, "https://www.northwind-outdoor.example/support/accessories-3", 200, 82, 135116, 2264, false},
      {5, "https://fonts.example/ref/outpost-jacket-5", 200, 231, 133799, 1372, false},
      {11, "https://www.northwind-outdoor.example/downloads/summit-helmet-manual-11.pdf", 200, 163, 1996700, 621, false},
      {14, "https://www.northwind-outdoor.example/assets/js/navigation-bundle-14.js", 200, 690, 308612, 2068, false},
      {15, "https://www.northwind-outdoor.example/media/images/voyager-stove-15.jpg", 404, 218, 579182, 1640, false},
      {21, "https://www.northwind-outdoor.example/assets/css/stoves-21.css", 200, 3410, 12698, 359, false},
      {28, "https://www.northwind-outdoor.example/media/images/nomad-gloves-28.jpg", 301, 86, 424795, 107, false},
      {57, "https://www.northwind-outdoor.example/support/sleeping-bags-57", 500, 130, 85978, 66, false},
      {63, "http://www.northwind-outdoor.example/stores/climbing-63", 200, 176, 148312, 169, false},
      {344, "https://www.northwind-outdoor.example/blog/meridian-sleeping-bag-344", 0, 0, 54854, 62, true},
      {1234, "https://www.northwind-outdoor.example/brands/water-sports-1234", 200, 78, 66721, 1842, false},
      {99991, "https://microblog.example/img/granite-gloves-99991.png", 200, 741, 839793, 109, false},
  };
  for (const Expected& e : pages) {
    const DemoPage page = demo_page(e.n);
    // The defaulted operator== also covers fields without a column in the table, such as hash,
    // depth and section.
    EXPECT_EQ(page, demo_page(e.n));
    EXPECT_EQ(demo_page_url(page), e.url);
    EXPECT_EQ(page.status, e.status) << e.n;
    EXPECT_EQ(page.response_ms, e.response_ms) << e.n;
    EXPECT_EQ(page.size_bytes, e.size_bytes) << e.n;
    EXPECT_EQ(page.word_count, e.word_count) << e.n;
    EXPECT_EQ(page.blocked_by_robots, e.blocked) << e.n;
  }
  // The title names a product even where the address does not: page 1234 lives under
  // /brands/water-sports-1234. The category loses its hyphen in the title.
  EXPECT_EQ(demo_page_title(demo_page(1234)), "Ridge Harness | water sports | Northwind Outdoor");
}

TEST(DemoSite, EveryAddressLeadsBackToItsPage) {
  bool seen_external = false, seen_http = false;
  // Indexed by the DemoType value, so it needs eight slots for `other` = 7; slots 5 and 6 have no
  // type and stay false.
  std::array<bool, 8> seen_type{};
  for (std::uint64_t n = 0; n < 60000; ++n) {
    const DemoPage page = demo_page(n);
    const std::string url = demo_page_url(page);
    // An address that yields no number fails here too, since an empty optional never equals n.
    // ASSERT ends the test at the first mismatch instead of reporting thousands.
    ASSERT_EQ(demo_page_index(url), n) << url;
    ASSERT_TRUE(url.starts_with("https://") || url.starts_with("http://")) << url;
    seen_external |= !page.internal;
    seen_http |= url.starts_with("http://");
    seen_type[static_cast<std::size_t>(page.resource_type)] = true;
    if (page.status == 0) {
      ASSERT_EQ(page.response_ms, 0u);
    }
    ASSERT_GT(page.size_bytes, 0u);
  }
  EXPECT_TRUE(seen_external && seen_http);
  for (std::size_t t : {0, 1, 2, 3, 4, 7}) EXPECT_TRUE(seen_type[t]) << t;
  // 4000000000 is above the signed 32-bit maximum of 2147483647, so a narrowing to int on the way
  // out or back would show.
  for (std::uint64_t n : {1234567ULL, 999999999ULL, 4000000000ULL}) {
    EXPECT_EQ(demo_page_index(demo_page_url(demo_page(n))), n);
  }
}

TEST(DemoSite, HomePageDepthsAndAddressEdges) {
  const DemoPage home = demo_page(0);
  EXPECT_TRUE(home.internal && home.is_html_page());
  EXPECT_EQ(home.depth, 0u);
  EXPECT_EQ(demo_page_url(home), kShopHome);
  const std::string host(kShopHost);
  struct Case {
    std::string address;
    std::optional<std::uint64_t> page;
  };
  // The number follows the last hyphen once query, fragment, closing slash and file extension are
  // set aside: "/support/tents-9?x=1#y" gives 9. A leading plus is accepted, but a plus without
  // digits is not. Twenty nines exceed the 64-bit maximum and must give none, not a wrapped
  // number.
  const Case cases[] = {
      {"https://" + host + "/", 0},
      {"https://" + host, 0},
      {"https://" + host + "/?q=1", 0},
      {"https://" + host + "/#top", 0},
      {"https://" + host + "/products/tents/alpine-tent-1234/", 1234},
      {"https://" + host + "/support/tents-9?x=1#y", 9},
      {"https://" + host + "/media/images/a-b-77.jpg", 77},
      {"https://" + host + "/x/ending-+7", 7},
      {"https://" + host + "/x/nohyphen", std::nullopt},
      {"https://" + host + "/x/word-12a", std::nullopt},
      {"https://" + host + "/x/word-", std::nullopt},
      {"https://" + host + "/x/word-+", std::nullopt},
      {"https://" + host + "/x/word-99999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(demo_page_index(c.address), c.page) << c.address;

  // The last page of a level is 5n+5 of the last page above it: 5, then 5*5+5 = 30, then 5*30+5 =
  // 155. Both ends of levels 1 to 3 are checked, and 156 opens level 4.
  for (std::uint64_t n = 1; n <= 5; ++n) EXPECT_EQ(demo_depth(n), 1u) << n;
  for (std::uint64_t n = 6; n <= 30; ++n) EXPECT_EQ(demo_depth(n), 2u) << n;
  EXPECT_EQ(demo_depth(31), 3u);
  EXPECT_EQ(demo_depth(155), 3u);
  EXPECT_EQ(demo_depth(156), 4u);
}

TEST(DemoSite, SentencesAndSlugs) {
  const std::string one = demo_sentence(42, 1);
  ASSERT_GE(one.size(), 2u);
  EXPECT_TRUE(one.front() >= 'A' && one.front() <= 'Z') << one;
  EXPECT_EQ(one.back(), '.');
  EXPECT_EQ(one.find(' '), std::string::npos);
  // Zero words still leave the closing full stop, so the result is never empty here.
  EXPECT_EQ(demo_sentence(42, 0), ".");
  const std::string slug = demo_slug(demo_page(17).hash);
  EXPECT_EQ(slug.find(' '), std::string::npos);
  EXPECT_NE(slug.find('-'), std::string::npos);
}

TEST(DemoFilters, CatalogueAndFixedMatchers) {
  const auto defs = demo_filter_definitions();
  ASSERT_EQ(defs.size(), kDemoFilterCount);
  EXPECT_EQ(defs.front().id, "internal.all");
  EXPECT_EQ(demo_filter_position("internal.html"), 1u);
  EXPECT_EQ(demo_filter_position("no.such"), std::nullopt);
  // The fixed matchers select pages by what they are.
  for (std::uint64_t n = 0; n < 20000; ++n) {
    const DemoPage p = demo_page(n);
    const bool in = p.internal;
    ASSERT_EQ(demo_filter_matches_id(p, "internal.all"), in);
    ASSERT_EQ(demo_filter_matches_id(p, "internal.html"), in && p.is_html());
    ASSERT_EQ(demo_filter_matches_id(p, "external.html"), !in && p.is_html());
    ASSERT_EQ(demo_filter_matches_id(p, "response_codes.client_error_4xx"), in && p.status >= 400 && p.status < 500);
    // A one-way rule: a match must be a blocked page, but a blocked page need not match. The
    // missing-title check below works the same way.
    ASSERT_EQ(demo_filter_matches_id(p, "response_codes.blocked_robots") && !p.blocked_by_robots, false);
    ASSERT_EQ(demo_filter_matches_id(p, "images.broken"),
              in && p.resource_type == DemoType::image && p.status >= 400);
    ASSERT_EQ(demo_filter_matches_id(p, "links.high_crawl_depth"), p.is_html_page() && p.depth >= 5);
    ASSERT_FALSE(demo_filter_matches_id(p, "logs.all"));
    if (demo_filter_matches_id(p, "page_titles.missing")) {
      ASSERT_TRUE(p.is_html_page());
    }
  }
}

// The range starts at 10, so work shares computed as if from page 0 would give other counts. Its
// 49990 pages do not divide by eight, which also exercises uneven shares.
TEST(DemoFilters, CountingOnEightThreadsEqualsCountingPageByPage) {
  const std::uint64_t end = 50000;
  const std::vector<std::uint64_t> parallel = count_filter_matches(10, end);
  std::vector<std::uint64_t> serial(kDemoFilterCount, 0);
  for (std::uint64_t p = 10; p < end; ++p) {
    const DemoPage page = demo_page(p);
    for (std::size_t row = 0; row < kDemoFilterCount; ++row) serial[row] += demo_filter_matches(page, row) ? 1 : 0;
  }
  EXPECT_EQ(parallel, serial);
  // An empty range must still give one zero per filter, not an empty vector, so that callers can
  // index by row.
  EXPECT_EQ(count_filter_matches(0, 0), std::vector<std::uint64_t>(kDemoFilterCount, 0));
}

}  // namespace
}  // namespace quarnel::app::demo
