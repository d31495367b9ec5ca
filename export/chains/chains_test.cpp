/*
 * Checks chain building from stored records through to the finished table. Most tests write a few
 * records to a temporary crawl, build an index from them and compare the hops, end and loop mark
 * of the walks in one or more modes. The table test needs no crawl: it lays out chains made by
 * hand, so it can set statuses freely.
 */
#include "export/chains/chains.h"

#include <gtest/gtest.h>

#include "export/reports/test_tables.h"

namespace quarnel::exporting::chains {
namespace {

using exporting::testing::TestExportCrawl;

// The page data is dropped and no redirect_chain is filled in, so the hop has to come from the
// status and the Location header.
core::PageRecord redirect(const std::string& url, std::uint16_t status, const std::string& to) {
  core::PageRecord r = TestExportCrawl::html_page(url);
  r.data.reset();
  r.fetch.status = status;
  r.fetch.headers = {{"Location", to}};
  return r;
}

core::PageRecord page(const std::string& url, std::optional<std::string> canonical = std::nullopt,
                      std::optional<std::string> refresh = std::nullopt) {
  core::PageRecord r = TestExportCrawl::html_page(url);
  if (canonical) r.data->canonicals = {*canonical};
  if (refresh) {
    r.data->meta_refresh = url;  // the chains read the content, not the target
    r.data->meta_refresh_content = refresh;
  }
  return r;
}

class ChainsTest : public ::testing::Test {
 protected:
  // The reader is kept in the fixture because the returned index points to it and still uses it
  // for final statuses. The flush comes first so that the reader finds the written pages.
  ChainIndex index_of(const std::vector<core::PageRecord>& records) {
    for (const auto& r : records) crawl.write(r);
    crawl.flush();
    reader = exporting::testing::reader_of(crawl);
    auto index = build_chain_index(*reader);
    EXPECT_TRUE(index.ok());
    return std::move(*index);
  }
  TestExportCrawl crawl;
  std::unique_ptr<store::CrawlReader> reader;
};

// Both hops come from the one record of /a: the relative "/b" is resolved against the hop's URL,
// and each hop carries its own redirect status. The final 200 is read from the separate record of
// /c.
TEST_F(ChainsTest, FollowsRecordedHopsToTheCrawledFinalUrl) {
  core::PageRecord a = page("https://c.test/a");
  a.fetch.redirect_chain = {{"https://c.test/a", 301, "/b"}, {"https://c.test/b", 302, "https://c.test/c"}};
  ChainIndex index = index_of({a, page("https://c.test/c")});
  Chain chain = walk_chain(index, "https://c.test/a", 301, ChainMode::redirects);
  EXPECT_EQ(chain.hops, (std::vector<ChainHop>{{"https://c.test/b", 301, HopKind::http_redirect},
                                               {"https://c.test/c", 302, HopKind::http_redirect}}));
  EXPECT_EQ(chain.final_url, "https://c.test/c");
  EXPECT_EQ(chain.final_status, std::optional<std::uint16_t>(200));
  EXPECT_FALSE(chain.is_loop);
}

// One page has both a refresh and a canonical, so the mode alone decides which is followed, and
// the refresh wins when all kinds are allowed. Both hops carry 200, the status of the page that
// holds them.
TEST_F(ChainsTest, ModesChooseRefreshOrCanonicalHops) {
  ChainIndex index = index_of({page("https://c.test/a", "https://c.test/c", "0; url=/b")});
  const Chain redirects = walk_chain(index, "https://c.test/a", 200, ChainMode::redirects);
  ASSERT_EQ(redirects.hops.size(), 1u);
  EXPECT_EQ(redirects.hops[0], (ChainHop{"https://c.test/b", 200, HopKind::meta_refresh}));
  EXPECT_EQ(redirects.final_status, std::nullopt);  // never fetched
  const Chain canonicals = walk_chain(index, "https://c.test/a", 200, ChainMode::canonicals);
  ASSERT_EQ(canonicals.hops.size(), 1u);
  EXPECT_EQ(canonicals.hops[0], (ChainHop{"https://c.test/c", 200, HopKind::canonical}));
  EXPECT_EQ(walk_chain(index, "https://c.test/a", 200, ChainMode::all).hops[0].kind, HopKind::meta_refresh);
}

// A canonical that differs only by its fragment does not point elsewhere, and the 404 page's
// canonical is not read at all. Neither page gets a node, so there is no start to walk from.
TEST_F(ChainsTest, SelfCanonicalsAndNon2xxCanonicalsGiveNoHop) {
  core::PageRecord broken = page("https://c.test/x", "https://c.test/y");
  broken.fetch.status = 404;
  ChainIndex index = index_of({page("https://c.test/a", "https://c.test/a#top"), broken});
  EXPECT_TRUE(collect_chains(index, ChainMode::all).empty());
}

// Each URL of the loop is a start of its own, so one loop gives two chains. Both end where they
// began, after two hops.
TEST_F(ChainsTest, LoopsStopAndAreMarked) {
  ChainIndex index = index_of({redirect("https://c.test/a", 301, "/b"), redirect("https://c.test/b", 301, "/a")});
  std::vector<Chain> chains = collect_chains(index, ChainMode::redirects);
  ASSERT_EQ(chains.size(), 2u);
  EXPECT_EQ(chains[0].start_url, "https://c.test/a");
  EXPECT_EQ(chains[0].hops.size(), 2u);
  EXPECT_TRUE(chains[0].is_loop);
  EXPECT_EQ(chains[0].final_url, "https://c.test/a");
  EXPECT_EQ(chains[1].final_url, "https://c.test/b");
}

// The canonical of /a leads to /r, whose stored answer is 301. Canonical mode stops there with
// that status, while the mode for all kinds also takes the redirect to /z, which has no node and
// ends the walk.
TEST_F(ChainsTest, CanonicalModeStopsAtARedirectingTarget) {
  ChainIndex index = index_of({page("https://c.test/a", "https://c.test/r"), redirect("https://c.test/r", 301, "/z")});
  const Chain chain = walk_chain(index, "https://c.test/a", 200, ChainMode::canonicals);
  ASSERT_EQ(chain.hops.size(), 1u);
  EXPECT_EQ(chain.final_status, std::optional<std::uint16_t>(301));
  const Chain all = walk_chain(index, "https://c.test/a", 200, ChainMode::all);
  EXPECT_EQ(all.hops.size(), 2u);
}

// Eight fixed columns plus three per hop give 11 for no chains and 14 for a longest chain of two.
// A final status of 0 shows as "0" and "No Response", whereas no status leaves the cell empty and
// reads "Not Crawled". The one-hop chain gets three empty cells at the end.
TEST_F(ChainsTest, ChainTableHasAHopColumnSetEvenWithoutChainsAndPadsShortRows) {
  RowTable empty = chain_table({});
  EXPECT_EQ(empty.columns.size(), 11u);
  EXPECT_EQ(empty.columns.back(), "Hop 1 Type");
  Chain one{"https://c.test/a", 301, {{"https://c.test/b", 301, HopKind::http_redirect}}, "https://c.test/b", 0, false};
  Chain two{"https://c.test/x",
            200,
            {{"https://c.test/y", 200, HopKind::canonical}, {"https://c.test/z", 302, HopKind::http_redirect}},
            "https://c.test/z",
            std::nullopt,
            false};
  RowTable table = chain_table({one, two});
  EXPECT_EQ(table.columns.size(), 14u);
  EXPECT_EQ(exporting::testing::texts_of(table),
            (exporting::testing::TextRows{
                {"https://c.test/a", "301", "HTTP Redirect", "1", "False", "https://c.test/b", "0", "No Response",
                 "https://c.test/b", "0", "HTTP Redirect", "", "", ""},
                {"https://c.test/x", "200", "Mixed (Canonical, HTTP Redirect)", "2", "False", "https://c.test/z", "",
                 "Not Crawled", "https://c.test/y", "302", "Canonical", "https://c.test/z", "", "HTTP Redirect"}}));
}

}  // namespace
}  // namespace quarnel::exporting::chains
