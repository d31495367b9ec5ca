/*
 * Tests the link graph by building small crawls from hand-written pages and links and checking
 * counters, findings, hyperlinks and scores. The fixture's build() sorts the pages, stores the
 * links, builds and finishes the graph, then repeats this through the URL ids and requires equal
 * results, so nearly every test below covers both ways of finding link ends. It leaves the sorted
 * pages in the fixture, where stats() and findings_of() look them up, so build() has to run before
 * either. Two score tests recompute the expected values with the score functions from an edge list
 * and compare them exactly.
 */
#include "analysis/site/link_graph.h"

#include <gtest/gtest.h>

#include <map>

#include "analysis/site/link_score.h"
#include "analysis/site/summary_builders.h"
#include "analysis/site/test_crawl.h"

namespace quarnel::analysis {
namespace {

using core::LinkKind;
using testing::index_of;
using testing::link;
using testing::page_summary;
using testing::with;
namespace flags = summary_flag;

// Ends in a slash, so S alone is the root page and S + "a" a page directly below it.
const std::string S = "https://shop.test/";

// GoogleTest makes a new fixture for each test, so the crawl store starts without links from
// earlier tests.
class LinkGraphTest : public ::testing::Test {
 protected:
  // From the URL texts, and checked against the graph from the URL ids.
  LinkGraph build(std::vector<PageSummary> pages, const std::vector<core::Link>& links) {
    // A page index is a position in this sorted vector. The index, both graphs and the helpers
    // below rely on the same order, so it is set first and left alone afterwards.
    summaries = testing::sorted(std::move(pages));
    crawl.add_links(links);
    UrlIndex index(summaries);
    auto graph = build_link_graph(crawl.io(), summaries, index, nullptr);
    EXPECT_TRUE(graph) << (graph ? "" : graph.error().to_string());
    // Unique inlinks, hyperlinks and link scores do not exist until this call; before it the graph
    // holds only the runs of the scan.
    finish_link_graph(*graph, summaries);
    // A finished graph gives the scan's runs back, not only empties them:
    // at a million pages they are hundreds of megabytes.
    EXPECT_EQ(graph->runs.capacity(), 0u);
    EXPECT_EQ(graph->run_targets.capacity(), 0u);
    EXPECT_EQ(graph->run_kinds.capacity(), 0u);
    EXPECT_EQ(graph->sitemap_pairs.capacity(), 0u);

    // The ids are those the crawl store gave the URLs, so they can be read only after add_links().
    std::map<std::string, std::int64_t> id_of;
    EXPECT_TRUE(crawl.file().all_urls([&](std::int64_t id, std::string_view url) {
      id_of.emplace(std::string(url), id);
      return true;
    }));
    std::vector<std::int64_t> ids;
    // One id per page, in page order. A page whose URL the store does not hold, such as one that
    // no link mentions, gets 0.
    for (const PageSummary& s : summaries) ids.push_back(id_of.contains(s.url) ? id_of[s.url] : 0);
    auto by_id = build_link_graph(crawl.io(), summaries, ids, index, nullptr);
    EXPECT_TRUE(by_id) << (by_id ? "" : by_id.error().to_string());
    finish_link_graph(*by_id, summaries);
    // Compares whole LinkStats, link score included, so the two builds must agree to the last bit.
    EXPECT_EQ(by_id->stats, graph->stats);
    EXPECT_EQ(by_id->hyperlink_pairs(), graph->hyperlink_pairs());
    EXPECT_EQ(by_id->amp_pairs, graph->amp_pairs);
    // Compared as a sequence: both builds must report the issues in the same order too.
    EXPECT_EQ(by_id->issues, graph->issues);
    EXPECT_EQ(by_id->sitemap_url_counts, graph->sitemap_url_counts);
    EXPECT_EQ(by_id->has_sitemap_links, graph->has_sitemap_links);
    return std::move(*graph);
  }
  // Looks the URL up in the pages of the last build(), so g must come from that call. The
  // reference points into g.
  const LinkStats& stats(const LinkGraph& g, const std::string& url) {
    return g.stats.at(index_of(summaries, url));
  }
  std::vector<Finding> findings_of(const LinkGraph& g) {
    std::vector<Finding> out;
    link_findings(g, summaries, out);
    return out;
  }

