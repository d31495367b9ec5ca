/*
 * Checks that site values kept in `pages` rows win over those in the stored records, whichever way
 * a record is read. Each test makes a crawl file in its own temporary directory, writes small
 * pages, and compares what CrawlFile returns with expected values. Where the stored bytes or the
 * schema matter, a second, raw connection looks at the file behind CrawlFile's back. The last test
 * takes the summaries table away first and checks that the record's own values then count.
 */
#include "store/site_values.h"

#include <gtest/gtest.h>

#include "store/crawl_file.h"
#include "store/test_support.h"

namespace quarnel::store {
namespace {

using testing::query_int;
using testing::query_text;
using testing::raw_open;
using testing::TempDir;

// Sets no site values, so a page written from this reads back as a default SiteValues until an
// update changes its row.
core::PageRecord page(const std::string& url) {
  core::PageRecord r;
  r.url = url;
  r.is_internal = true;
  r.resource_type = core::ResourceType::html;
  r.fetch.url = url;
  r.fetch.final_url = url;
  r.fetch.status = 200;
  r.data.emplace().titles = {"T"};
  return r;
}

// Distinct non-default numbers make swapped columns show up in a comparison. The near-duplicate
// fields stay empty, which covers storing and reading NULL.
SiteValues found(const std::string& of) {
  return {7, 3, 2, 1, 42.5, true, of, std::nullopt, std::nullopt};
}

// Stays 0 when no stored URL matches.
std::int64_t id_of(CrawlFile& file, const std::string& url) {
  std::int64_t id = 0;
  EXPECT_TRUE(file.all_urls([&](std::int64_t i, std::string_view u) {
                    if (u == url) id = i;
                    return true;
                  })
                  .ok());
  return id;
}

// Every way a record is read gives the row's site values over the record's.
std::vector<SiteValues> read_all_ways(CrawlFile& file, const std::string& url) {
  std::vector<SiteValues> out;
  out.push_back(site_values_of(**file.page_record(url)));
  EXPECT_TRUE(file.all_page_records([&](core::PageRecord r) {
                    if (r.url == url) out.push_back(site_values_of(r));
                    return true;
                  })
                  .ok());
  // Here the caller decodes the blob. An update leaves the blob's bytes alone, so the StoredPage
  // has to bring the row's values along for decode_page_record to return them.
  EXPECT_TRUE(file.all_page_blobs([&](StoredPage p) {
                    auto r = decode_page_record(p);
                    if (r->url == url) out.push_back(site_values_of(*r));
                    return true;
                  })
                  .ok());
  // A summary carries its site values directly, with no record to decode.
  EXPECT_TRUE(file.all_page_summaries([&](StoredSummary& s) {
                    if (s.url == url) out.push_back(s.site);
                    return true;
                  })
                  .ok());
  return out;
}

TEST(SiteValues, UpdatedRowsAreReadOverTheRecordsThatStayAsWritten) {
  TempDir dir;
  auto file = *CrawlFile::create(dir / "s.quarnel", core::default_crawl_config());
  ASSERT_TRUE(file->write_page(page("https://a/")).ok());
  ASSERT_TRUE(file->write_page(page("https://b/")).ok());
  // The raw connection below reads the file itself, so the writes have to be out of CrawlFile's
  // hands first.
  ASSERT_TRUE(file->flush_pending().ok());
  auto db = raw_open(dir / "s.quarnel");
  // Kept as hex text so that the later comparison covers every byte of the blob.
  const std::string blob_before = query_text(*db, "SELECT hex(data) FROM page_blobs ORDER BY id LIMIT 1");

  const std::int64_t a = id_of(*file, "https://a/");
  const std::vector<std::pair<std::int64_t, SiteValues>> rows = {{a, found("https://b/")}};
  ASSERT_TRUE(file->update_site_values(rows).ok());
  for (const SiteValues& v : read_all_ways(*file, "https://a/")) EXPECT_EQ(v, found("https://b/"));
  // The page left out of `rows` must keep its defaults, which shows that the update touches only
  // the ids it is given.
  for (const SiteValues& v : read_all_ways(*file, "https://b/")) EXPECT_EQ(v, SiteValues{});
  EXPECT_EQ(query_text(*db, "SELECT hex(data) FROM page_blobs ORDER BY id LIMIT 1"), blob_before);
  EXPECT_EQ(query_int(*db, "SELECT inlinks FROM pages WHERE url='https://a/'"), 7);

  // A record written again brings its own values back into the row.
  core::PageRecord again = **file->page_record("https://a/");
  again.inlinks = 9;
  ASSERT_TRUE(file->write_page(again).ok());
  EXPECT_EQ((**file->page_record("https://a/")).inlinks, 9u);
  // The copy in `again` was read with the row's values over it, so writing it back keeps
  // duplicate_of beside the new count of 9.
  EXPECT_EQ((**file->page_record("https://a/")).duplicate_of, "https://b/");
}

// Rows handed over in several slices all land.
TEST(SiteValues, RowsInSlicesAreAllWritten) {
  TempDir dir;
  auto file = *CrawlFile::create(dir / "s.quarnel", core::default_crawl_config());
  ASSERT_TRUE(file->write_page(page("https://a/")).ok());
  ASSERT_TRUE(file->write_page(page("https://b/")).ok());
  ASSERT_TRUE(file->flush_pending().ok());
  const std::int64_t a = id_of(*file, "https://a/");
  const std::int64_t b = id_of(*file, "https://b/");
  using Rows = std::vector<std::pair<std::int64_t, SiteValues>>;
  const auto in_slices = [&](std::vector<Rows> slices) {
    std::size_t next = 0;
    // The callback fills `slice` and returns true while there is more, then returns false. With
    // two slices it is called a third time, when `next` is 2, to end the update.
    return file->update_site_values_in_slices([&](Rows& slice) {
      if (next == slices.size()) return false;
      slice = slices[next++];
      return true;
    });
  };
  // One row per slice, with each page naming the other as its duplicate, so a lost or repeated
  // slice gives a wrong value for one of them.
  ASSERT_TRUE(in_slices({{{a, found("https://b/")}}, {{b, found("https://a/")}}}).ok());
  for (const SiteValues& v : read_all_ways(*file, "https://a/")) EXPECT_EQ(v, found("https://b/"));
  for (const SiteValues& v : read_all_ways(*file, "https://b/")) EXPECT_EQ(v, found("https://a/"));
}

TEST(SiteValues, ASummaryBelongsToTheRecordItCameWith) {
  TempDir dir;
  auto file = *CrawlFile::create(dir / "s.quarnel", core::default_crawl_config());
  ASSERT_TRUE(file->write_page(page("https://a/"), {1, 2, 3}).ok());
  ASSERT_TRUE(file->write_page(page("https://b/")).ok());
  auto summaries = [&] {
    std::vector<std::string> out;
    EXPECT_TRUE(file->all_page_summaries([&](StoredSummary& s) {
                      // A summary is named before a record, so " record" in an expected text also
                      // says that no summary came with the page.
                      out.push_back(s.url + (s.summary ? " summary " + std::to_string(s.summary->size())
                                                       : s.record ? " record" : " nothing"));
                      return true;
                    })
                    .ok());
    return out;
  };
  EXPECT_EQ(summaries(), (std::vector<std::string>{"https://a/ summary 3", "https://b/ record"}));
  // The two pages swap roles: the rewrite of the first without a summary must drop its old three
  // bytes, and the second gains one byte.
  ASSERT_TRUE(file->write_page(page("https://a/")).ok());
  ASSERT_TRUE(file->write_page(page("https://b/"), {4}).ok());
  EXPECT_EQ(summaries(), (std::vector<std::string>{"https://a/ record", "https://b/ summary 1"}));
}

// A file made without the analysis tables (records that hold their site
// values, no summaries table) reads as it is and gains the table, at the
// same schema version, at its first write.
TEST(SiteValues, AFileWithoutTheAnalysisTablesReadsAsWrittenAndGainsThemAtItsFirstWrite) {
  TempDir dir;
  const auto path = dir / "v1.quarnel";
  {
    auto file = *CrawlFile::create(path, core::default_crawl_config());
    core::PageRecord r = page("https://a/");
    r.inlinks = 5;
    r.link_score = 12.0;
    ASSERT_TRUE(file->write_page(r).ok());
    // Closed before the raw connection changes the schema, so that the later open meets the
    // altered file afresh.
    ASSERT_TRUE(file->close().ok());
    auto db = raw_open(path);
    // What an older build left: no summaries table, and a row that (here,
    // unlike any file it wrote) disagrees with the record.
    ASSERT_TRUE(db->exec("DROP TABLE page_summaries; UPDATE pages SET inlinks=99").ok());
  }
  auto file = *CrawlFile::open(path);
  EXPECT_FALSE(file->rows_hold_site_values());
  // 5 is the record's count and 99 the row's; reading 5 shows that the row is not laid over the
  // record in such a file.
  EXPECT_EQ((**file->page_record("https://a/")).inlinks, 5u);
  int rows = 0;
  ASSERT_TRUE(file->all_page_summaries([&](StoredSummary& s) {
                    ++rows;
                    EXPECT_FALSE(s.summary);
                    EXPECT_EQ(s.record->inlinks, 5u);
                    return true;
                  })
                  .ok());
  EXPECT_EQ(rows, 1);
  {
    auto db = raw_open(path);
    // Opening and reading alone must not have created the table.
    EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM sqlite_master WHERE name='page_summaries'"), 0);
  }
  ASSERT_TRUE(file->write_page(page("https://b/"), {1}).ok());
  ASSERT_TRUE(file->flush_pending().ok());
  EXPECT_TRUE(file->rows_hold_site_values());
  auto db = raw_open(path);
  EXPECT_EQ(query_int(*db, "PRAGMA user_version"), 1);
  // Only the page written with a summary has a row; the older page gets none when the table is
  // made.
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM page_summaries"), 1);
}

}  // namespace
}  // namespace quarnel::store
