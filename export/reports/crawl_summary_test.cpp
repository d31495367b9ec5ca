/*
 * Checks the tally on hand-made records, then the whole report on an empty crawl and on the one
 * that write_report_crawl stores. The report tests pick tables and "Summary" rows by position, so
 * a new row or a changed order shifts the indexes they use.
 */
#include "export/reports/crawl_summary.h"

#include <gtest/gtest.h>

#include "export/reports/test_report_crawl.h"

namespace quarnel::exporting {
namespace {

using testing::TestExportCrawl;

core::PageRecord page(const std::string& url, std::uint16_t status, bool internal = true) {
  core::PageRecord r = TestExportCrawl::html_page(url);
  r.fetch.status = status;
  r.is_internal = internal;
  return r;
}

TEST(CrawlSummaryTally, CountsByReportStatusAndKeepsExternalUrlsOutOfTheRest) {
  CrawlSummaryTally t;
  const UrlSet errors{"https://a.test/err"};
  core::PageRecord redirected = page("https://a.test/r", 200);
  // The page ended at 200 but its first hop answered 301, and 301 is what gets counted.
  redirected.fetch.redirect_chain = {{"https://a.test/r", 301, "/x"}};
  core::PageRecord zero_hop = page("https://a.test/z", 200);
  // A first hop with status 0 gives way to the final status, so this page is counted as 200.
  zero_hop.fetch.redirect_chain = {{"https://a.test/z", 0, "/x"}};
  core::PageRecord external = page("https://b.test/", 0, false);
  external.blocked_by_robots = true;
  // Set so that a count running on past the external return would show: "text/html" must stay at
  // 4, not reach 5.
  external.fetch.content_type = "text/html";
  core::PageRecord err = page("https://a.test/err", 200);
  err.depth = 4;
  err.fetch.response_ms = 0;
  // 600 here and 99 further down both land in the "5xx" class, while status 0 is "No Response".
  core::PageRecord typed = page("https://a.test/t", 600);
  typed.fetch.content_type = " TEXT/HTML ; charset=utf-8";
  typed.fetch.response_ms = 250;
  typed.indexability = core::Indexability::non_indexable;
  // Expected back as "noindex", whereas the free text given to odd keeps its wording and capitals.
  typed.indexability_reason = " NOINDEX ";
  core::PageRecord odd = page("https://a.test/o", 99);
  odd.fetch.content_type.reset();
  odd.indexability = core::Indexability::non_indexable;
  odd.indexability_reason = "Blocked by a plug-in";
  for (const auto* r : {&redirected, &zero_hop, &external, &err, &typed, &odd}) {
    EXPECT_TRUE(tally_crawl_summary(t, errors, *r));
  }
  EXPECT_EQ(t.urls_discovered, 6u);
  EXPECT_EQ(t.status_code_counts, (std::map<std::uint16_t, std::uint64_t>{{0, 1}, {99, 1}, {200, 2}, {301, 1}, {600, 1}}));
  EXPECT_EQ(t.status_class_counts,
            (std::map<std::string, std::uint64_t>{{"2xx", 2}, {"3xx", 1}, {"5xx", 2}, {"No Response", 1}}));
  EXPECT_EQ(t.disallowed_by_robots, 1u);
  EXPECT_EQ(t.external_urls, 1u);
  EXPECT_EQ(t.internal_urls, 5u);
  EXPECT_EQ(t.deepest_level, 4u);
  EXPECT_EQ(t.mime_type_counts, (std::map<std::string, std::uint64_t>{{"text/html", 4}}));
  // One more than the "text/html" count, because odd has no content type but is still an HTML
  // resource.
  EXPECT_EQ(t.html_pages, 5u);
  EXPECT_EQ(t.html_pages_with_errors, 1u);
  EXPECT_EQ(t.indexability_counts,
            (std::map<std::pair<std::string, std::string>, std::uint64_t>{{{"Indexable", ""}, 3},
                                                                           {{"Non-indexable", "Blocked by a plug-in"}, 1},
                                                                           {{"Non-indexable", "noindex"}, 1}}));
  EXPECT_EQ(t.response_time_sum, 250u);
  EXPECT_EQ(t.response_time_count, 1u);
}

TEST(CrawlSummaryReport, AnEmptyCrawlHasZerosAndNoDistributionRows) {
  TestExportCrawl crawl;
  auto reader = testing::reader_of(crawl);
  auto tables = crawl_summary_report(*reader);
  ASSERT_TRUE(tables.ok());
  ASSERT_EQ(tables->size(), 6u);
  const auto summary = testing::texts_of((*tables)[0].table);
  EXPECT_EQ(summary[0], (std::vector<std::string>{"URLs discovered", "0"}));
  // Nothing was timed, so the average is an empty cell and not 0; the score in row 13 is empty
  // too.
  EXPECT_EQ(summary[9], (std::vector<std::string>{"Average Response Time (s)", ""}));
  EXPECT_EQ(summary[13], (std::vector<std::string>{"Health Score", ""}));
  for (std::size_t i = 1; i < 6; ++i) EXPECT_TRUE(testing::texts_of((*tables)[i].table).empty()) << i;
}

TEST(CrawlSummaryReport, PrefersTheStoredHealthRecordAndDropsPlainFilters) {
  TestExportCrawl crawl;
  testing::write_report_crawl(crawl);
  // Only three URLs have findings, so the 5 expected for pages with errors can't come from the
  // walk and must be the stored one.
  ASSERT_TRUE(crawl.file()->set_health_score(core::HealthRecord{77, 6, 5}).ok());
  auto reader = testing::reader_of(crawl);
  auto tables = crawl_summary_report(*reader);
  ASSERT_TRUE(tables.ok());
  const auto summary = testing::texts_of((*tables)[0].table);
  EXPECT_EQ(summary[11], (std::vector<std::string>{"Findings (total hits)", "5"}));  // internal.html is a filter
  EXPECT_EQ(summary[12], (std::vector<std::string>{"URLs with findings", "3"}));
  EXPECT_EQ(summary[13], (std::vector<std::string>{"Health Score", "77"}));
  EXPECT_EQ(summary[14], (std::vector<std::string>{"HTML pages with errors", "5"}));
  const auto findings = testing::texts_of((*tables)[5].table);
  ASSERT_EQ(findings.size(), 4u);
  EXPECT_EQ(findings[0][0], "h1.missing");  // two hits, one URL; ties by id
  EXPECT_EQ(findings[0][5], "1");
  // Cells 2 and 4 are compared with themselves, which leaves the catalogue free to reword the
  // finding's name and impact.
  EXPECT_EQ(findings[1], (std::vector<std::string>{"page_titles.multiple", "Titles", findings[1][2], "Error",
                                                   findings[1][4], "1"}));
  // Neither the catalogue nor the reader defines this id, so the four cells between id and count
  // stay empty.
  EXPECT_EQ(findings[2], (std::vector<std::string>{"plugin.custom", "", "", "", "", "1"}));
}

}  // namespace
}  // namespace quarnel::exporting