  testing::TestCrawl crawl;
  std::vector<PageSummary> summaries;
};

TEST_F(LinkGraphTest, Counters) {
  // The third argument of with() takes flags away: this page is crawled but not internal.
  const auto external = with(page_summary("https://other.test/x"), 0, flags::is_internal);
  const auto g = build({page_summary(S + "a"), page_summary(S + "b"), external},
                       {
                           link(S + "a", S + "b"),
                           link(S + "a", S + "b"),
                           link(S + "a", S + "a"),                  // self-link
                           link(S + "a", S + "uncrawled"),          // same host
                           link(S + "a", "https://else.test/y"),    // other host
                           link(S + "a", S + "b#frag"),             // resolves without fragment
                           link("https://other.test/x", S + "b"),   // external source
                           link(S + "nowhere", S + "b"),            // source not crawled
                           link(S + "a", S + "b", LinkKind::canonical),
                           link(S + "b", "https://other.test/x"),   // crawled external target
                       });
  const LinkStats& a = stats(g, S + "a");
  // Six of a's seven links: b twice, itself, the uncrawled page, the other host and b#frag. The
  // canonical does not count. A self-link is thus an outlink, though a's inlinks stay 0 below.
  EXPECT_EQ(a.outlinks, 6u);
  EXPECT_EQ(a.external_outlinks, 1u);
  EXPECT_EQ(a.inlinks, 0u);
  const LinkStats& b = stats(g, S + "b");
  // The two plain links and b#frag. The links from the external page and from the uncrawled source
  // add nothing, and all three come from a, so there is one unique inlink.
  EXPECT_EQ(b.inlinks, 3u);
  EXPECT_EQ(b.unique_inlinks, 1u);
  EXPECT_EQ(b.outlinks, 1u);
  EXPECT_EQ(b.external_outlinks, 1u);
  EXPECT_EQ(stats(g, "https://other.test/x").inlinks, 1u);
  EXPECT_FALSE(stats(g, "https://other.test/x").link_score);
  // One score edge, a to b: a scores 0, b 100.
  EXPECT_EQ(a.link_score, 0.0);
  EXPECT_EQ(b.link_score, 100.0);
  const PageIndex ia = index_of(summaries, S + "a"), ib = index_of(summaries, S + "b"),
                  ix = index_of(summaries, "https://other.test/x");
  // Neither the self-link nor the link from the external page becomes a hyperlink, while the
  // external page is kept as a target.
  EXPECT_EQ(g.hyperlink_pairs(), (std::vector<PagePair>{{ia, ib}, {ib, ix}}));
}

TEST_F(LinkGraphTest, IssuesOfLinkTargets) {
  // Both a 404 and blocked by robots: the expected findings list it as a blocked resource only,
  // not as a broken image as well.
  const auto blocked_404 = with(page_summary(S + "blocked.png", 404), flags::blocked_by_robots);
  const auto redirect = with(page_summary(S + "moved", 301), flags::is_redirect);
  const auto noindex = with(page_summary(S + "noindex"), flags::noindex, flags::is_indexable);
  // Status 0 stands for a page that never answered, and counts as a broken image. The 304 page is
  // in the 3xx range but yields no finding.
  const auto g = build(
      {page_summary(S), blocked_404, page_summary(S + "never.png", 0), redirect, noindex,
       page_summary(S + "same", 304), with(page_summary(S + "blocked.js"), flags::blocked_by_robots)},
      {link(S, S + "blocked.png", LinkKind::image), link(S, S + "never.png", LinkKind::image),
       link(S, S + "moved"), link(S, S + "noindex"), link(S, S + "same"),
       link(S, S + "blocked.js", LinkKind::js)});
  // Findings come in order of id, and targets within one in page order: blocked.js stands before
  // blocked.png although its link was stored last.
  const std::vector<Finding> expected = {
      {"images.broken_images", S, S + "never.png"},
      {"javascript.pages_with_blocked_resources", S, S + "blocked.js, " + S + "blocked.png"},
      {"links.to_non_indexable", S, S + "noindex"},
      {"links.to_redirect", S, S + "moved"},
  };
  EXPECT_EQ(findings_of(g), expected);
}

TEST_F(LinkGraphTest, FollowAndIndexabilityOfInlinks) {
  const auto noindex_a = with(page_summary(S + "n1"), flags::noindex, flags::is_indexable);
  const auto noindex_b = with(page_summary(S + "n2"), flags::nofollow, flags::is_indexable);
  // "both" has one inlink from the indexable root, which is enough to keep it out of the
  // non-indexable finding. "hidden" has none.
  const auto g = build({page_summary(S), page_summary(S + "both"), page_summary(S + "hidden"),
                        noindex_a, noindex_b},
                       {
                           link(S, S + "both"),
                           link(S + "n1", S + "both", LinkKind::hyperlink, true),
                           // Reached only by nofollow links from non-indexable pages.
                           link(S + "n1", S + "hidden", LinkKind::hyperlink, true),
                           link(S + "n2", S + "hidden"),  // page-level nofollow
                       });
  EXPECT_EQ(stats(g, S + "hidden").nofollow_inlinks, 2u);
  EXPECT_EQ(stats(g, S + "hidden").inlinks_from_non_indexable, 2u);
  const std::vector<Finding> expected = {
      {"links.follow_and_nofollow_inlinks", S + "both", "1 follow, 1 nofollow"},
      {"links.nofollow_inlinks_only", S + "hidden", "2 nofollow inlink(s)"},
      {"links.non_indexable_inlinks_only", S + "hidden", "2 inlink(s) from non-indexable pages"},
  };
  EXPECT_EQ(findings_of(g), expected);
  // No score edge reached "hidden": it scores as low as the unlinked pages.
  EXPECT_EQ(stats(g, S + "hidden").link_score, stats(g, S).link_score);
}

TEST_F(LinkGraphTest, SitemapListings) {
  const auto g = build({page_summary(S + "a"), page_summary(S + "b")},
                       {
                           link(S + "sitemap1.xml", S + "a", LinkKind::sitemap),
                           link(S + "sitemap1.xml", S + "a", LinkKind::sitemap),
                           link(S + "sitemap2.xml", S + "a", LinkKind::sitemap),
                           link(S + "sitemap2.xml", S + "gone", LinkKind::sitemap),
                       });
  EXPECT_TRUE(g.has_sitemap_links);
  // sitemap1.xml lists the page twice but is one file, so the count is 2 and not 3.
  EXPECT_EQ(stats(g, S + "a").sitemap_count, 2u);
  EXPECT_EQ(stats(g, S + "b").sitemap_count, 0u);
  EXPECT_EQ(stats(g, S + "a").inlinks, 0u);
  // The count per file is of entries: the repeated one counts again here, and the uncrawled "gone"
  // counts for sitemap2.xml.
  EXPECT_EQ(g.sitemap_url_counts.at(S + "sitemap1.xml"), 2u);
  EXPECT_EQ(g.sitemap_url_counts.at(S + "sitemap2.xml"), 2u);
}

TEST_F(LinkGraphTest, PairFindingsListThreeTargetsAndCountTheRest) {
  std::vector<PageSummary> pages = {page_summary(S)};
  std::vector<core::Link> links;
  // Links are stored from e to a, so the a, b, c in the detail shows that targets are put in page
  // order before the first three are taken.
  for (char c : std::string("edcba")) {
    pages.push_back(page_summary(S + c + ".png", 404));
    links.push_back(link(S, S + c + ".png", LinkKind::image));
  }
  const auto g = build(pages, links);
  // The 5 is the total of targets, including the three named.
  const std::vector<Finding> expected = {
      {"images.broken_images", S, "5 URLs, e.g. " + S + "a.png, " + S + "b.png, " + S + "c.png"}};
  EXPECT_EQ(findings_of(g), expected);
}

// A source whose links are stored in two runs counts its targets once.
TEST_F(LinkGraphTest, LinksOfOneSourceInSeveralRuns) {
  // The stored order gives three runs: a, b, then a again. The first reaches c by an image only
  // and the second by a hyperlink, so the pair (a, c) appears only if the kinds of both runs are
  // joined.
  const auto g = build({page_summary(S + "a"), page_summary(S + "b"), page_summary(S + "c")},
                       {link(S + "a", S + "b"), link(S + "a", S + "c", LinkKind::image), link(S + "b", S + "c"),
                        link(S + "a", S + "b"), link(S + "a", S + "c"), link(S + "a", S + "b", LinkKind::amp)});
  EXPECT_EQ(stats(g, S + "b").unique_inlinks, 1u);
  // Two hyperlinks and the AMP link: an AMP link counts as an inlink as well as giving an AMP
  // pair.
  EXPECT_EQ(stats(g, S + "b").inlinks, 3u);
  EXPECT_EQ(stats(g, S + "c").unique_inlinks, 2u);
  const PageIndex a = index_of(summaries, S + "a"), b = index_of(summaries, S + "b"),
                  c = index_of(summaries, S + "c");
  EXPECT_EQ(g.hyperlink_pairs(), (std::vector<PagePair>{{a, b}, {a, c}, {b, c}}));
  EXPECT_EQ(g.amp_pairs, (std::vector<PagePair>{{a, b}}));
}

// The scores of a finished graph are those of its followed hyperlinks
// between internal pages as an edge list, to the last bit: sources in
// several runs, nofollow, page-level nofollow, self, image, external and
// AMP links among them.
TEST_F(LinkGraphTest, LinkScoresAreThoseOfTheScoreEdgeList) {
  std::vector<PageSummary> pages;
  for (int i = 0; i < 12; ++i) pages.push_back(page_summary(S + "p" + std::to_string(i)));
  pages.push_back(with(page_summary(S + "quiet"), flags::nofollow));
  pages.push_back(with(page_summary("https://other.test/x"), 0, flags::is_internal));
  std::vector<core::Link> links;
  for (int i = 0; i < 12; ++i) {
    const std::string from = S + "p" + std::to_string(i);
    // The targets come from modular steps, so pages get different sources. For i = 5 this line and
    // the next both give p2, a repeat within one run.
    links.push_back(link(from, S + "p" + std::to_string((i * 5 + 1) % 12)));
    links.push_back(link(from, S + "p" + std::to_string((i * 7 + 3) % 12), LinkKind::hyperlink, i % 3 == 0));
    links.push_back(link(from, S + "p" + std::to_string((i + 2) % 12), LinkKind::image));
    links.push_back(link(from, from));
    links.push_back(link(from, "https://other.test/x"));
    links.push_back(link(from, S + "quiet"));
  }
  for (int i = 0; i < 12; i += 2) {
    // A second run of the same sources, one target again and one new.
    links.push_back(link(S + "p" + std::to_string(i), S + "p" + std::to_string((i * 5 + 1) % 12)));
    links.push_back(link(S + "p" + std::to_string(i), S + "p" + std::to_string((i + 4) % 12)));
    links.push_back(link(S + "p" + std::to_string(i), S + "p" + std::to_string((i + 6) % 12), LinkKind::amp));
  }
  links.push_back(link(S + "quiet", S + "p0"));
  links.push_back(link("https://other.test/x", S + "p1"));
  const auto g = build(pages, links);

  // Score nodes number the internal pages without gaps, in page order. kNoPage marks an external
  // page, which has no node.
  std::vector<std::uint32_t> node(summaries.size(), kNoPage);
  std::uint32_t nodes = 0;
  for (PageIndex i = 0; i < summaries.size(); ++i) {
    if (summaries[i].has(flags::is_internal)) node[i] = nodes++;
  }
  std::vector<ScoreEdge> edges;
  for (const core::Link& l : links) {
    const PageIndex from = index_of(summaries, l.from), to = index_of(summaries, l.to);
    // Nofollow counts on the link or on its whole source page, so the link from "quiet" to p0
    // gives no edge.
    if (l.kind != LinkKind::hyperlink || l.nofollow || summaries[from].has(flags::nofollow)) continue;
    if (node[from] == kNoPage || node[to] == kNoPage) continue;
    // Repeats stay in this list, while the graph holds each hyperlink once, so equal scores also
    // require that a repeated link adds no weight.
    edges.emplace_back(node[from], node[to]);
  }
  // The results are compared exactly, so these parameters have to agree with those the graph
  // scores with.
  const auto want = scale_link_scores(compute_link_score(nodes, edges, 0.85, 100, 1e-10));
  std::size_t compared = 0;
  for (PageIndex i = 0; i < summaries.size(); ++i) {
    if (node[i] == kNoPage) {
      EXPECT_FALSE(g.stats[i].link_score);
      continue;
    }
    ASSERT_TRUE(g.stats[i].link_score) << summaries[i].url;
    EXPECT_EQ(*g.stats[i].link_score, want[node[i]]) << summaries[i].url;
    ++compared;
  }
  // The twelve numbered pages and "quiet", which is internal and scored although its own links are
  // not followed.
  EXPECT_EQ(compared, 13u);
  // Not all alike: the test tells edges apart.
  EXPECT_NE(*g.stats[index_of(summaries, S + "p0")].link_score, *g.stats[index_of(summaries, S + "p1")].link_score);
}

// A start URL where nothing listens holds no rank, not the 100 of a single
// node.
TEST_F(LinkGraphTest, AStartPageThatNeverAnsweredHoldsNoRank) {
  const auto g = build({page_summary(S, 0)}, {});
  EXPECT_FALSE(stats(g, S).link_score);
}

// Links to a page that never answered still spend their weight, so the
// others keep the ranks of the whole walk; that page holds none.
TEST_F(LinkGraphTest, ALinkedPageThatNeverAnsweredHoldsNoRank) {
  const auto g = build({page_summary(S + "a"), page_summary(S + "b"), page_summary(S + "down", 0)},
                       {link(S + "a", S + "b"), link(S + "a", S + "down"), link(S + "b", S + "a")});
  EXPECT_FALSE(stats(g, S + "down").link_score);
  // Nodes 0, 1 and 2 are a, b and down. The edge to down matters: without it a and b would link
  // only to each other and rank alike. The value for down is computed here, but the graph must
  // leave it out.
  const auto want = scale_link_scores(compute_link_score(3, std::vector<ScoreEdge>{{0, 1}, {0, 2}, {1, 0}}, 0.85, 100, 1e-10));
  EXPECT_EQ(stats(g, S + "a").link_score, want[0]);
  EXPECT_EQ(stats(g, S + "b").link_score, want[1]);
}

// The port belongs to the authority, a '?' ends it even without a slash, and a URL without "://"
// comes back whole.
TEST(UrlAuthority, Cases) {
  EXPECT_EQ(url_authority("https://a.test:8080/x?y#z"), "a.test:8080");
  EXPECT_EQ(url_authority("https://a.test?q"), "a.test");
  EXPECT_EQ(url_authority("mailto:x@y"), "mailto:x@y");
}

}  // namespace
}  // namespace quarnel::analysis
