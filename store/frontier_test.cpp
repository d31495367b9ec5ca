#include <gtest/gtest.h>

#include <ostream>

#include "store/crawl_file.h"
#include "store/test_support.h"

namespace quarnel::store {

// Failures show the entries, not their bytes.
void PrintTo(const FrontierEntry& entry, std::ostream* os) {
  *os << "{" << entry.url << ", depth " << entry.depth << (entry.linked ? "" : ", unlinked");
  if (entry.redirects) *os << ", " << entry.redirects << " redirects";
  *os << "}";
}

namespace {

using testing::query_int;
using testing::raw_open;
using testing::TempDir;

class Frontier : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_ / "f.quarnel";
    auto f = CrawlFile::create(path_, core::default_crawl_config());
    ASSERT_TRUE(f.ok());
    file_ = *f;
  }
  std::uint64_t enqueue(std::vector<FrontierEntry> entries) {
    auto added = file_->enqueue(entries);
    EXPECT_TRUE(added.ok()) << added.error().to_string();
    return added.ok() ? *added : 0;
  }
  std::vector<FrontierEntry> claim(std::uint64_t n) {
    auto claimed = file_->claim_frontier(n);
    EXPECT_TRUE(claimed.ok()) << claimed.error().to_string();
    return claimed.ok() ? *claimed : std::vector<FrontierEntry>{};
  }
  std::int64_t rows_in(int state) {
    auto db = raw_open(path_, sqlite::OpenMode::read_only);
    return query_int(*db, "SELECT COUNT(*) FROM frontier WHERE state=" + std::to_string(state));
  }
  void add_page(const std::string& url) {
    PendingPage page;
    page.url = url;
    page.row = default_page_row();
    page.row[col_url] = url;
    page.record_blob = {1, 3, 0};
    ASSERT_TRUE(file_->buffer_page(std::move(page)).ok());
    auto flushed = file_->flush_pending();
    ASSERT_TRUE(flushed.ok()) << flushed.error().to_string();
  }

  TempDir dir_;
  std::filesystem::path path_;
  std::shared_ptr<CrawlFile> file_;
};

TEST_F(Frontier, AUrlIsQueuedOnceWithItsFirstDepth) {
  EXPECT_EQ(enqueue({{"https://a/", 3}}), 1u);
  EXPECT_EQ(enqueue({{"https://a/", 1}}), 0u);
  EXPECT_EQ(file_->queued_count(), 1);
  EXPECT_EQ(claim(5), (std::vector<FrontierEntry>{{"https://a/", 3}}));
  EXPECT_EQ(enqueue({}), 0u);
}

TEST_F(Frontier, AUrlWithAPageGetsNoRowButIsKnown) {
  add_page("https://a/done");
  EXPECT_EQ(enqueue({{"https://a/done", 0}}), 0u);
  EXPECT_EQ(rows_in(0), 0);
  EXPECT_TRUE(*file_->is_known_url("https://a/done"));
  EXPECT_FALSE(*file_->is_known_url("https://a/done/"));
  EXPECT_FALSE(*file_->is_known_url("https://a/'); DROP TABLE urls; --"));
}

TEST_F(Frontier, ClaimsByDepthThenId) {
  // ids 1..4 in insertion order with depths 2, 0, 1, 0
  enqueue({{"https://a/10", 2}, {"https://a/11", 0}, {"https://a/12", 1}, {"https://a/13", 0}});
  EXPECT_EQ(claim(3), (std::vector<FrontierEntry>{
                          {"https://a/11", 0}, {"https://a/13", 0}, {"https://a/12", 1}}));
  EXPECT_EQ(file_->queued_count(), 1);
  EXPECT_EQ(file_->in_flight_count(), 3);
  EXPECT_EQ(claim(3), (std::vector<FrontierEntry>{{"https://a/10", 2}}));
  EXPECT_TRUE(claim(3).empty());  // all claimed: nothing, no counter moves
  EXPECT_EQ(file_->queued_count(), 0);
  EXPECT_EQ(file_->in_flight_count(), 4);
  EXPECT_TRUE(claim(0).empty());
}

// A URL no link from the start reaches (a sitemap's) keeps that through the
// file, and waits behind every linked URL whatever its depth.
TEST_F(Frontier, UnlinkedRowsComeAfterLinkedOnesAndStayUnlinked) {
  enqueue({{"https://a/map", 1, false}, {"https://a/deep", 7}, {"https://a/map-child", 2, false}});
  ASSERT_TRUE(file_->close().ok());
  auto reopened = CrawlFile::open(path_);
  ASSERT_TRUE(reopened.ok());
  file_ = *reopened;
  EXPECT_EQ(claim(5), (std::vector<FrontierEntry>{
                          {"https://a/deep", 7}, {"https://a/map", 1, false}, {"https://a/map-child", 2, false}}));
}

