/*
 * Writes small crawls, runs a report through the shared fixture and compares the complete table as
 * text. Because whole tables are compared, an unexpected row, a missing row or a changed order
 * fails a test. Most expectations therefore also cover the annotations that must not show up.
 */
#include "export/reports/hreflang_reports.h"

#include <gtest/gtest.h>

#include "export/reports/test_tables.h"

namespace quarnel::exporting {
namespace {

using core::ReportId;
using testing::TestExportCrawl;
using testing::TextRows;

// Tags keep the order in which they are passed, which is the row order the tests expect. Their
// source is html, shown as "HTML" in the table of every tag.
core::PageRecord annotated(const std::string& url, std::vector<std::pair<std::string, std::string>> tags) {
  core::PageRecord r = TestExportCrawl::html_page(url);
  for (auto& [lang, target] : tags) r.data->hreflang.push_back({lang, target, core::HreflangSource::html});
  return r;
}

// The reader is declared after the crawl and is therefore destroyed before it.
class HreflangReportsTest : public ::testing::Test {
 protected:
  void write(const core::PageRecord& r) { crawl.write(r); }
  // Flushes first so that the written records are there for the new reader. A test can call this
  // several times, and each call replaces the reader.
  TextRows rows(ReportId id) {
    crawl.flush();
    reader = testing::reader_of(crawl);
    auto tables = hreflang_report(*reader, id);
    EXPECT_TRUE(tables.ok());
    EXPECT_EQ(tables->size(), 1u);
    EXPECT_EQ((*tables)[0].name, "Hreflang");
    return testing::texts_of((*tables)[0].table);
  }
  TestExportCrawl crawl;
  std::unique_ptr<store::CrawlReader> reader;
};

// Target "e" answers 200 and must give no row. The other four cover a redirect, a missing answer,
// a status without a known text and a URL that was never written.
TEST_F(HreflangReportsTest, BrokenTargetsShowTheFirstHopStatusAndNotCrawled) {
  write(annotated("https://h.test/", {{"a", "https://h.test/301"},
                                      {"b", "https://h.test/0"},
                                      {"c", "https://h.test/299"},
                                      {"d", "https://h.test/none"},
                                      {"e", "https://h.test/ok"}}));
  core::PageRecord moved = TestExportCrawl::html_page("https://h.test/301");
  // The expected 301 comes from the first entry of the chain; the status of the record's fetch is
  // not touched here.
  moved.fetch.redirect_chain = {{"https://h.test/301", 301, "/ok"}};
  write(moved);
  core::PageRecord silent = TestExportCrawl::html_page("https://h.test/0");
  // Status 0 on a stored record has to stay distinct from "Not Crawled", which is for URLs without
  // a record.
  silent.fetch.status = 0;
  write(silent);
  core::PageRecord odd = TestExportCrawl::html_page("https://h.test/299");
  odd.fetch.status = 299;
  write(odd);
  write(TestExportCrawl::html_page("https://h.test/ok"));
  EXPECT_EQ(rows(ReportId::hreflang_broken_targets),
            (TextRows{{"https://h.test/", "a", "https://h.test/301", "301", "Moved Permanently"},
                      {"https://h.test/", "b", "https://h.test/0", "0", "No Response"},
                      {"https://h.test/", "c", "https://h.test/299", "299", ""},
                      {"https://h.test/", "d", "https://h.test/none", "", "Not Crawled"}}));
}

// Of the five foreign targets, only "es" lacks a return tag: "de" and "fr" point back, the PDF has
// no page data and "outside" was never written.
TEST_F(HreflangReportsTest, ReturnTagsAreCheckedAgainstTheTargetsOwnAnnotations) {
  write(annotated("https://h.test/en", {{"en-gb", "https://h.test/en"},
                                        {"de", "https://h.test/de"},
                                        {"fr", "https://h.test/fr"},
                                        {"es", "https://h.test/es"},
                                        {"pdf", "https://h.test/doc.pdf"},
                                        {"it", "https://h.test/outside"}}));
  // "EN-GB" differs from the expected "en-gb" only in case, so it is no mismatch. The "en"
  // returned by the French page below is one.
  write(annotated("https://h.test/de", {{"de", "https://h.test/de"}, {"EN-GB", "https://h.test/en"}}));
  write(annotated("https://h.test/fr", {{"en", "https://h.test/en"}}));
  write(TestExportCrawl::html_page("https://h.test/es"));
  core::PageRecord pdf = TestExportCrawl::html_page("https://h.test/doc.pdf");
  // The record stays in the crawl but loses its page data, which is the case where a missing
  // return tag cannot be claimed.
  pdf.data.reset();
  write(pdf);
  EXPECT_EQ(rows(ReportId::hreflang_missing_return_tags),
            (TextRows{{"https://h.test/en", "es", "https://h.test/es"}}));
  EXPECT_EQ(rows(ReportId::hreflang_return_language_mismatch),
            (TextRows{{"https://h.test/en", "fr", "https://h.test/fr", "en", "en-gb"}}));
}

// The two British English tags differ in case and target, yet form one duplicate group. The
// fragment in the third tag keeps it from being a self tag, so page "a" is listed with its 3 tags.
TEST_F(HreflangReportsTest, PageLevelReportsAndDuplicates) {
  write(annotated("https://h.test/a", {{"en-GB", "https://h.test/x"}, {"EN-gb", "https://h.test/y"},
                                       {"X-Default", "https://h.test/a#top"}}));
  // The leading space keeps this tag from counting as x-default, so page "b" is listed with its 2
  // tags. Both tags point to the page itself, but their languages differ, so they are no
  // duplicates.
  write(annotated("https://h.test/b", {{"en", "https://h.test/b"}, {" x-default", "https://h.test/b"}}));
  EXPECT_EQ(rows(ReportId::hreflang_duplicate_language),
            (TextRows{{"https://h.test/a", "en-gb", "2", "https://h.test/x | https://h.test/y"}}));
  EXPECT_EQ(rows(ReportId::hreflang_no_self_tag), (TextRows{{"https://h.test/a", "3"}}));
  EXPECT_EQ(rows(ReportId::hreflang_no_x_default), (TextRows{{"https://h.test/b", "2"}}));
}

TEST_F(HreflangReportsTest, TargetsLinkedOnlyByOtherKindsOrThemselvesAreNotLinked) {
  write(annotated("https://h.test/a", {{"en", "https://h.test/a"}, {"de", "https://h.test/d"},
                                       {"fr", "https://h.test/f"}}));
  // Each link tests one rule: the first is a self link, the second has the wrong kind, and the
  // third is a hyperlink from another page, which alone makes its target linked.
  testing::write_links(crawl, {testing::link("https://h.test/a", "https://h.test/a"),
                               testing::link("https://h.test/a", "https://h.test/d", core::LinkKind::canonical),
                               testing::link("https://h.test/x", "https://h.test/f")});
  EXPECT_EQ(rows(ReportId::hreflang_targets_not_linked),
            (TextRows{{"https://h.test/a", "en", "https://h.test/a"}, {"https://h.test/a", "de", "https://h.test/d"}}));
}

// "gone" has no record, so its last two cells are empty. The 404 target is still "Indexable",
// because only noindex and the canonical are weighed.
TEST_F(HreflangReportsTest, EveryTagShowsIndexabilityOfCrawledTargetsOnly) {
  write(annotated("https://h.test/a", {{"en", "https://h.test/a"}, {"de", "https://h.test/404"},
                                       {"fr", "https://h.test/gone"}, {"it", "https://h.test/canon"}}));
  core::PageRecord missing = TestExportCrawl::html_page("https://h.test/404");
  missing.fetch.status = 404;
  write(missing);
  core::PageRecord canon = TestExportCrawl::html_page("https://h.test/canon");
  canon.data->canonicals = {"/a"};
  write(canon);
  EXPECT_EQ(rows(ReportId::hreflang_every_tag),
            (TextRows{{"https://h.test/a", "en", "https://h.test/a", "HTML", "200", "Indexable"},
                      {"https://h.test/a", "de", "https://h.test/404", "HTML", "404", "Indexable"},
                      {"https://h.test/a", "fr", "https://h.test/gone", "HTML", "", ""},
                      {"https://h.test/a", "it", "https://h.test/canon", "HTML", "200", "Non-indexable"}}));
  EXPECT_EQ(rows(ReportId::hreflang_return_non_canonical),
            (TextRows{{"https://h.test/a", "it", "https://h.test/canon"}}));
}

}  // namespace
}  // namespace quarnel::exporting
