/*
 * Runs the bulk tables and page-file sets against one small report crawl, which the fixture writes
 * anew for each test. A test opens a table by its id, drains it into rows of text and mostly
 * compares whole rows or pairs, so the order of the rows is part of what is checked. Some tests
 * first add pages or links to the crawl, and the reader made in SetUp has to see them. The last
 * two tests cover the split between table ids and page-file ids, and what reaches the disk.
 */
#include "export/bulk/bulk_exports.h"

#include <gtest/gtest.h>

#include <fstream>

#include "export/bulk/anchor_image_rows.h"
#include "export/reports/test_report_crawl.h"

namespace quarnel::exporting {
namespace {

namespace fs = std::filesystem;
using core::BulkExportId;
using testing::TestExportCrawl;
using testing::TextRows;

class BulkExportsTest : public ::testing::Test {
 protected:
  // The crawl is filled first and the reader taken from it afterwards; tests that need more data
  // write it on top of this.
  void SetUp() override {
    testing::write_report_crawl(crawl);
    reader = testing::reader_of(crawl);
  }
  // (source, destination) of each row of a link table.
  std::vector<std::pair<std::string, std::string>> link_pairs(BulkExportId id, std::string url = "") {
    // The table reads through the fixture's reader while its rows are drained, so both stay within
    // this call and only copied strings leave it.
    auto table = build_bulk_table(*reader, {id, std::move(url)});
    EXPECT_TRUE(table.ok());
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& row : testing::texts_of(*table)) pairs.emplace_back(row[1], row[2]);
    return pairs;
  }
  // Declared before the reader so that it is destroyed after it: members go in reverse order, and
  // the reader reads from this crawl.
  TestExportCrawl crawl;
  std::unique_ptr<store::CrawlReader> reader;
};

TEST_F(BulkExportsTest, LinkSelections) {
  // Two ids, one selection: both must give the same links in the same order, all nine of the
  // crawl.
  EXPECT_EQ(link_pairs(BulkExportId::link_graph), link_pairs(BulkExportId::all_outlinks));
  EXPECT_EQ(link_pairs(BulkExportId::link_graph).size(), 9u);
  using P = std::vector<std::pair<std::string, std::string>>;
  // Crawled and external; an uncrawled other host; not the uncrawled same-host sitemap.
  EXPECT_EQ(link_pairs(BulkExportId::outbound_external),
            (P{{"https://r.test/", "https://ext.test/"}, {"https://r.test/", "http://cdn.test/app.js"}}));
  // The 404, and the external URL that got no answer.
  EXPECT_EQ(link_pairs(BulkExportId::broken_links),
            (P{{"https://r.test/de/", "https://r.test/missing"}, {"https://r.test/", "https://ext.test/"}}));
  EXPECT_EQ(link_pairs(BulkExportId::nofollowed_links), (P{{"https://r.test/", "https://ext.test/"}}));
  // The page has several outgoing links, but only the German page's link to it is an inlink.
  EXPECT_EQ(link_pairs(BulkExportId::inlinks_of, "https://r.test/"), (P{{"https://r.test/de/", "https://r.test/"}}));
}

// inlinks_of lists the links the page's Inlinks figure counts: its own
// canonical and hreflang tags and its links to itself are none, another
// page's canonical is none either.
TEST_F(BulkExportsTest, InlinksOfAreThoseTheFigureCounts) {
  // Four links that all point at the start page: three from the page itself, one of each kind, and
  // an hreflang tag from the German page.
  std::vector<core::Link> links;
  for (auto [from, kind] : {std::pair{"https://r.test/", core::LinkKind::canonical},
                            std::pair{"https://r.test/", core::LinkKind::hreflang},
                            std::pair{"https://r.test/", core::LinkKind::hyperlink},
                            std::pair{"https://r.test/de/", core::LinkKind::hreflang}}) {
    core::Link l;
    l.from = from;
    l.to = "https://r.test/";
    l.kind = kind;
    links.push_back(l);
  }
  store::CrawlFileIo io(crawl.file());
  // The write must be asserted: the pair expected below is the one LinkSelections gets without
  // these links, so a failed write would otherwise pass unnoticed.
  ASSERT_TRUE(io.write_links(links).ok());
  using P = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(link_pairs(BulkExportId::inlinks_of, "https://r.test/"), (P{{"https://r.test/de/", "https://r.test/"}}));
}

// A URL typed with its query in UTF-8 names the page a Shift_JIS page's
// link keyed in Shift_JIS.
TEST_F(BulkExportsTest, ATypedQueryNamesThePageALegacyLinkKeyed) {
  // In Shift_JIS the first character is the bytes 93 FA and the second 96 7B. 7B is also the ASCII
  // "{", which is why the key ends in a bare brace and not in a percent escape.
  const std::string keyed = "https://r.test/s?q=%93%FA%96{";  // "?q=日本" in Shift_JIS
  // The target is written as a crawled page here; the next test leaves this step out, so that only
  // the link knows the URL.
  crawl.write(TestExportCrawl::html_page(keyed));
  core::Link l;
  l.from = "https://r.test/";
  l.to = keyed;
  store::CrawlFileIo io(crawl.file());
  ASSERT_TRUE(io.write_links({l}).ok());
  using P = std::vector<std::pair<std::string, std::string>>;
  // The argument is the same two characters as raw UTF-8 bytes, E6 97 A5 and E6 9C AC. The row
  // must still show the destination as the link keyed it, not as it was typed.
  EXPECT_EQ(link_pairs(BulkExportId::inlinks_of, "https://r.test/s?q=\xE6\x97\xA5\xE6\x9C\xAC"),
            (P{{"https://r.test/", keyed}}));
}

// ... and the URL such a link keyed when the crawl never fetched it.
TEST_F(BulkExportsTest, ATypedQueryNamesAnUncrawledTargetALegacyLinkKeyed) {
  const std::string keyed = "https://r.test/s?q=%93%FA%96{";  // "?q=日本" in Shift_JIS
  core::Link l;
  l.from = "https://r.test/";
  l.to = keyed;
  store::CrawlFileIo io(crawl.file());
  // No page record exists for the target, so the match can only come from the stored link.
  ASSERT_TRUE(io.write_links({l}).ok());
  using P = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(link_pairs(BulkExportId::inlinks_of, "https://r.test/s?q=\xE6\x97\xA5\xE6\x9C\xAC"),
            (P{{"https://r.test/", keyed}}));
}

// Of the nine links in the graph five are rows here; the first and the last compared show a
// redirected target and one without an answer.
TEST_F(BulkExportsTest, AnchorRowsAreHyperlinksOnly) {
  auto table = build_bulk_table(*reader, {BulkExportId::anchor_inventory, ""});
  ASSERT_TRUE(table.ok());
  EXPECT_EQ(table->header, anchor_row_header());
  const TextRows rows = testing::texts_of(*table);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[1], (std::vector<std::string>{"https://r.test/", "https://r.test/old", "Old", "", "True", "", "301"}));
  // "False" belongs to the link that nofollowed_links selects in LinkSelections, and "0" stands
  // for the target that got no answer.
  EXPECT_EQ(rows[4], (std::vector<std::string>{"https://r.test/", "https://ext.test/", "Partner", "", "False", "Footer", "0"}));
}

