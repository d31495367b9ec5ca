/*
 * Makes real crawl files in temporary folders, changes them through raw SQLite connections, and
 * checks what list_crawl_files then reports. Crawls are closed before they are listed, so the
 * results come from what is on disk. One group of checks covers order and skipping; the other
 * holds read transactions open so that a closing crawl leaves its last writes in the logs, and
 * then checks that listing moves them into the main files.
 */
#include "store/crawl_list.h"

#include <gtest/gtest.h>

#include <fstream>

#include "store/crawl_file.h"
#include "store/test_support.h"

namespace quarnel::store {
namespace {

using testing::raw_open;
using testing::TempDir;

// A failed ASSERT returns from this helper only: the failure is recorded, but the calling test
// goes on.
void make(const std::filesystem::path& path, const std::string& start, const char* created) {
  core::CrawlConfig c = core::default_crawl_config();
  c.start_urls = {start};
  auto f = CrawlFile::create(path, c);
  ASSERT_TRUE(f.ok());
  ASSERT_TRUE((*f)->close().ok());
  auto db = raw_open(path);
  // A null `created` deletes the row, which gives a crawl without a date; any other text is stored
  // as it is, with no check of its form.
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
  // Dated with Z where the others have +00:00, so both forms must be read: a date that failed to
  // parse would tie with the undated crawl.
  make(dir / "finished.quarnel", "https://finished/", "2023-06-01T00:00:00Z");
  {
    auto db = raw_open(dir / "finished.quarnel");
    // The signed text +7 must read as 7 seconds, and of the JSON health value only the score, 80,
    // is expected in the summary.
    ASSERT_TRUE(db->exec("UPDATE meta SET value='finished' WHERE key='state';"
                         "INSERT INTO meta VALUES('elapsed_secs','+7');"
                         "INSERT INTO meta VALUES('health_score','{\"score\":80,\"pages\":1,\"pages_with_errors\":0}')")
                    .ok());
  }
  { std::ofstream(dir / "notes.quarnel") << "plain text, not a database at all, long enough"; }
  { std::ofstream(dir / "other.txt") << "x"; }
  // A directory with the crawl suffix must be passed over without failing the listing, like the
  // text file of that suffix.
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

// A run that ended beside another program's read could not fold its log.
// The listing, the next to find the crawl unheld, folds it, and its plug-in
// store's, even while that program keeps its connections open: the files
// alone are then the crawl as it ended.
TEST(CrawlList, ListingFoldsWhatARunEndedBesideAReaderLeftInTheLogs) {
  TempDir dir;
  const auto path = dir / "c.quarnel";
  const auto store = std::filesystem::path(path.string() + "-plugins.db");
  // A missing log counts as 0 bytes, so the later checks accept a log that was emptied as well as
  // one that was removed.
  const auto log_bytes = [](const std::filesystem::path& file) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file.string() + "-wal", ec);
    return ec ? std::uintmax_t{0} : size;
  };
  core::CrawlConfig c = core::default_crawl_config();
  c.start_urls = {"https://example.com/"};
  auto file = CrawlFile::create(path, c);
  ASSERT_TRUE(file.ok());
  auto plugins = raw_open(store, sqlite::OpenMode::read_write_create);
  ASSERT_TRUE(plugins->exec("PRAGMA journal_mode=WAL; CREATE TABLE columns(url TEXT)").ok());
  // The other program: a read of each file under way as the run ends.
  auto reader = raw_open(path, sqlite::OpenMode::read_only);
  auto store_reader = raw_open(store, sqlite::OpenMode::read_only);
  // BEGIN alone takes no snapshot in SQLite; the SELECT after it does, and that is what holds the
  // checkpoint back.
  ASSERT_TRUE(reader->exec("BEGIN; SELECT count(*) FROM meta;").ok());
  ASSERT_TRUE(store_reader->exec("BEGIN; SELECT count(*) FROM columns;").ok());
  // Written after both snapshots: a checkpoint cannot pass the oldest reader's mark, so these
  // changes stay in the logs when the writers close.
  ASSERT_TRUE((*file)->write_state_meta(CrawlState::finished).ok());
  ASSERT_TRUE(plugins->exec("INSERT INTO columns VALUES('https://example.com/')").ok());
  ASSERT_TRUE((*file)->close().ok());
  plugins.reset();
  ASSERT_GT(log_bytes(path), 0u) << "the end is in the log";
  ASSERT_GT(log_bytes(store), 0u) << "the columns are in the log";
  // Its reads end; its connections stay.
  ASSERT_TRUE(reader->exec("COMMIT").ok());
  ASSERT_TRUE(store_reader->exec("COMMIT").ok());

  auto list = list_crawl_files(dir.path());
  ASSERT_TRUE(list.ok());
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].state, CrawlState::finished);
  EXPECT_EQ(log_bytes(path), 0u);
  EXPECT_EQ(log_bytes(store), 0u);
  TempDir alone;
  // Only the main files are copied, without their logs, so the values read from the copies prove
  // that the folding took place.
  std::filesystem::copy_file(path, alone / "c.quarnel");
  std::filesystem::copy_file(store, alone / "c.quarnel-plugins.db");
  EXPECT_EQ(testing::query_text(*raw_open(alone / "c.quarnel", sqlite::OpenMode::read_only),
                                "SELECT value FROM meta WHERE key = 'state'"),
            "finished");
  EXPECT_EQ(testing::query_int(*raw_open(alone / "c.quarnel-plugins.db", sqlite::OpenMode::read_only),
                               "SELECT count(*) FROM columns"),
            1);
}

}  // namespace
}  // namespace quarnel::store
