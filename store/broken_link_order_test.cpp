/*
 * Holds BrokenLinkOrder to the plain table query: for each filter, search and sort tried, its
 * pages laid end to end must equal what broken_link_rows returns in one read. The other tests
 * cover the sorting of encoded addresses and how long a kept order lives, first with a version set
 * by hand, then with a real crawl file whose version moves when its buffer is written.
 */
#include "store/broken_link_order.h"

#include <gtest/gtest.h>

#include "store/crawl_file.h"
#include "store/crawl_file_access.h"
#include "store/test_crawl_db.h"
#include "testing/temp_dir.h"

namespace quarnel::store {
namespace {

using testing::TestCrawlAccess;
using testing::TestCrawlDb;

// A crawl whose broken links tie on every column but one, so each sort and
// its tie-breaks decide the order: statuses, scopes, anchors (NULL, empty,
// shared, upper and lower case), kinds, positions and nofollow all repeat.
void fill(TestCrawlDb& db) {
  static const char* kTargets[][2] = {
      {"https://s/gone", "status=404"},         {"https://s/Gone", "status=404, is_internal=1"},
      {"https://s/err", "status=500"},          {"https://x/dead", "status=0, is_internal=0"},
      {"https://x/blocked", "status=0, blocked=1"}, {"https://s/ok", "status=200"},
      {"https://s/410", "status=410, is_internal=0"},
  };
  for (const auto& t : kTargets) db.add_page(t[0], t[1]);
  // SQL literals, quotes included, which is how NULL and text can share one array.
  static const char* kAnchors[] = {"NULL", "''", "'Read'", "'read'", "'Read'", "'zz'"};
  for (int i = 0; i < 60; ++i) {
    // Link 2, for instance, runs from p1 (14 % 13) to err with anchor 'Read', position 2, nofollow
    // 0 and kind 0. The source repeats every 13 links and the target every 7, so within 60 links
    // no pair of the two comes twice (that would take 91), and the two addresses settle every tie.
    const std::string from = "https://s/p" + std::to_string((i * 7) % 13);
    const std::string to = kTargets[i % 7][0];
    db.add_link(from, to, "anchor, position, nofollow, kind",
                std::string(kAnchors[i % 6]) + "," + std::to_string(i % 4) + "," + std::to_string(i % 3 == 0) + "," +
                    std::to_string(i % 2));
  }
}

std::vector<BrokenLinkRow> all_rows(StoreResult<BrokenLinkPage> page) {
  EXPECT_TRUE(page) << page.error().to_string();
  return page ? page->rows : std::vector<BrokenLinkRow>{};
}

TEST(BrokenLinkOrder, GivesTheRowsAndTotalsOfTheTableQueryForEveryFilterSortAndSearch) {
  TestCrawlDb db;
  fill(db);
  TestCrawlAccess crawl(db);
  BrokenLinkOrder order;
  using F = BrokenLinkFilter;
  std::vector<std::optional<std::pair<BrokenLinkSort, bool>>> sorts = {std::nullopt};
  // Counts up to follow, so a sort declared after it would go untested.
  for (int s = 0; s <= static_cast<int>(BrokenLinkSort::follow); ++s) {
    for (bool descending : {false, true}) sorts.push_back(std::pair{static_cast<BrokenLinkSort>(s), descending});
  }
  for (F filter : {F::all, F::internal, F::external, F::client_error, F::server_error, F::no_response}) {
    for (const char* search : {"", "p1", "read"}) {
      for (const auto& sort : sorts) {
        const BrokenLinkQuery q{filter, search, sort};
        const std::string name = "filter " + std::to_string(static_cast<int>(filter)) + " search '" + search +
                                 "' sort " + (sort ? std::to_string(static_cast<int>(sort->first)) : "none");
        auto expected = broken_link_rows(crawl, q, 0, 1000);
        ASSERT_TRUE(expected);
        // Pages of 7 at each offset, as the table asks for windows.
        std::vector<BrokenLinkRow> paged;
        // Runs on past the end on purpose: with a total of 14 the offsets are 0, 7 and 14, and the
        // last page must be empty yet carry the total. The access has no version here, so each
        // page sorts anew, and the pages only join up if the order comes out the same each time.
        for (std::uint64_t offset = 0; offset < expected->total + 7; offset += 7) {
          auto page = order.page(crawl, q, offset, 7);
          ASSERT_TRUE(page) << name;
          EXPECT_EQ(page->total, expected->total) << name;
          paged.insert(paged.end(), page->rows.begin(), page->rows.end());
        }
        EXPECT_EQ(paged, expected->rows) << name;
      }
    }
  }
}

// Addresses sort as the table shows them: "/セ" after "/z", though its stored
// "%E3" comes before "z".
TEST(BrokenLinkOrder, AddressesSortByTheirDecodedForm) {
  TestCrawlDb db;
  const std::string sale = "https://s/%E3%82%BB";  // /セ
  const std::string te = "https://s/%E3%83%86";    // /テ
  db.add_page("https://s/z", "status=404");
  db.add_page(sale, "status=404");
  db.add_link(te, "https://s/z", "anchor", "'a'");
  db.add_link("https://s/a", sale, "anchor", "'b'");
  TestCrawlAccess crawl(db);
  BrokenLinkOrder order;
  // By stored text the addresses with a % after the host would come before a and z, which would
  // turn every one of these lists round.
  const struct {
    BrokenLinkSort sort;
    bool descending;
    std::vector<std::string> destinations;
  } cases[] = {{BrokenLinkSort::destination, false, {"https://s/z", sale}},
               {BrokenLinkSort::destination, true, {sale, "https://s/z"}},
               {BrokenLinkSort::source, false, {sale, "https://s/z"}},
               {BrokenLinkSort::source, true, {"https://s/z", sale}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.sort) * 2 + c.descending);
    const BrokenLinkQuery q{BrokenLinkFilter::all, "", std::pair{c.sort, c.descending}};
    for (const std::vector<BrokenLinkRow>& rows :
         {all_rows(order.page(crawl, q, 0, 10)), all_rows(broken_link_rows(crawl, q, 0, 10))}) {
      std::vector<std::string> destinations;
      for (const BrokenLinkRow& row : rows) destinations.push_back(row.destination);
      EXPECT_EQ(destinations, c.destinations);
    }
  }
}

TEST(BrokenLinkOrder, KeepsItsOrderOnlyWhileTheContentVersionStays) {
  TestCrawlDb db;
  fill(db);
  TestCrawlAccess crawl(db);
  BrokenLinkOrder order;
  const auto total = [&] {
    auto page = order.page(crawl, {}, 0, 5);
    EXPECT_TRUE(page);
    return page ? page->total : 0;
  };
  const std::uint64_t before = total();
  // Without a version nothing is kept: a link added is seen at once.
  db.add_link("https://s/new", "https://s/gone");
  EXPECT_EQ(total(), before + 1);

  // The next call sorts once more and is the first to keep its order.
  crawl.version = ContentVersion{1, 1};
  EXPECT_EQ(total(), before + 1);
  db.add_link("https://s/new2", "https://s/gone");
  EXPECT_EQ(total(), before + 1);  // same version: the kept order serves
  // Rows are read by the kept ids, so the link from new2 is missing here too, not only from the
  // total.
  EXPECT_EQ(all_rows(order.page(crawl, {}, 0, 1000)).size(), before + 1);
  crawl.version = ContentVersion{1, 2};
  EXPECT_EQ(total(), before + 2);
  crawl.version = ContentVersion{2, 2};  // another file, same count of writes
  db.add_link("https://s/new3", "https://s/gone");
  EXPECT_EQ(total(), before + 3);
}

TEST(BrokenLinkOrder, ACrawlFileWriteIsSeenByTheNextPage) {
  quarnel::testing::TempDir dir;
  auto created = CrawlFile::create(dir / "b.quarnel", core::default_crawl_config());
  ASSERT_TRUE(created);
  std::shared_ptr<CrawlFile> file = *created;
  CrawlFileAccess access(file);
  BrokenLinkOrder order;
  // The checks inside return from the lambda only; the test itself runs on after a failure.
  const auto write = [&](const std::string& url, std::uint16_t status) {
    core::PageRecord r;
    r.url = url;
    r.fetch.url = r.fetch.final_url = url;
    r.fetch.status = status;
    ASSERT_TRUE(file->write_page(r));
    core::Link l;
    l.from = "https://s/";
    l.to = url;
    ASSERT_TRUE(file->write_links({&l, 1}));
  };
  write("https://s/a", 404);
  write("https://s/b", 200);
  const ContentVersion first = file->content_version();
  auto page = order.page(access, {}, 0, 10);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->total, 1u);
  EXPECT_NE(file->content_version(), first);  // the read's flush wrote the buffer
  const ContentVersion read = file->content_version();
  {
    auto lease = access.writer(true);
    ASSERT_TRUE(lease);
  }
  EXPECT_EQ(file->content_version(), read) << "a writer lock that wrote nothing keeps the order";

  // This write waits in the buffer. page flushes it before asking for the version, so the version
  // has moved and the order is made again; asked the other way round, the kept list of one link
  // would still match.
  write("https://s/c", 500);
  page = order.page(access, {}, 0, 10);
  ASSERT_TRUE(page);
  ASSERT_EQ(page->total, 2u);
  // With no sort given the status decides, 404 before 500.
  EXPECT_EQ(page->rows[1].destination, "https://s/c");
  EXPECT_TRUE(file->close());
}

}  // namespace
}  // namespace quarnel::store
