/*
 * Runs the grid, filter and findings queries against a real file in a temporary directory through
 * CrawlFileAccess. Pages and a finding go in through the file itself, with no explicit flush, so
 * the queries have to cope with rows that may still be buffered. The reads come before the check
 * on idle connections, which depends on them.
 */
#include "store/crawl_file_access.h"

#include <gtest/gtest.h>

#include "store/filter_vocabulary.h"
#include "store/findings.h"
#include "store/test_support.h"
#include "store/url_grid.h"

namespace quarnel::store {
namespace {

using testing::TempDir;

// Builds a buffered page from the default row, with url, status 200 and title set over it.
PendingPage page(const std::string& url, const std::string& title) {
  PendingPage p;
  p.url = url;
  p.row = default_page_row();
  p.row[col_url] = url;
  p.row[col_status] = std::int64_t{200};
  p.row[col_title] = title;
  p.record_blob = {1, 3, 0};
  return p;
}

TEST(CrawlFileAccess, ReadsSeeBufferedWritesAndGiveConnectionsBack) {
  TempDir dir;
  auto file = CrawlFile::create(dir / "q.quarnel", core::default_crawl_config());
  ASSERT_TRUE(file);
  CrawlFileAccess crawl(*file);
  ASSERT_TRUE((*file)->buffer_page(page("https://s/b", "Beta")));
  ASSERT_TRUE((*file)->buffer_page(page("https://s/a", "Alpha")));
  const Finding finding{"h1.missing", "https://s/b", std::nullopt};
  ASSERT_TRUE((*file)->write_findings({&finding, 1}));

  UrlQuery q;
  q.sort_by = "title";
  q.limit = 10;
  auto rows = query_urls(crawl, q);
  ASSERT_TRUE(rows) << rows.error().to_string();
  ASSERT_EQ(rows->rows.size(), 2u);
  // The page titled Alpha was buffered second but sorts ahead of Beta, so the order comes from the
  // title.
  EXPECT_EQ(rows->rows[0].url, "https://s/a");
  EXPECT_EQ(rows->total, 2u);

  auto counts = filter_counts(crawl);
  ASSERT_TRUE(counts);
  EXPECT_EQ(counts->back(), (FilterCount{"h1.missing", 1}));

  ASSERT_TRUE(accept_finding(crawl, "h1.missing", std::string("https://s/b"), "ok"));
  auto accepted = accepted_findings(crawl);
  ASSERT_TRUE(accepted);
  ASSERT_EQ(accepted->size(), 1u);
  EXPECT_EQ((*accepted)[0].shelved_urls, 1);
  EXPECT_LE((*file)->idle_read_connections(), 8u);
  // At least one idle connection means the reads above returned theirs to the pool.
  EXPECT_GE((*file)->idle_read_connections(), 1u);

  ASSERT_TRUE(crawl.ensure_sort_index("title"));
  EXPECT_TRUE(crawl.has_sort_index("title"));
  ASSERT_TRUE((*file)->close());
}

}  // namespace
}  // namespace quarnel::store
