#include "store/side_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <utility>

#include "core/fs/byte_range.h"

#include "store/crawl_file.h"
#include "store/crawl_list.h"
#include "store/reading_connection.h"
#include "store/side_files_testing.h"
#include "store/test_run_lock_child.h"
#include "store/test_support.h"

namespace quarnel::store {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::shared_ptr<CrawlFile> made(const fs::path& path, const std::string& start_url) {
  core::CrawlConfig config = core::default_crawl_config();
  config.start_urls = {start_url};
  auto file = CrawlFile::create(path, config);
  EXPECT_TRUE(file) << file.error().to_string();
  return file ? *file : nullptr;
}

// A closed crawl file, as a restore or a sync tool puts one in place.
void closed_crawl_file(const fs::path& path, const std::string& start_url) {
  auto file = made(path, start_url);
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->close());
  ASSERT_FALSE(fs::exists(side_file(path, "-wal")));
}

// Every reader of the name reads the file there, not the one whose log
// stands beside it; a writer is refused with the reason.
void expect_read_as(const fs::path& path, const std::string& start_url) {
  auto read_only = CrawlFile::open_read_only(path);
  ASSERT_TRUE(read_only) << read_only.error().to_string();
  EXPECT_EQ((*read_only)->config().start_urls, std::vector<std::string>{start_url});
  EXPECT_TRUE((*read_only)->close());
  auto peek = peek_crawl_file(path);
  ASSERT_TRUE(peek) << peek.error().to_string();
  EXPECT_EQ(peek->config.start_urls, std::vector<std::string>{start_url});
  auto listed = list_crawl_files(path.parent_path());
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->front().start_url, start_url);
  auto writer = CrawlFile::open(path);
  ASSERT_FALSE(writer);
  EXPECT_EQ(writer.error().message, foreign_log_message(path));
}

// A writer that opens the file while a reader of it opens or closes can
// meet that reader between its locks: its lock on the log's index seen, its
// lock on the file gone a moment later. That is no other file's log: the
// writer opens (a resume beside a program that reads the crawl).
TEST(SideFiles, AReaderCaughtBetweenItsLocksLeavesTheLogToTheFile) {
  TempDir dir;
  const fs::path path = dir / "read.quarnel";
  closed_crawl_file(path, "https://read.test/");
  // Standing for the reader: the index in use, the file not locked.
  const fs::path shm = side_file(path, "-shm");
  int reader = ::open(shm.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(reader, 0);
  struct flock in_use = core::fs::byte_range(F_RDLCK, 128, 1);
  ASSERT_EQ(::fcntl(reader, F_OFD_SETLK, &in_use), 0);
  int looks = 0;
  set_between_log_looks_hook([&](int) {
    ++looks;
    if (reader >= 0) ::close(std::exchange(reader, -1));  // the reader ends
  });
  auto writer = CrawlFile::open(path);
  set_between_log_looks_hook({});
  if (reader >= 0) ::close(reader);
  ASSERT_TRUE(writer) << writer.error().to_string();
  EXPECT_EQ(looks, 1);
  EXPECT_EQ((*writer)->config().start_urls, std::vector<std::string>{"https://read.test/"});
  EXPECT_TRUE((*writer)->close());
}

// A crawl file replaced under its name while it is open: its log stays
// beside the replacement until it closes. Meanwhile the replacement reads
// as itself; the crawl says what happened, puts its last writes into the
// file it holds, takes its log away, and the replacement then opens as
// itself for writing too.
TEST(SideFiles, AFileReplacedWhileOpenLeavesItsNameToTheReplacement) {
  TempDir dir;
  fs::create_directories(dir / "crawls");
  const fs::path path = dir / "crawls" / "site.quarnel";
  auto crawl = made(path, "https://crawled.example/");
  ASSERT_TRUE(crawl);
  ASSERT_TRUE(crawl->set_elapsed_secs(7));
  ASSERT_TRUE(fs::exists(side_file(path, "-wal")));
  EXPECT_FALSE(log_belongs_elsewhere(path)) << "its own log, in use";

  closed_crawl_file(dir / "restored.quarnel", "https://restored.example/");
  fs::rename(dir / "restored.quarnel", path);
  EXPECT_TRUE(log_belongs_elsewhere(path));
  expect_read_as(path, "https://restored.example/");

  EXPECT_EQ(crawl->whereabouts().fate, FileFate::replaced);
  auto checked = crawl->check_path();
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().message, "crawl file " + path.string() + " was replaced by another file during the crawl");
  EXPECT_FALSE(crawl->read_connection()) << "a new connection would open the replacement";
  ASSERT_TRUE(crawl->close());
  for (const char* side : {"-wal", "-shm"}) EXPECT_FALSE(fs::exists(side_file(path, side))) << side;

  EXPECT_FALSE(log_belongs_elsewhere(path));
  auto reopened = CrawlFile::open(path);
  ASSERT_TRUE(reopened) << reopened.error().to_string();
  EXPECT_EQ((*reopened)->config().start_urls, std::vector<std::string>{"https://restored.example/"});
  auto elapsed = (*reopened)->elapsed_secs();
  ASSERT_TRUE(elapsed);
  EXPECT_FALSE(*elapsed) << "nothing of the crawl's log went into it";
  EXPECT_TRUE((*reopened)->close());
}

