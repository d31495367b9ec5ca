/*
 * Runs the site-wide checks over small hand-built page lists and compares the findings, in several
 * tests as a complete ordered list. A Site sorts its pages and turns their redirect, canonical and
 * AMP URLs into page indexes. A test then sets inlinks, AMP pairs or sitemap counts on the graph,
 * and only after that calls structure() or sitemaps(). Every index is a position in the sorted
 * list, so it has to be looked up by URL after the Site is built, not taken from the order in
 * which the test lists its pages.
 */
#include "analysis/site/site_structure.h"

#include <gtest/gtest.h>

#include "analysis/site/summary_builders.h"

namespace quarnel::analysis {
namespace {

using testing::index_of;
using testing::page_summary;
using testing::with;
namespace flags = summary_flag;

const std::string S = "https://shop.test/";

// Summaries sorted, targets resolved by URL, and a graph with the given
// inlink counts and AMP pairs.
struct Site {
  std::vector<PageSummary> pages;
  // Parallel to pages: graph.stats[i] belongs to pages[i], so neither may be reordered or resized
  // alone.
  LinkGraph graph;

  explicit Site(std::vector<PageSummary> list) : pages(testing::sorted(std::move(list))) {
    graph.stats.resize(pages.size());
    for (auto& p : pages) {
      // The pairs hold pointers into p, so although each pair is copied in the loop, the write
      // through target lands in the summary itself.
      for (auto [url, target] : {std::pair{&p.redirect_url, &p.redirect_target},
                                 std::pair{&p.canonical_url, &p.canonical_target},
                                 std::pair{&p.amp_url, &p.amp_target}}) {
        if (*url) {
          *target = index_of(pages, **url);
          // A page naming itself is left without a target. The kNoPage test comes first because a
          // URL outside the list has no entry in pages to compare with.
          if (*target != kNoPage && pages[*target].url == p.url) *target = kNoPage;
        }
      }
    }
  }
  // The URL must be one of the site's pages, since the index found is used unchecked.
  void inlinks(const std::string& url, std::uint32_t n) { graph.stats[index_of(pages, url)].inlinks = n; }
  std::vector<Finding> structure() {
    UrlIndex index(pages);
    std::vector<Finding> out;
    structure_findings(pages, index, graph, out);
    return out;
  }
  std::vector<Finding> sitemaps() {
    std::vector<Finding> out;
    sitemap_findings(pages, graph, out);
    return out;
  }
};

// Only the two indexable flags part ways here: is_indexable stays set, while is_indexable_page is
// absent because the status is 301. The hop count and final status are given by hand, not worked
// out from the other pages of the site.
PageSummary redirecting(const std::string& url, const std::string& to, std::uint16_t hops = 1,
                        std::uint16_t final_status = 200) {
  auto p = with(page_summary(url, 301), flags::is_redirect);
  p.redirect_url = to;
  p.redirect_hops = hops;
  p.final_status = final_status;
  return p;
}

// Clearing is_indexable makes with() drop is_indexable_page as well. The target index stays unset
// until a Site resolves the URL.
PageSummary canonical_to(PageSummary p, const std::string& to) {
  p.canonical_url = to;
  return with(p, flags::canonicalised, flags::is_indexable);
}

TEST(SiteStructure, Redirects) {
  // Each page isolates one case. "gone" points to a URL that has no summary, so its 404 can come
  // only from final_status; the ext.test page has 5 hops but is not internal, so it must stay
  // unreported.
  Site site({redirecting(S + "r3", S + "ok", 3), page_summary(S + "ok"),
             redirecting(S + "loop1", S + "loop2"), redirecting(S + "loop2", S + "loop1"),
             redirecting(S + "gone", "https://elsewhere.test/x", 1, 404),
             redirecting(S + "tocanon", S + "canon"), canonical_to(page_summary(S + "canon"), S + "ok"),
             with(redirecting("https://ext.test/r", S + "ok", 5), 0, flags::is_internal)});
  const auto found = site.structure();
  // Tells a missing finding (nullopt) from one without a detail (an empty string), so comparing
  // with "" still demands that the finding exists.
  auto has = [&](const std::string& id, const std::string& url) -> std::optional<std::string> {
    for (const auto& f : found) {
      if (f.issue_id == id && f.url == url) return f.detail.value_or("");
    }
    return std::nullopt;
  };
  EXPECT_EQ(has("response_codes.redirect_chain", S + "r3"), "3 redirects");
  EXPECT_FALSE(has("response_codes.redirect_to_error", S + "r3"));
  EXPECT_EQ(has("response_codes.redirect_loop", S + "loop1"), "");
  EXPECT_FALSE(has("response_codes.redirect_chain", S + "loop1"));
  EXPECT_EQ(has("response_codes.redirect_to_error", S + "gone"), "ends in 404");
  // The redirect itself is a single hop to a 200 page; what is reported is that its target,
  // "canon", names "ok" as its canonical.
  EXPECT_EQ(has("response_codes.redirect_canonical_chain", S + "tocanon"),
            S + "canon is canonicalised elsewhere");
  EXPECT_FALSE(has("response_codes.redirect_chain", "https://ext.test/r"));
}

// No URL repeats here: r1000 leads through 70 redirects to r1070, which answers 200. The first
// page is still expected as a loop, which pins down that following a chain stops after a bounded
// number of steps.
TEST(SiteStructure, LongRedirectChainsCountAsLoops) {
  std::vector<PageSummary> pages;
  for (int i = 0; i < 70; ++i) {
    // Starting at 1000 keeps every number at four digits, so URL order equals chain order and
    // r1000 is the first page after sorting.
    pages.push_back(redirecting(S + "r" + std::to_string(1000 + i), S + "r" + std::to_string(1001 + i)));
  }
  pages.push_back(page_summary(S + "r1070"));
  Site site(pages);
  const auto found = site.structure();
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found[0], (Finding{"response_codes.redirect_loop", S + "r1000", std::nullopt}));
}

TEST(SiteStructure, Canonicals) {
  // a -> b -> c: a chain; x <-> y: a loop; z -> redirecting; w -> plain
  // canonicalised target that answers 200; f names a file: no crawler fetches.
  PageSummary invalid_canonical = with(page_summary(S + "f"), flags::canonical_invalid);
  // Set directly instead of through canonical_to, so the page stays indexable and only the
  // canonical_invalid flag marks it.
  invalid_canonical.canonical_url = "file:///usr/share/doc/f.html";
  Site site({canonical_to(page_summary(S + "a"), S + "b"), canonical_to(page_summary(S + "b"), S + "c"),
             page_summary(S + "c"), canonical_to(page_summary(S + "x"), S + "y"),
             canonical_to(page_summary(S + "y"), S + "x"), canonical_to(page_summary(S + "z"), S + "moved"),
             redirecting(S + "moved", S + "c"), with(page_summary(S), flags::is_start_url), invalid_canonical});
  // "b" is a canonical target like "c" and "x", but one inlink is enough to keep it out of the
  // unlinked findings.
  site.inlinks(S + "b", 1);
  const auto found = site.structure();
  std::vector<Finding> canonicals;
  for (const auto& f : found) {
    if (f.issue_id.starts_with("canonicals.")) canonicals.push_back(f);
  }
  // Findings about a page's own canonical come first, by page URL; the unlinked targets follow,
  // again by URL. "b" has no entry because its target "c" is a plain page, and "x" and "y" appear
  // in both groups.
  const std::vector<Finding> want = {
      {"canonicals.canonical_chain", S + "a", S + "b is canonicalised to another URL"},
      {"canonicals.non_indexable_canonical", S + "f", "file:///usr/share/doc/f.html is not an http(s) URL"},
      {"canonicals.canonical_loop", S + "x", "loops through " + S + "y"},
      {"canonicals.canonical_loop", S + "y", "loops through " + S + "x"},
      {"canonicals.non_indexable_canonical", S + "z", S + "moved is not indexable"},
      {"canonicals.unlinked", S + "c", "only reachable through canonical declarations"},
      {"canonicals.unlinked", S + "moved", "only reachable through canonical declarations"},
      {"canonicals.unlinked", S + "x", "only reachable through canonical declarations"},
      {"canonicals.unlinked", S + "y", "only reachable through canonical declarations"},
  };
  EXPECT_EQ(canonicals, want);
}

PageSummary with_hreflang(PageSummary p, std::vector<std::pair<std::string, std::string>> list) {
  // Each pair is a language code and the URL declared for it.
  p.hreflang = std::move(list);
  return p;
}

TEST(SiteStructure, Hreflang) {
  std::vector<std::pair<std::string, std::string>> ten;
  // Ten targets that declare no hreflang themselves, so all ten lack a return link; the expected
  // detail gives the full count but names only the first three.
  for (int i = 0; i < 10; ++i) ten.emplace_back("x" + std::to_string(i), S + "t" + std::to_string(i));
  std::vector<PageSummary> pages = {
      // en and de name each other and themselves: nothing.
      with_hreflang(page_summary(S + "en"), {{"en", S + "en"}, {"de", S + "de"}}),
      with_hreflang(page_summary(S + "de"), {{"DE", S + "de"}, {"en", S + "en"}}),
      // es names fr back as "it", while fr calls itself "fr": inconsistent.
      with_hreflang(page_summary(S + "fr"), {{"fr", S + "fr"}, {"es", S + "es"}, {"es", S + "never"}}),
      with_hreflang(page_summary(S + "es"), {{"es", S + "es"}, {"it", S + "fr"}}),
      with_hreflang(page_summary(S + "many"), ten),
      with_hreflang(page_summary(S + "odd"), {{"a", S + "gone"}, {"b", S + "pdf"}, {"c", S + "noidx"}}),
      page_summary(S + "gone", 404),
      with(page_summary(S + "pdf"), 0, flags::is_html),
      with_hreflang(with(page_summary(S + "noidx"), flags::noindex), {{"c", S + "odd"}}),
  };
  for (int i = 0; i < 10; ++i) pages.push_back(page_summary(S + "t" + std::to_string(i)));
  Site site(pages);
  // One inlink for each page rules out unlinked findings, so that resetting "gone" to 0 below
  // leaves exactly one.
  for (const auto& p : pages) site.inlinks(p.url, 1);
  site.inlinks(S + "gone", 0);
  const auto found = site.structure();
  // "DE" against "de" gives no finding, so codes match regardless of case. Neither does "never",
  // which is not a crawled page, nor "pdf", which is not HTML and owes no return link. "gone" is
  // reported for its status, not for a missing return link.
  const std::vector<Finding> want = {
      {"hreflang.unlinked_urls", S + "gone", "only reachable through hreflang"},
      {"hreflang.inconsistent_return_links", S + "fr", S + "es"},
      {"hreflang.missing_return_links", S + "many",
       "10 URLs, e.g. " + S + "t0, " + S + "t1, " + S + "t2"},
      {"hreflang.noindex_return_links", S + "odd", S + "noidx"},
      {"hreflang.non_200_urls", S + "odd", S + "gone"},
  };
  EXPECT_EQ(found, want);
}

TEST(SiteStructure, Amp) {
  auto amp_ok = with(page_summary(S + "a.amp"), flags::is_amp);
  amp_ok.canonical_url = S + "a";
  auto amp_lost = with(page_summary(S + "b.amp"), flags::is_amp);
  Site site({page_summary(S + "a"), amp_ok, page_summary(S + "b"), amp_lost,
             page_summary(S + "c"), page_summary(S + "c.amp", 500)});
  auto id = [&](const std::string& u) { return index_of(site.pages, u); };
  // The pairs are set directly, as (page, AMP page), because no summary here has an amp_url.
  // "c.amp" has no canonical either, yet its status 500 yields just the non_200 finding.
  site.graph.amp_pairs = {{id(S + "a"), id(S + "a.amp")},
                          {id(S + "b"), id(S + "b.amp")},
                          {id(S + "c"), id(S + "c.amp")}};
  std::sort(site.graph.amp_pairs.begin(), site.graph.amp_pairs.end());
  const std::vector<Finding> want = {
      {"amp.missing_non_amp_return_link", S + "b.amp", S + "b"},
      {"amp.non_200", S + "c", S + "c.amp"},
  };
  EXPECT_EQ(site.structure(), want);
}

TEST(SitemapCoverage, Findings) {
  Site site({with(page_summary(S), flags::is_start_url), page_summary(S + "listed"),
             page_summary(S + "twice"), redirecting(S + "moved", S + "listed"),
             with(page_summary(S + "noindex"), 0, flags::is_indexable), page_summary(S + "missing"),
             with(page_summary(S + "missing-noindex"), 0, flags::is_indexable),
             with(page_summary("https://out.test/"), 0, flags::is_internal)});
  // Without sitemap links, nothing at all.
  EXPECT_TRUE(site.sitemaps().empty());

  site.graph.has_sitemap_links = true;
  // The limit is inclusive: 50000 URLs pass and 50001 are reported.
  site.graph.sitemap_url_counts = {{S + "big.xml", 50001}, {S + "full.xml", 50000}, {S + "a.xml", 3}};
  for (const char* listed : {"", "listed", "moved", "noindex"}) {
    site.graph.stats[index_of(site.pages, S + listed)].sitemap_count = 1;
  }
  site.graph.stats[index_of(site.pages, S + "twice")].sitemap_count = 3;
  // Listed in a sitemap but not internal, so no finding may name it.
  site.graph.stats[index_of(site.pages, "https://out.test/")].sitemap_count = 1;
  site.inlinks(S + "listed", 2);
  // Oversized files come before the pages, which follow in URL order. "listed" is no orphan thanks
  // to its 2 inlinks, and the start page is none even without inlinks. "missing-noindex" is absent
  // because a page that is not indexable need not be listed.
  const std::vector<Finding> want = {
      {"sitemaps.too_many_urls", S + "big.xml", "50001 URLs"},
      {"sitemaps.in_sitemap", S, std::nullopt},
      {"sitemaps.in_sitemap", S + "listed", std::nullopt},
      {"sitemaps.not_in_sitemap", S + "missing", std::nullopt},
      {"sitemaps.in_sitemap", S + "moved", std::nullopt},
      {"sitemaps.non_200_in_sitemap", S + "moved", "status 301"},
      {"sitemaps.orphan_urls", S + "moved", std::nullopt},
      {"sitemaps.in_sitemap", S + "noindex", std::nullopt},
      {"sitemaps.non_indexable_in_sitemap", S + "noindex", std::nullopt},
      {"sitemaps.orphan_urls", S + "noindex", std::nullopt},
      {"sitemaps.in_sitemap", S + "twice", std::nullopt},
      {"sitemaps.in_multiple_sitemaps", S + "twice", "3 sitemaps"},
      {"sitemaps.orphan_urls", S + "twice", std::nullopt},
  };
  EXPECT_EQ(site.sitemaps(), want);
}

}  // namespace
}  // namespace quarnel::analysis