// A URL that only redirects led to keeps its chain's length through a
// reopened file, a claimed row's as well; a link to it, offered while it
// waits, makes it a plain URL, in memory and in the file.
TEST_F(Frontier, RedirectChainsOutliveTheFileAndALinkEndsThem) {
  enqueue({{"https://a/r2", 1, true, 2}, {"https://a/r5", 1, true, 5}, {"https://a/r1", 2, true, 1},
           {"https://a/plain", 3}});
  EXPECT_EQ(enqueue({{"https://a/r5", 1}}), 0u);  // a link: no new row, a plain one
  EXPECT_EQ(claim(1), (std::vector<FrontierEntry>{{"https://a/r2", 1, true, 2}}));
  ASSERT_TRUE(file_->close().ok());
  {
    // The claim as an older file recorded it: settled by the next reset.
    auto db = raw_open(path_);
    ASSERT_TRUE(db->exec("UPDATE frontier SET state=1 WHERE url_id=1").ok());
  }
  auto reopened = CrawlFile::open(path_);
  ASSERT_TRUE(reopened.ok());
  file_ = *reopened;
  ASSERT_TRUE(file_->reset_in_flight().ok());
  EXPECT_EQ(claim(5), (std::vector<FrontierEntry>{{"https://a/r2", 1, true, 2},
                                                  {"https://a/r5", 1},
                                                  {"https://a/r1", 2, true, 1},
                                                  {"https://a/plain", 3}}));
  EXPECT_EQ(enqueue({{"https://a/r1", 1}}), 0u);  // claimed meanwhile: plain when queued again
  ASSERT_TRUE(file_->close().ok());
  reopened = CrawlFile::open(path_);
  ASSERT_TRUE(reopened.ok());
  file_ = *reopened;
  EXPECT_EQ(claim(5), (std::vector<FrontierEntry>{{"https://a/r2", 1, true, 2},
                                                  {"https://a/r5", 1},
                                                  {"https://a/r1", 2},
                                                  {"https://a/plain", 3}}));
}

// The same link with the file kept open: the URL, queued or claimed at the
// time, is claimed next without the chain.
TEST_F(Frontier, ALinkEndsAChainInTheOpenFileToo) {
  enqueue({{"https://a/claimed", 1, true, 5}, {"https://a/queued", 1, true, 5}});
  EXPECT_EQ(claim(1), (std::vector<FrontierEntry>{{"https://a/claimed", 1, true, 5}}));
  EXPECT_EQ(enqueue({{"https://a/claimed", 2}, {"https://a/queued", 2}}), 0u);
  ASSERT_TRUE(file_->reset_in_flight().ok());
  EXPECT_EQ(claim(5), (std::vector<FrontierEntry>{{"https://a/claimed", 1}, {"https://a/queued", 1}}));
}

TEST_F(Frontier, AFlushedPageFinishesItsClaimedRow) {
  enqueue({{"https://a/x", 0}, {"https://a/y", 1}});
  claim(1);
  add_page("https://a/x");
  EXPECT_EQ(file_->in_flight_count(), 0);
  EXPECT_EQ(file_->queued_count(), 1);
  add_page("https://a/y");  // never claimed: from queued to done
  EXPECT_EQ(file_->queued_count(), 0);
  add_page("https://a/z");  // no frontier row: no counter moves
  EXPECT_EQ(file_->queued_count(), 0);
  EXPECT_EQ(file_->in_flight_count(), 0);
  EXPECT_EQ(rows_in(2), 2);
}

TEST_F(Frontier, ResetInFlightSettlesClaimedRows) {
  enqueue({{"https://a/1", 0}, {"https://a/2", 0}, {"https://a/3", 0}, {"https://a/4", 1}});
  claim(3);
  // A page handed in but still buffered counts as written.
  PendingPage page;
  page.url = "https://a/2";
  page.row = default_page_row();
  page.row[col_url] = page.url;
  page.record_blob = {1, 3, 0};
  ASSERT_TRUE(file_->buffer_page(std::move(page)).ok());
  ASSERT_TRUE(file_->reset_in_flight().ok());
  EXPECT_EQ(file_->in_flight_count(), 0);
  EXPECT_EQ(file_->queued_count(), 3);
  EXPECT_EQ(rows_in(0), 3);
  EXPECT_EQ(rows_in(2), 1);
  EXPECT_EQ(claim(10).size(), 3u);
}