// The logo was crawled, so its last two cells are filled; the hero image was not, and they stay
// empty instead of showing a zero.
TEST_F(BulkExportsTest, ImageRowsResolveSourcesAndKnowCrawledImages) {
  auto all = build_bulk_table(*reader, {BulkExportId::image_inventory, ""});
  ASSERT_TRUE(all.ok());
  EXPECT_EQ(testing::texts_of(*all),
            (TextRows{{"https://r.test/", "https://r.test/logo.png", "Logo", "Present", "4", "", "100%", "", "False",
                       "0", "200", "1234"},
                      {"https://r.test/", "https://r.test/hero.jpg", "", "Missing", "", "Hero", "", "", "True", "2",
                       "", ""}}));
  auto without = build_bulk_table(*reader, {BulkExportId::images_without_alt, ""});
  ASSERT_TRUE(without.ok());
  EXPECT_EQ(testing::texts_of(*without).size(), 1u);
  // An alt text of white space alone counts as "Empty", which is neither "Present" nor the
  // "Missing" of an image without the attribute.
  EXPECT_EQ(alt_status(std::string("   ")), "Empty");
}

// One response carries the same header twice in different case. Both values must land in one
// column, joined with "; ", and the column keeps the spelling met first.
TEST_F(BulkExportsTest, WideHeadersJoinRepeatsUnderTheFirstNameMet) {
  core::PageRecord twice = TestExportCrawl::html_page("https://r.test/twice");
  twice.fetch.headers = {{"Cache-Control", "no-store"}, {"cache-control", "private"}};
  crawl.write(twice);
  crawl.flush();
  auto table = build_bulk_table(*reader, {BulkExportId::response_headers_wide, ""});
  ASSERT_TRUE(table.ok());
  // The header row is complete before a row is drained, so the names have to be gathered when the
  // table is built. After the two fixed columns they stand in alphabetical order.
  EXPECT_EQ(table->header, (std::vector<std::string>{"URL", "Status Code", "Cache-Control", "Content-Type",
                                                     "Last-Modified", "Location", "Set-Cookie"}));
  const TextRows rows = testing::texts_of(*table);
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows[9][2], "no-store; private");
  // A page without one of the headers still has a cell for it, left empty, so that the columns
  // stay aligned.
  EXPECT_EQ(rows[1], (std::vector<std::string>{"https://r.test/de/", "200", "", "text/html", "", "", ""}));
}

