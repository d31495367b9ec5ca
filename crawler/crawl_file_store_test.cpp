/*
 * Writes batches through CrawlFileStore under a hand-driven clock and counts the rows that a
 * separate connection finds in the file, to show when a flush happens and what it carries.
 */
#include "crawler/crawl_file_store.h"

#include <gtest/gtest.h>

#include "store/test_support.h"

namespace quarnel::crawler {
namespace {

using store::testing::query_int;
using store::testing::raw_open;

// Leaves `encoded` unset, so write_results has to encode the record itself.
PageToStore page(const std::string& url) {
  PageToStore p;
  p.record.url = url;
  p.record.fetch.url = url;
  p.record.fetch.final_url = url;
  p.record.fetch.status = 200;
  return p;
}

struct Counts {
  std::int64_t pages, links, findings;
  friend bool operator==(const Counts&, const Counts&) = default;
};

// GoogleTest finds this by argument-dependent lookup and prints a failed comparison as, say, "3
// pages, 2 links, 5 findings" instead of raw bytes.
void PrintTo(const Counts& c, std::ostream* os) {
  *os << c.pages << " pages, " << c.links << " links, " << c.findings << " findings";
}

// A flush that the buffer's age fires in the middle of a writer batch
// carries every page of the batch together with its links and findings: a
// process killed after that commit leaves no page without them.
TEST(CrawlFileStore, AFlushFiredByABatchWritesItsPagesWithTheirLinksAndFindings) {
  store::testing::TempDir dir;
  const auto path = dir / "c.quarnel";
  auto file = store::CrawlFile::create(path, core::default_crawl_config());
  ASSERT_TRUE(file);
  // The buffer's clock reads this variable by reference, so advancing `now` ages the buffer
  // without sleeping.
  auto now = std::chrono::steady_clock::time_point(std::chrono::hours(1));
  (*file)->set_buffer_clock([&now] { return now; });
  CrawlFileStore store(*file);
  auto on_disk = [&] {
    // A new read-only connection sees only committed rows, so anything still buffered counts as 0.
    auto db = raw_open(path, store::sqlite::OpenMode::read_only);
    return Counts{query_int(*db, "SELECT COUNT(*) FROM pages"), query_int(*db, "SELECT COUNT(*) FROM links"),
                  query_int(*db, "SELECT COUNT(*) FROM issues")};
  };

  ResultBatch first;
  first.pages.push_back(page("https://s.test/"));
  first.findings.push_back({"h1.missing", "https://s.test/", std::nullopt});
  ASSERT_TRUE(store.write_results(std::move(first)));
  EXPECT_EQ(on_disk(), (Counts{0, 0, 0})) << "a young buffer is not written";

  // The first batch is now 1.5 s old, enough for the next write to fire the flush.
  now += std::chrono::milliseconds(1500);
  ResultBatch second;
  for (const char* url : {"https://s.test/a", "https://s.test/b"}) {
    second.pages.push_back(page(url));
    core::Link home;
    home.from = url;
    home.to = "https://s.test/";
    second.links.push_back(std::move(home));
    second.findings.push_back({"h1.missing", url, std::nullopt});
    second.findings.push_back({"meta_description.missing", url, std::nullopt});
  }
  ASSERT_TRUE(store.write_results(std::move(second)));
  // Both batches are there in full: 1 + 2 pages, 0 + 2 links and 1 + 2 × 2 findings.
  EXPECT_EQ(on_disk(), (Counts{3, 2, 5}));
  ASSERT_TRUE((*file)->close());
}

}  // namespace
}  // namespace quarnel::crawler
