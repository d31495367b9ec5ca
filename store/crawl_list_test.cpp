#include "store/crawl_list.h"

#include <gtest/gtest.h>

#include <fstream>

#include "store/crawl_file.h"
#include "store/test_support.h"

namespace quarnel::store {
namespace {

using testing::raw_open;
using testing::TempDir;

void make(const std::filesystem::path& path, const std::string& start, const char* created) {
  core::CrawlConfig c = core::default_crawl_config();
  c.start_urls = {start};
  auto f = CrawlFile::create(path, c);
  ASSERT_TRUE(f.ok());
  ASSERT_TRUE((*f)->close().ok());
  auto db = raw_open(path);
  if (created) {
    auto s = db->prepare("UPDATE meta SET value=?1 WHERE key='created_at'");
    ASSERT_TRUE((*s)->bind(1, std::string_view(created)).ok());
    ASSERT_TRUE((*s)->run().ok());
  } else {
    ASSERT_TRUE(db->exec("DELETE FROM meta WHERE key='created_at'").ok());
  }
}

TEST(CrawlList, MissingFolderIsEmpty) {
  TempDir dir;
  auto list = list_crawl_files(dir / "nope");
  ASSERT_TRUE(list.ok());
  EXPECT_TRUE(list->empty());
}

TEST(CrawlList, NewestFirstSkippingWhatIsNotACrawl) {
  TempDir dir;
  make(dir / "old.quarnel", "https://old/", "2024-01-01T00:00:00+00:00");
  make(dir / "new.quarnel", "https://new/", "2024-01-01T00:00:01+00:00");
  make(dir / "undated.quarnel", "https://undated/", nullptr);
  make(dir / "finished.quarnel", "https://finished/", "2023-06-01T00:00:00Z");
  {
    auto db = raw_open(dir / "finished.quarnel");
    ASSERT_TRUE(db->exec("UPDATE meta SET value='finished' WHERE key='state';"
                         "INSERT INTO meta VALUES('elapsed_secs','+7');"
                         "INSERT INTO meta VALUES('health_score','{\"score\":80,\"pages\":1,\"pages_with_errors\":0}')")
                    .ok());
  }
  { std::ofstream(dir / "notes.quarnel") << "plain text, not a database at all, long enough"; }
  { std::ofstream(dir / "other.txt") << "x"; }
  std::filesystem::create_directories(dir / "folder.quarnel");
  auto list = list_crawl_files(dir.path());
  ASSERT_TRUE(list.ok());
  std::vector<std::string> starts;
  for (const auto& s : *list) starts.push_back(s.start_url);
  EXPECT_EQ(starts, (std::vector<std::string>{"https://new/", "https://old/", "https://finished/",
                                              "https://undated/"}));
  const CrawlSummary& finished = (*list)[2];
  EXPECT_EQ(finished.state, CrawlState::finished);
  EXPECT_EQ(finished.elapsed_secs, 7u);
  EXPECT_EQ(finished.health_score, 80);
  EXPECT_EQ(finished.page_count, 0u);
  EXPECT_GT(finished.size_bytes, 0u);
  EXPECT_EQ((*list)[3].created_at, UtcTime{});
}

}  // namespace
}  // namespace quarnel::store