// The last cell repeats the value only when it is a number: "12" appears twice, "shop" once. A URL
// the crawl does not hold keeps its row and is marked "no".
TEST_F(BulkExportsTest, ImportedValuesOutsideTheCrawlAreNotMatched) {
  auto table = build_bulk_table(*reader, {BulkExportId::imported_data, ""});
  ASSERT_TRUE(table.ok());
  EXPECT_EQ(testing::texts_of(*table), (TextRows{{"https://r.test/", "yes", "gsc", "clicks", "12", "12"},
                                                 {"https://r.test/", "yes", "gsc", "query", "shop", ""},
                                                 {"https://r.test/gone", "no", "gsc", "clicks", "3", "3"}}));
}

// Each operation names the other kind in its error. The refusal must come before anything is
// created, hence the check that the folder does not exist.
TEST_F(BulkExportsTest, TableAndFileSetIdsAreRefusedByTheOtherOperation) {
  auto table = build_bulk_table(*reader, {BulkExportId::screenshots, ""});
  ASSERT_FALSE(table.ok());
  EXPECT_EQ(table.error().message, "Screenshots writes one file per URL: use export_page_files");
  auto files = export_page_files(*reader, BulkExportId::cookies, crawl.folder() / "x");
  ASSERT_FALSE(files.ok());
  EXPECT_EQ(files.error().message, "Cookies is a table export");
  EXPECT_FALSE(fs::exists(crawl.folder() / "x"));
}

TEST_F(BulkExportsTest, PageFilesCountSkippedPagesAndAlwaysWriteTheIndex) {
  auto saved = export_page_files(*reader, BulkExportId::saved_html, crawl.folder() / "saved", crawl.file().get());
  ASSERT_TRUE(saved.ok());
  // One page has a body to write and eight do not; together they are the nine pages of the crawl.
  EXPECT_EQ(saved->written, 1u);
  EXPECT_EQ(saved->skipped, 8u);
  // Without the crawl file the stored bodies are out of reach; the index still comes.
  auto none = export_page_files(*reader, BulkExportId::screenshots, crawl.folder() / "shots");
  // Leaving out the crawl file is no error: the call succeeds with nothing written.
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(none->written, 0u);
  std::ifstream index(crawl.folder() / "shots" / "_index.csv");
  std::string header;
  std::getline(index, header);
  // The exact comparison also shows that no byte order mark stands before the header.
  EXPECT_EQ(header, "URL,File");
}

}  // namespace
}  // namespace quarnel::exporting
