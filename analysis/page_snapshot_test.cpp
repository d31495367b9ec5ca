/*
 * Builds page records from fixtures, runs them through snapshot_page and reads the result back
 * from the map by URL. One case fills the fields of a page with data; the other covers a page
 * without data that is then stored twice.
 */
#include "analysis/page_snapshot.h"

#include <gtest/gtest.h>

#include "analysis/page_fixtures.h"

namespace quarnel::analysis {
namespace {

TEST(PageSnapshot, KeepsCollapsedFirstTextsAndSortedTypes) {
  core::PageRecord page = testing::html_page("https://a.test/p#x");
  page.data->titles = {"  Sale   today ", "Other"};
  // The first entry counts even when blank: the description must come out empty, not as "Later".
  page.data->meta_descriptions = {"", "Later"};
  page.data->structured.types = {"Product", "BreadcrumbList", "Product"};
  page.data->word_count = 12;
  page.depth = 2;
  page.inlinks = 5;
  page.outlinks = 7;
  // The hop's 302 must become the snapshot's status.
  page.fetch.redirect_chain = {testing::hop("https://a.test/p", 302, "/q")};
  page.indexability = core::Indexability::non_indexable;
  SnapshotMap map;
  EXPECT_TRUE(snapshot_page(map, page));
  const PageSnapshot& s = map.at("https://a.test/p#x");
  EXPECT_EQ(s.title, "Sale today");
  EXPECT_EQ(s.description, "");
  EXPECT_EQ(s.h1, "");
  EXPECT_EQ(s.schema_types, (std::vector<std::string>{"BreadcrumbList", "Product"}));
  EXPECT_EQ(s.word_count, 12u);
  EXPECT_EQ(s.depth, 2u);
  EXPECT_EQ(s.inlinks, 5u);
  EXPECT_EQ(s.outlinks, 7u);
  EXPECT_EQ(s.status, 302);
  EXPECT_EQ(s.indexability, 1);
}

TEST(PageSnapshot, PageWithoutDataAndALaterRecordOfTheSameUrl) {
  SnapshotMap map;
  core::PageRecord pdf = testing::resource("https://a.test/f.pdf", core::ResourceType::pdf, 404);
  pdf.depth = 4;
  snapshot_page(map, pdf);
  // In field order: no texts or types, word count 0, depth 4, no links in or out, status 404,
  // indexable.
  EXPECT_EQ(map.at(pdf.url), (PageSnapshot{"", "", "", {}, 0, 4, 0, 0, 404, 0}));
  pdf.depth = 1;
  snapshot_page(map, pdf);
  EXPECT_EQ(map.size(), 1u);
  EXPECT_EQ(map.at(pdf.url).depth, 1u);
}

}  // namespace
}  // namespace quarnel::analysis
