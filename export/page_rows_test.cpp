/*
 * Checks the row mapping over a crawl of 2000 pages whose depth equals the number in their URL, so
 * a row's value tells which page it came from. The map keeps depths divisible by three, 0 to 1998,
 * which makes 667 rows. The tests cover order across thread counts, a sink that fails midway and a
 * record that cannot be decoded.
 */
#include "export/page_rows.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "export/test_export_crawl.h"
#include "store/crawl_file_io.h"

namespace quarnel::exporting {
namespace {

using testing::TestExportCrawl;

class PageRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 2000; ++i) {
      core::PageRecord r = TestExportCrawl::html_page("https://s.test/" + std::to_string(i));
      r.depth = static_cast<std::uint32_t>(i);
      crawl.write(r);
    }
    crawl.flush();
  }
  // Every third page, as its depth.
  static std::optional<Row> every_third(const core::PageRecord& r) {
    // The depth is read without a check because SetUp sets it on each record.
    if (*r.depth % 3 != 0) return std::nullopt;
    return Row{Cell::Int(*r.depth)};
  }
  TestExportCrawl crawl;
};

TEST_F(PageRowsTest, ParallelRowsKeepStorageOrder) {
  for (unsigned threads : {1u, 3u, 0u}) {
    std::vector<std::int64_t> seen;
    auto status = map_page_rows(*crawl.file(), every_third, [&](Row row) -> WriteStatus {
      seen.push_back(row[0].integer());
      return {};
    }, threads);
    ASSERT_TRUE(status.ok());
    ASSERT_EQ(seen.size(), 667u) << threads;
    // Row i must hold 3 * i, so rows handed over out of turn fail here even when their count is
    // right.
    for (std::size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i], static_cast<std::int64_t>(3 * i)) << threads;
  }
  store::CrawlFileIo io(crawl.file());
  std::size_t serial = 0;
  ASSERT_TRUE(map_page_rows(io, every_third, [&](Row) -> WriteStatus {
    ++serial;
    return {};
  }).ok());
  EXPECT_EQ(serial, 667u);
}

TEST_F(PageRowsTest, TheSinksErrorStopsEverything) {
  int taken = 0;
  auto status = map_page_rows(*crawl.file(), every_third, [&](Row) -> WriteStatus {
    // Rows beyond the 100th may already be decoded on other threads, but `taken` must stay at 100:
    // the sink is not called again after its error.
    if (++taken == 100) return core::fail(core::CoreError::io("disk full"));
    return {};
  }, 3);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().to_string(), "io: disk full");
  EXPECT_EQ(taken, 100);
}

// An unreadable record is left out and named to its file; the rows after it
// come, on one thread or many.
TEST_F(PageRowsTest, AnUnreadableRecordIsLeftOutAndTheRowsGoOn) {
  {
    // The enclosing braces end the writer's lifetime before the reads below start.
    auto writer = crawl.file()->lock_writer();
    ASSERT_TRUE(writer.ok());
    ASSERT_TRUE(writer->connection()
                    .exec("UPDATE page_blobs SET data=x'00ff' WHERE id=(SELECT id FROM urls WHERE url='https://s.test/900')")
                    .ok());
  }
  for (unsigned threads : {1u, 3u}) {
    std::vector<std::int64_t> seen;
    auto status = map_page_rows(*crawl.file(), every_third, [&](Row row) -> WriteStatus {
      seen.push_back(row[0].integer());
      return {};
    }, threads);
    ASSERT_TRUE(status.ok()) << status.error().to_string();
    // 900 is divisible by three, so losing that page takes one row from the 667.
    EXPECT_EQ(seen.size(), 666u) << threads;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 900), 0) << threads;
    EXPECT_EQ(seen.back(), 1998) << threads;
  }
  // Both runs met the same damaged record, yet it is listed once.
  const auto damaged = crawl.file()->damaged_records();
  ASSERT_EQ(damaged.size(), 1u);
  EXPECT_EQ(damaged[0].url, "https://s.test/900");
  EXPECT_EQ(damaged[0].error, "unknown blob codec");
}

}  // namespace
}  // namespace quarnel::exporting