// A crawl file moved away with its log while open, and a new crawl made
// under the name: the first crawl's close leaves the log there alone, the
// new crawl's own, holding what it has not yet written into its file.
TEST(SideFiles, ACrawlMovedAwayLeavesTheLogOfTheCrawlNowAtItsNameAlone) {
  TempDir dir;
  fs::create_directories(dir / "crawls");
  const fs::path path = dir / "crawls" / "site.quarnel";
  const fs::path moved = dir / "moved.quarnel";
  auto crawl = made(path, "https://crawled.example/");
  ASSERT_TRUE(crawl);
  ASSERT_TRUE(crawl->set_elapsed_secs(7));
  for (const char* side : {"", "-wal", "-shm"}) fs::rename(side_file(path, side), side_file(moved, side));

  auto now_there = made(path, "https://now-there.example/");
  ASSERT_TRUE(now_there);
  ASSERT_TRUE(now_there->set_elapsed_secs(11));
  ASSERT_GT(fs::file_size(side_file(path, "-wal")), 0u);
  EXPECT_EQ(crawl->whereabouts().fate, FileFate::replaced);
  ASSERT_TRUE(crawl->close());

  for (const char* side : {"-wal", "-shm"}) EXPECT_TRUE(fs::exists(side_file(path, side))) << side;
  auto reader = CrawlFile::open_read_only(path);
  ASSERT_TRUE(reader) << reader.error().to_string();
  auto elapsed = (*reader)->elapsed_secs();
  ASSERT_TRUE(elapsed);
  EXPECT_EQ(*elapsed, std::optional<std::uint64_t>(11)) << "the log of the crawl now there is read with it";
  EXPECT_TRUE((*reader)->close());
  EXPECT_TRUE(now_there->close());

  auto moved_crawl = CrawlFile::open_read_only(moved);
  ASSERT_TRUE(moved_crawl) << moved_crawl.error().to_string();
  auto moved_elapsed = (*moved_crawl)->elapsed_secs();
  ASSERT_TRUE(moved_elapsed);
  EXPECT_EQ(*moved_elapsed, std::optional<std::uint64_t>(7)) << "the moved crawl's last writes went with it";
  EXPECT_TRUE((*moved_crawl)->close());
}

// A run that ended without closing (killed) leaves its log under the name,
// and its lock file saying which file it ran. A file that has taken the
// name since is read without that log, and not opened for writing over it.
TEST(SideFiles, ALogLeftByAKilledRunIsNotAppliedToTheFileThatReplacedIt) {
  TempDir dir;
  fs::create_directories(dir / "crawls");
  const fs::path path = dir / "crawls" / "site.quarnel";
  auto crawl = made(path, "https://crawled.example/");
  ASSERT_TRUE(crawl);
  ASSERT_TRUE(crawl->set_elapsed_secs(7));
  {
    testing::RunLockInChild run(path);
    ASSERT_TRUE(run.holds());
  }
  ASSERT_TRUE(run_lock_file_names(path));
  const fs::path left = dir / "left-wal";
  fs::copy_file(side_file(path, "-wal"), left);
  ASSERT_GT(fs::file_size(left), 0u);
  ASSERT_TRUE(crawl->close());

  closed_crawl_file(dir / "restored.quarnel", "https://restored.example/");
  fs::rename(dir / "restored.quarnel", path);
  fs::copy_file(left, side_file(path, "-wal"));
  EXPECT_TRUE(log_belongs_elsewhere(path));
  expect_read_as(path, "https://restored.example/");

  // The same log beside the file it was written for is that file's own.
  fs::remove(run_lock_path(path));
  EXPECT_FALSE(log_belongs_elsewhere(path));
}

}  // namespace
}  // namespace quarnel::store
