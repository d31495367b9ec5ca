/*
 * Tests the record visitors and the reports built on them, together with cookie parsing, the
 * inventories and the crawl path. The simpler tests call a function directly on strings or
 * hand-made records. The others fill a crawl, open a reader on it and compare the text of the
 * cells that come out. Tests that write their own records flush the crawl before they open the
 * reader.
 */
#include "export/reports/record_visitors.h"

#include <gtest/gtest.h>

#include "export/reports/crawl_path.h"
#include "export/reports/inventories.h"
#include "export/reports/page_content_reports.h"
#include "export/reports/set_cookie.h"
#include "export/reports/test_report_crawl.h"

namespace quarnel::exporting {
namespace {

using testing::TestExportCrawl;
using testing::TextRows;

TEST(ConsoleLevel, ReadsTheLineStartOrAnUncaughtError) {
  // "warnings follow" shows that the prefix need not be a whole word, and "a promise was uncaught"
  // that this word counts anywhere in the line. "Failed to load resource" stays Info, because
  // wording that merely sounds like a failure is not enough.
  const std::pair<const char*, const char*> cases[] = {
      {"Uncaught TypeError: x", "Error"},  {"error: boom", "Error"},     {"[ERROR] boom", "Error"},
      {"[WARNING] slow", "Warning"},       {"warnings follow", "Warning"}, {"Failed to load resource", "Info"},
      {"", "Info"},                        {"a promise was uncaught", "Error"},
  };
  for (const auto& [line, level] : cases) EXPECT_EQ(console_level(line), level) << line;
}

TEST(SnippetStatus, TestsLengthBeforeWidthAndKeepsLimitsInside) {
  // These limits allow 25 to 65 characters and 220 to 600 pixels for a title. The cases sit on a
  // limit or just beyond it: 65 characters at 600 pixels still pass, 66 fail although 300 pixels
  // would fit, and 610 pixels fail although 40 characters would fit.
  const core::Thresholds t = report_thresholds();
  auto title = [&](std::uint64_t chars, std::optional<std::uint32_t> px) {
    return snippet_status(chars, px, t.title_max_chars, t.title_min_chars, t.title_max_px, t.title_min_px);
  };
  EXPECT_EQ(title(65, 600), "Good");
  EXPECT_EQ(title(66, 300), "Over limit");
  EXPECT_EQ(title(40, 610), "Over limit");
  EXPECT_EQ(title(24, 300), "Below minimum");
  EXPECT_EQ(title(40, 210), "Below minimum");
  EXPECT_EQ(title(40, std::nullopt), "Good");
  // A width of 900 is over the limit, but with no characters the length test answers first.
  EXPECT_EQ(title(0, 900), "Missing");
}

TEST(TallyStructuredData, CountsATypeOncePerPageBySyntax) {
  StructuredDataTally tally;
  core::PageRecord r = TestExportCrawl::html_page("https://s.test/");
  // Product is repeated here and also stands in the microdata, so it must give one URL and no
  // JSON-LD count. Offer is in `types` alone and so counts as JSON-LD. Event is in both other
  // syntaxes and raises both of their counts while its URL count stays 1.
  r.data->structured.types = {"Product", "Offer", "Event", "Product"};
  r.data->structured.microdata_types = {"Product", "Event"};
  r.data->structured.rdfa_types = {"Event"};
  tally_structured_data(tally, r);
  // The external copy holds the same types, so the counts below would be 2 if it were not passed
  // over.
  core::PageRecord external = r;
  external.is_internal = false;
  tally_structured_data(tally, external);
  EXPECT_EQ(tally.pages_with_types, 1u);
  const auto& p = tally.types.at("Product");
  EXPECT_EQ(std::tie(p.urls, p.json_ld_urls, p.microdata_urls, p.rdfa_urls), std::make_tuple(1u, 0u, 1u, 0u));
  const auto& o = tally.types.at("Offer");
  EXPECT_EQ(std::tie(o.urls, o.json_ld_urls), std::make_tuple(1u, 1u));
  const auto& e = tally.types.at("Event");
  EXPECT_EQ(std::tie(e.urls, e.json_ld_urls, e.microdata_urls, e.rdfa_urls), std::make_tuple(1u, 0u, 1u, 1u));
}

// Microdata written as full type URLs, as pages write it, is the type of
// the short name: one row, counted as microdata and not as JSON-LD.
TEST(TallyStructuredData, CountsMicrodataTypeUrlsUnderTheirShortName) {
  StructuredDataTally tally;
  core::PageRecord r = TestExportCrawl::html_page("https://s.test/");
  r.data->structured.types = {"Person", "Product"};
  r.data->structured.microdata_types = {"https://schema.org/Person"};
  r.data->structured.rdfa_types = {"schema:Product"};
  tally_structured_data(tally, r);
  // Two rows rather than four: the full URL and the prefixed name both shorten to names that
  // `types` already holds.
  EXPECT_EQ(tally.types.size(), 2u);
  const auto& p = tally.types.at("Person");
  EXPECT_EQ(std::tie(p.urls, p.json_ld_urls, p.microdata_urls, p.rdfa_urls), std::make_tuple(1u, 0u, 1u, 0u));
  const auto& q = tally.types.at("Product");
  EXPECT_EQ(std::tie(q.urls, q.json_ld_urls, q.microdata_urls, q.rdfa_urls), std::make_tuple(1u, 0u, 0u, 1u));
}

TEST(CollectCanonicalPairs, SkipsSelfAndFragmentCanonicalsAndResolvesRelativeOnes) {
  CanonicalPairs pairs;
  core::PageRecord self = TestExportCrawl::html_page("https://s.test/a/p");
  // Without its fragment this is the page's own URL, so it gives no pair.
  self.data->canonicals = {"https://s.test/a/p#x"};
  core::PageRecord sibling = TestExportCrawl::html_page("https://s.test/a/p");
  sibling.data->canonicals = {"q"};
  core::PageRecord empty_first = TestExportCrawl::html_page("https://s.test/a/p");
  // The blank first canonical settles the matter: the second names another URL but is not used in
  // its place.
  empty_first.data->canonicals = {"", "https://s.test/b"};
  for (const auto* r : {&self, &sibling, &empty_first}) collect_canonical_pairs(pairs, *r);
  EXPECT_EQ(pairs, (CanonicalPairs{{"https://s.test/a/p", "https://s.test/a/q"}}));
}

TEST(ParseSetCookie, ReadsPairAndKnownAttributesLeniently) {
  const SetCookie plain = parse_set_cookie("id=42; Path=/; HttpOnly");
  EXPECT_EQ(plain, (SetCookie{"id", "42", "", "/", "", "", "", false, true}));
  // Both leading dots are dropped from the domain, and the attribute is found without a space
  // after the semicolon.
  EXPECT_EQ(parse_set_cookie("  id =  42 ;Domain=..example.test").domain, "example.test");
  EXPECT_EQ(parse_set_cookie("flag").name, "flag");
  EXPECT_TRUE(parse_set_cookie("a=b; SECURE").secure);
  // Secure counts by being present, whatever value is attached to it.
  EXPECT_TRUE(parse_set_cookie("a=b; secure=anything").secure);
  // Quotes stay part of the value. The nameless "=x", the empty piece and the attributes without a
  // field must not disturb what follows them, and of two paths the later one wins, whatever the
  // case of its name.
  const SetCookie odd = parse_set_cookie("a=\"b\"; =x;; Path=/one; path=/two; Priority=High; Partitioned; SameSite=Lax");
  EXPECT_EQ(odd.value, "\"b\"");
  EXPECT_EQ(odd.path, "/two");
  EXPECT_EQ(odd.samesite, "Lax");
  EXPECT_EQ(parse_set_cookie(""), SetCookie{});
}

// A test writes all its records to `crawl` and then calls build once, which flushes them, opens
// the reader and runs the given report function on it.
class InventoryTest : public ::testing::Test {
 protected:
  ReportTables build(ReportResult (*report)(store::CrawlReader&)) {
    crawl.flush();
    reader = testing::reader_of(crawl);
    auto tables = report(*reader);
    EXPECT_TRUE(tables.ok());
    return std::move(*tables);
  }
  TestExportCrawl crawl;
  // Kept as a member so that it stays open while a test reads the returned tables, and declared
  // after `crawl` so that it is destroyed first.
  std::unique_ptr<store::CrawlReader> reader;
};

TEST_F(InventoryTest, HeadersCountPagesByNameAndValuesByOccurrence) {
  core::PageRecord a = TestExportCrawl::html_page("https://i.test/a");
  a.fetch.headers = {{"Content-Type", "text/html"}, {"content-type", "text/plain"}, {"X-A", "1"}, {"X-A", "1"}};
  // Sixty distinct values, v100 to v159, are more than the values table lists for one header.
  // Their equal width makes text order the same as number order.
  for (int i = 0; i < 60; ++i) a.fetch.headers.push_back({"X-Many", "v" + std::to_string(100 + i)});
  core::PageRecord b = TestExportCrawl::html_page("https://i.test/b");
  b.fetch.headers = {{"CONTENT-TYPE", "text/html"}};
  crawl.write(a);
  crawl.write(b);
  ReportTables tables = build(response_header_inventory);
  ASSERT_EQ(tables.size(), 2u);
  // The numbers are pages, share of pages and distinct values. Content-Type is on 2 of 2 pages, so
  // 100 percent, with 2 values; X-A is on 1 of 2, so 50 percent, with a single value although it
  // was sent twice.
  EXPECT_EQ(testing::texts_of(tables[0].table),
            (TextRows{{"Content-Type", "2", "100", "2"}, {"X-A", "1", "50", "1"}, {"X-Many", "1", "50", "60"}}));
  const TextRows values = testing::texts_of(tables[1].table);
  // Two values of Content-Type, one of X-A, and 50 of the 60 of X-Many, where the list for a
  // header stops.
  ASSERT_EQ(values.size(), 2u + 1u + 50u);
  EXPECT_EQ(values[0], (std::vector<std::string>{"Content-Type", "text/html", "2"}));
  EXPECT_EQ(values[2], (std::vector<std::string>{"X-A", "1", "2"}));
  EXPECT_EQ(values[3], (std::vector<std::string>{"X-Many", "v100", "1"}));
}

TEST_F(InventoryTest, CookiesAreKeyedByNameAndDomainOncePerPage) {
  core::PageRecord a = TestExportCrawl::html_page("https://one.test/a");
  // The second sid on this page has the same name and domain, so the page still counts once.
  // Neither its path nor its Strict shows in the expected row, which has /a from the first sid and
  // Lax from page b.
  a.fetch.cookies = {"sid=1; Secure; HttpOnly; Path=/a", "sid=2; Path=/other; SameSite=Strict"};
  core::PageRecord b = TestExportCrawl::html_page("https://one.test/b");
  b.fetch.cookies = {"sid=3; HttpOnly; SameSite=Lax"};
  core::PageRecord c = TestExportCrawl::html_page("https://two.test/");
  // Without a Domain attribute the cookie goes under its page's host, so this sid gets a row apart
  // from the one of one.test.
  c.fetch.cookies = {"sid=4", "cdn=1; Domain=.cdn.test"};
  for (const auto* r : {&a, &b, &c}) crawl.write(*r);
  ReportTables tables = build(cookie_inventory);
  EXPECT_EQ(testing::texts_of(tables[0].table),
            (TextRows{{"cdn", "cdn.test", "", "1", "False", "False", ""},
                      {"sid", "one.test", "/a", "2", "False", "True", "Lax"},
                      {"sid", "two.test", "", "1", "False", "False", ""}}));
}

TEST(CrawlPath, FindsTheShortestPathFromAStartPage) {
  TestExportCrawl crawl;
  testing::write_report_crawl(crawl);
  auto reader = testing::reader_of(crawl);
  auto path = crawl_path_table(*reader, "https://r.test/logo.png");
  ASSERT_TRUE(path.ok());
  EXPECT_EQ(testing::texts_of(*path), (TextRows{{"1", "https://r.test/", "", "", "200", "0"},
                                               {"2", "https://r.test/logo.png", "Image", "Logo", "200", "1"}}));
  auto start = crawl_path_table(*reader, "https://r.test/");
  ASSERT_TRUE(start.ok());
  EXPECT_EQ(start->rows.size(), 1u);
  // A page in the crawl that no link path reaches gives a table without rows, whereas a URL that
  // is not in the crawl, as below, is an error.
  auto sitemap_only = crawl_path_table(*reader, "https://r.test/orphan");
  ASSERT_TRUE(sitemap_only.ok());
  EXPECT_TRUE(sitemap_only->rows.empty());
  auto unknown = crawl_path_table(*reader, "https://r.test/de");
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().message, "URL not in crawl: https://r.test/de");
}

// Pages found in a sitemap are seeded at depth 0 like the start pages; only
// the start URLs (as the crawl normalised them) are never orphans.
TEST(OrphanPages, StartPagesAreToldApartByTheStartUrls) {
  TestExportCrawl crawl;
  // The report is given only the reader, so the start URLs have to be stored in the crawl before
  // the reader is opened.
  core::CrawlConfig config = crawl.file()->config();
  config.start_urls = {"HTTPS://O.test", "https://o.test/seed"};
  ASSERT_TRUE(crawl.file()->set_config(config).ok());
  struct Case {
    const char* url;
    std::uint32_t depth;
    bool in_sitemap;
    std::uint32_t inlinks;
  };
  const Case cases[] = {
      {"https://o.test/", 0, true, 0},              // a start page, written in another form
      {"https://o.test/seed", 0, false, 0},         // a start page
      {"https://o.test/only-in-sitemap", 0, true, 0},
      {"https://o.test/deep", 2, false, 0},
      {"https://o.test/linked", 1, true, 3},
  };
  for (const Case& c : cases) {
    core::PageRecord r = TestExportCrawl::html_page(c.url);
    r.depth = c.depth;
    r.in_sitemap = c.in_sitemap;
    // Both counts are set together because a page is an orphan only when both are zero.
    r.inlinks = r.unique_inlinks = c.inlinks;
    crawl.write(r);
  }
  crawl.flush();
  auto reader = testing::reader_of(crawl);
  ReportTable orphans = orphan_pages_report(*reader);
  EXPECT_EQ(testing::texts_of(orphans.table),
            (TextRows{{"https://o.test/only-in-sitemap", "200", "Indexable", "Sitemap", "0", "0"},
                      {"https://o.test/deep", "200", "Indexable", "Crawl", "2", "0"}}));
}

// A title or description not found on a cut page may lie past the cut: the
// report says the page was cut, not that it is missing; one found is judged
// as on any page.
TEST(PageContentReports, SnippetLengthsSayACutPageIsCut) {
  TestExportCrawl crawl;
  core::PageRecord whole = TestExportCrawl::html_page("https://o.test/whole");
  whole.data->titles.clear();
  whole.data->meta_descriptions.clear();
  // The copies build on each other: `cut` takes over the emptied title and description, and
  // `titled` takes over the cut mark as well, so each change has to come before the next copy.
  core::PageRecord cut = whole;
  cut.url = "https://o.test/cut";
  cut.data->size_cut_at = 4096;
  core::PageRecord titled = cut;
  titled.url = "https://o.test/titled";
  titled.data->titles = {"A title"};
  for (const core::PageRecord& r : {whole, cut, titled}) crawl.write(r);
  crawl.flush();
  auto reader = testing::reader_of(crawl);
  ReportTable report = snippet_lengths_report(*reader, core::Thresholds{});
  const TextRows rows = testing::texts_of(report.table);
  ASSERT_EQ(rows.size(), 3u);
  const std::string past_cut(kSnippetPastCut);
  // Index 4 is the title's verdict and index 8 the description's, in the column order that
  // snippet_length_rows writes.
  EXPECT_EQ(rows[0][4], "Missing");
  EXPECT_EQ(rows[0][8], "Missing");
  EXPECT_EQ(rows[1][4], past_cut);
  EXPECT_EQ(rows[1][8], past_cut);
  EXPECT_EQ(rows[2][4], "Below minimum");
  EXPECT_EQ(rows[2][8], past_cut);
}

TEST(PageContentReports, StreamingTablesStopAtTheFirstRefusedRow) {
  TestExportCrawl crawl;
  testing::write_report_crawl(crawl);
  auto reader = testing::reader_of(crawl);
  ReportTable console = browser_console_report(*reader);
  int written = 0;
  // The sink refuses the second row. A count that stays at 2 proves that the walk ended there, and
  // the message proves that the sink's own error is what comes back.
  auto status = console.table.rows->for_each_row([&](Row) -> WriteStatus {
    if (++written == 2) return core::fail(core::CoreError::io("disk full"));
    return {};
  });
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message, "disk full");
  EXPECT_EQ(written, 2);
}

}  // namespace
}  // namespace quarnel::exporting