TEST_F(Frontier, MarkDone) {
  enqueue({{"https://a/1", 0}, {"https://a/2", 0}});
  claim(1);
  const std::vector<std::string> urls = {"https://a/1", "https://a/2", "https://never/seen"};
  ASSERT_TRUE(file_->mark_done(urls).ok());
  EXPECT_EQ(file_->queued_count(), 0);
  EXPECT_EQ(file_->in_flight_count(), 0);
  EXPECT_TRUE(claim(5).empty());
  ASSERT_TRUE(file_->flush_pending().ok());
  EXPECT_EQ(rows_in(2), 2);
  EXPECT_EQ(rows_in(0), 0);
  ASSERT_TRUE(file_->mark_done({}).ok());
}

TEST_F(Frontier, RowsReachTheFileWithTheNextFlush) {
  enqueue({{"https://a/1", 0}, {"https://a/2", 1}});
  EXPECT_EQ(rows_in(0), 0);  // nothing written yet: no transaction per enqueue
  EXPECT_TRUE(*file_->is_known_url("https://a/2"));
  ASSERT_TRUE(file_->flush_pending().ok());
  EXPECT_EQ(rows_in(0), 2);
  auto db = raw_open(path_, sqlite::OpenMode::read_only);
  EXPECT_EQ(query_int(*db, "SELECT depth FROM frontier f JOIN urls u ON u.id=f.url_id "
                           "WHERE u.url='https://a/2'"),
            1);
}

TEST_F(Frontier, ClaimsAreNotWrittenSoAReopenedFileHasThemQueued) {
  enqueue({{"https://a/1", 0}, {"https://a/2", 0}, {"https://a/3", 0}});
  claim(1);
  ASSERT_TRUE(file_->close().ok());
  {
    // A claim as an older file recorded it.
    auto db = raw_open(path_);
    ASSERT_TRUE(db->exec("UPDATE frontier SET state=1 WHERE url_id=3").ok());
  }
  auto reopened = CrawlFile::open(path_);
  ASSERT_TRUE(reopened.ok());
  EXPECT_EQ((*reopened)->queued_count(), 2);
  EXPECT_EQ((*reopened)->in_flight_count(), 1);
  file_ = *reopened;
  EXPECT_EQ(claim(5), (std::vector<FrontierEntry>{{"https://a/1", 0}, {"https://a/2", 0}}));
  ASSERT_TRUE(file_->reset_in_flight().ok());
  EXPECT_EQ(file_->in_flight_count(), 0);
  EXPECT_EQ(claim(5), (std::vector<FrontierEntry>{
                          {"https://a/1", 0}, {"https://a/2", 0}, {"https://a/3", 0}}));
  EXPECT_EQ(rows_in(1), 0);
}

// A write from outside the buffer may add URLs through SQL while the index
// hands out ids: neither takes an id the other gave.
TEST_F(Frontier, UrlsAddedThroughSqlKeepTheirIdsAndTheIndexLearnsThem) {
  enqueue({{"https://a/queued", 0}});  // id 1, not yet in the file
  std::int64_t outside_id = 0;
  {
    auto writer = file_->lock_writer();
    ASSERT_TRUE(writer.ok());
    UrlIdCache cache;
    auto id = CrawlFile::url_id(writer->connection(), cache, "https://a/outside");
    ASSERT_TRUE(id.ok());
    outside_id = *id;
  }
  EXPECT_EQ(outside_id, 2);
  enqueue({{"https://a/outside", 1}, {"https://a/new", 1}});
  ASSERT_TRUE(file_->flush_pending().ok());
  auto db = raw_open(path_, sqlite::OpenMode::read_only);
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM urls"), 3);
  EXPECT_EQ(query_int(*db, "SELECT id FROM urls WHERE url='https://a/new'"), 3);
  EXPECT_EQ(query_int(*db, "SELECT depth FROM frontier WHERE url_id=2"), 1);
  EXPECT_EQ(rows_in(0), 3);
}

TEST_F(Frontier, SitemapUrlsAreKeyedByUrlAndSitemap) {
  const std::vector<SitemapUrl> first = {
      {"https://a/p", "https://a/s1.xml", "2024-01-01", "daily", 0.5},
      {"https://a/p", "https://a/s2.xml", std::nullopt, std::nullopt, std::nullopt}};
  ASSERT_TRUE(file_->store_sitemap_urls(first).ok());
  const std::vector<SitemapUrl> again = {
      {"https://a/p", "https://a/s1.xml", "2025-01-01", std::nullopt, std::nullopt}};
  ASSERT_TRUE(file_->store_sitemap_urls(again).ok());
  auto db = raw_open(path_, sqlite::OpenMode::read_only);
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM sitemap_urls"), 2);
  EXPECT_EQ(testing::query_text(*db, "SELECT lastmod FROM sitemap_urls WHERE sitemap LIKE '%s1%'"),
            "2025-01-01");
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM sitemap_urls WHERE priority IS NULL"), 2);
}

}  // namespace
}  // namespace quarnel::store
