#include "store/wal_continuity.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "store/crawl_file.h"
#include "store/crawl_list.h"
#include "store/crawl_uid.h"
#include "store/run_lock.h"
#include "store/set_aside_notices.h"
#include "store/side_files.h"
#include "store/test_run_lock_child.h"
#include "store/test_support.h"

namespace quarnel::store {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::string bytes_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::shared_ptr<CrawlFile> opened(const fs::path& path) {
  auto file = CrawlFile::open(path);
  EXPECT_TRUE(file) << file.error().to_string();
  return file ? *file : nullptr;
}

// A session's writes: its running time, and enough to grow the file.
void session(CrawlFile& file, std::uint64_t seconds) {
  EXPECT_TRUE(file.set_elapsed_secs(seconds));
  EXPECT_TRUE(file.set_secrets_ref(std::string(6000 * seconds, 'x')));
}

// One crawl's history, its files copied aside as they stood: stopped after
// a first session (the backup, the file alone), stopped again after a
// second, then killed in a third, leaving its log and its run's lock file.
struct History {
  fs::path backup;                  // after the first session: 1 s
  fs::path killed, wal, lock;       // the third session killed: 3 s, in its log
  std::string uid;
};
History history(const fs::path& dir) {
  fs::create_directories(dir / "ran");
  const fs::path path = dir / "ran" / "site.quarnel";
  History h{dir / "backup.quarnel", dir / "killed.quarnel", dir / "killed-wal", dir / "killed-lock", ""};
  core::CrawlConfig config = core::default_crawl_config();
  config.start_urls = {"https://crawled.example/"};
  {
    auto made = CrawlFile::create(path, config);
    EXPECT_TRUE(made) << made.error().to_string();
    if (!made) return h;
    h.uid = (*made)->uid().value_or("");
    session(**made, 1);
    EXPECT_TRUE((*made)->close());
  }
  fs::copy_file(path, h.backup);
  for (std::uint64_t seconds : {2, 3}) {
    auto file = opened(path);
    if (!file) return h;
    // A run's writes stay in its log; a stopped crawl's are written back.
    if (seconds == 3) {
      EXPECT_TRUE(file->write_state_meta(CrawlState::running));
    }
    session(*file, seconds);
    if (seconds == 3) {
      // Killed in its middle: the log of an open connection, and the lock its run took.
      testing::RunLockInChild run(path, h.uid);
      EXPECT_TRUE(run.holds());
      fs::copy_file(path, h.killed);
      fs::copy_file(side_file(path, "-wal"), h.wal);
      fs::copy_file(run_lock_path(path), h.lock);
    }
    EXPECT_TRUE(file->close());
  }
  EXPECT_GT(fs::file_size(h.wal), 0u);
  return h;
}

std::optional<std::uint64_t> elapsed_read_from(const fs::path& path) {
  auto file = CrawlFile::open_read_only(path);
  EXPECT_TRUE(file) << file.error().to_string();
  if (!file) return std::nullopt;
  auto elapsed = (*file)->elapsed_secs();
  EXPECT_TRUE((*file)->close());
  return elapsed ? *elapsed : std::nullopt;
}

std::string integrity_of_file_alone(const fs::path& path) {
  auto alone = testing::raw_open(path, sqlite::OpenMode::read_only_immutable);
  return alone ? testing::query_text(*alone, "PRAGMA integrity_check") : "";
}

bool told_of(const std::vector<std::string>& told, const std::string& text) {
  for (const std::string& sentence : told) {
    if (sentence.find(text) != std::string::npos) return true;
  }
  return false;
}

// A killed run's log is applied only to the state of the file it was
// written on: the file it continues (as the data directory stood, or a copy
// of it), never a backup of the same crawl put back in its place, whether
// renamed over the name (rsync, tar, a restore tool) or copied over the
// file in place; nor, once its lock file is gone, any file its own frames
// do not tie it to. Every reader reads the file there as it is, whole; the
// log set aside is kept and told.
TEST(WalContinuity, AKilledRunsLogIsAppliedOnlyToTheStateItWasWrittenOn) {
  enum class Put { as_left, backup_renamed_over, backup_copied_in_place, lock_gone, lock_gone_other_crawl };
  const struct {
    const char* name;
    Put put;
    std::uint64_t reads;  // the running time every reader reads
    bool set_aside;
    const char* told;
  } cases[] = {
      {"the killed crawl as it was left", Put::as_left, 3, false, nullptr},
      {"a backup renamed over it", Put::backup_renamed_over, 1, true, "was written on another state of"},
      {"a backup copied over it in place", Put::backup_copied_in_place, 1, true, "was written on another state of"},
      {"its lock file deleted", Put::lock_gone, 2, true, "by nothing"},
      {"its lock file deleted, another crawl put there", Put::lock_gone_other_crawl, 0, true, "by nothing"},
  };
  TempDir dir;
  const History h = history(dir / "history");
  ASSERT_FALSE(h.uid.empty());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path crawls = dir / c.name;
    fs::create_directories(crawls);
    const fs::path path = crawls / "site.quarnel";
    fs::copy_file(h.killed, path);
    fs::copy_file(h.wal, side_file(path, "-wal"));
    fs::copy_file(h.lock, run_lock_path(path));
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    switch (c.put) {
      case Put::as_left:
        break;
      case Put::backup_renamed_over:
        fs::copy_file(h.backup, crawls / "restoring");
        fs::rename(crawls / "restoring", path);
        break;
      case Put::backup_copied_in_place: {
        fs::copy_file(h.backup, path, fs::copy_options::overwrite_existing);
        struct stat after {};
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        ASSERT_EQ(after.st_ino, before.st_ino) << "the same file, its bytes replaced";
        break;
      }
      case Put::lock_gone:
        fs::remove(run_lock_path(path));
        break;
      case Put::lock_gone_other_crawl: {
        fs::remove(run_lock_path(path));
        fs::remove(path);
        core::CrawlConfig config = core::default_crawl_config();
        config.start_urls = {"https://other.example/"};
        auto other = CrawlFile::create(path, config);
        ASSERT_TRUE(other) << other.error().to_string();
        ASSERT_TRUE((*other)->close());
        // Its close removed the log beside it: the killed crawl's is put back.
        fs::copy_file(h.wal, side_file(path, "-wal"), fs::copy_options::overwrite_existing);
        break;
      }
    }
    SetAsideNotices notices;
    const std::string file_before = bytes_of(path);

    auto listed = list_crawl_files(crawls);
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ(listed->front().elapsed_secs.value_or(0), c.reads);
    const fs::path aside = side_file(path, "-wal.foreign");
    EXPECT_EQ(fs::exists(aside), c.set_aside);
    if (c.set_aside) {
      EXPECT_TRUE(bytes_of(aside) == bytes_of(h.wal)) << "kept whole";
      EXPECT_TRUE(bytes_of(path) == file_before) << "nothing of the log went into the file";
      std::vector<std::string> told;
      for (const SetAsideNotice& notice : notices.take()) told.push_back(notice.sentence());
      EXPECT_TRUE(told_of(told, side_file(path, "-wal").string() + " ")) << ::testing::PrintToString(told);
      EXPECT_TRUE(told_of(told, c.told)) << ::testing::PrintToString(told);
      EXPECT_TRUE(told_of(told, "is kept as " + aside.string())) << ::testing::PrintToString(told);
    }
    EXPECT_EQ(integrity_of_file_alone(path), "ok");
    EXPECT_EQ(elapsed_read_from(path).value_or(0), c.reads);
    auto peek = peek_crawl_file(path);
    ASSERT_TRUE(peek) << peek.error().to_string();
    auto writer = CrawlFile::open(path);
    ASSERT_TRUE(writer) << writer.error().to_string();
    EXPECT_EQ((*writer)->elapsed_secs()->value_or(0), c.reads);
    EXPECT_TRUE((*writer)->close());
    EXPECT_EQ(integrity_of_file_alone(path), "ok");
  }
}

// A log the file's checkpoints have reached part of is still the file's:
// the file's first page is then one of the log's own committed frames.
TEST(WalContinuity, AFilePartlyWrittenBackStillTakesItsLog) {
  TempDir dir;
  const fs::path path = dir / "site.quarnel";
  core::CrawlConfig config = core::default_crawl_config();
  config.start_urls = {"https://crawled.example/"};
  auto file = CrawlFile::create(path, config);
  ASSERT_TRUE(file) << file.error().to_string();
  ASSERT_TRUE((*file)->write_state_meta(CrawlState::running));
  session(**file, 1);
  session(**file, 2);
  {
    // A checkpoint copies the log into the file and leaves it in place
    // until the next write starts it again.
    auto raw = testing::raw_open(path);
    ASSERT_TRUE(raw);
    auto checkpoint = raw->prepare("PRAGMA wal_checkpoint(PASSIVE)");
    ASSERT_TRUE(checkpoint);
    ASSERT_TRUE(*(*checkpoint)->step());
    EXPECT_EQ((*checkpoint)->column_int64(0), 0) << "nobody holds the log";
    EXPECT_GT((*checkpoint)->column_int64(2), 0) << "frames were copied into the file";
  }
  fs::copy_file(path, dir / "copy.quarnel");
  fs::copy_file(side_file(path, "-wal"), dir / "copy.quarnel-wal");
  fs::copy_file(run_lock_path(path), dir / "copy.quarnel-lock");
  fs::copy_file(path, dir / "alone.quarnel");
  fs::copy_file(side_file(path, "-wal"), dir / "alone.quarnel-wal");
  ASSERT_TRUE((*file)->close());
  // The file's first page is no longer the one the log started on, but one
  // of the log's own.
  EXPECT_EQ(log_fit(dir / "copy.quarnel"), LogFit::continues);
  EXPECT_EQ(elapsed_read_from(dir / "copy.quarnel").value_or(0), 2u);
  // Without the record, nothing ties the log to the file.
  EXPECT_EQ(log_fit(dir / "alone.quarnel"), LogFit::untied);
}

// A write-back the kill cut short leaves the file readable only with its
// log, so the file alone does not say which crawl it is. A copy of it (a
// file of its own, which its run's lock file does not name) still takes
// the log its record ties to it.
TEST(WalContinuity, ACopyWhoseFileAloneCannotBeReadStillTakesItsLog) {
  TempDir dir;
  const History h = history(dir.path());
  ASSERT_FALSE(h.uid.empty());
  fs::create_directories(dir / "copy");
  const fs::path copy = dir / "copy" / "site.quarnel";
  fs::copy_file(h.killed, copy);
  fs::copy_file(h.wal, side_file(copy, "-wal"));
  fs::copy_file(h.lock, run_lock_path(copy));
  std::int64_t root = 0, page_size = 0;
  {
    auto alone = testing::raw_open(copy, sqlite::OpenMode::read_only_immutable);
    ASSERT_TRUE(alone);
    root = testing::query_int(*alone, "SELECT rootpage FROM sqlite_schema WHERE name = 'meta'");
    page_size = testing::query_int(*alone, "PRAGMA page_size");
  }
  ASSERT_GT(root, 1);
  {
    // The meta table's page, torn in the file alone; the log holds it whole.
    std::fstream torn(copy, std::ios::in | std::ios::out | std::ios::binary);
    torn.seekp((root - 1) * page_size);
    const std::string zeros(static_cast<std::size_t>(page_size), '\0');
    torn.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
  }
  ASSERT_FALSE(main_file_uid(copy, std::nullopt)) << "the file alone does not say whose it is";
  EXPECT_EQ(elapsed_read_from(copy).value_or(0), 3u);
  EXPECT_TRUE(set_aside_files_of(copy).empty());
}

// In a run the log starts again after each write-back, with a commit of
// any length; the record follows it each time, so a run killed after it
// leaves a log that its file takes, nothing of the run lost.
TEST(WalContinuity, ARunKilledAfterItsLogStartedAgainKeepsItsLog) {
  TempDir dir;
  const fs::path path = dir / "site.quarnel";
  core::CrawlConfig config = core::default_crawl_config();
  config.start_urls = {"https://crawled.example/"};
  auto file = CrawlFile::create(path, config);
  ASSERT_TRUE(file) << file.error().to_string();
  for (std::uint64_t seconds : {1, 2}) {
    SCOPED_TRACE(seconds);
    // Written back at the run's start; the first commit after it is longer
    // than the log was, so only the write-back says the log started again.
    ASSERT_TRUE((*file)->write_state_meta(CrawlState::running));
    EXPECT_TRUE((*file)->set_secrets_ref(std::string(60000 * seconds, 'x')));
    EXPECT_TRUE((*file)->set_elapsed_secs(seconds));
    const fs::path killed = dir / ("killed-" + std::to_string(seconds) + ".quarnel");
    fs::copy_file(path, killed);
    fs::copy_file(side_file(path, "-wal"), side_file(killed, "-wal"));
    fs::copy_file(run_lock_path(path), run_lock_path(killed));
    EXPECT_EQ(log_fit(killed), LogFit::continues);
    EXPECT_EQ(elapsed_read_from(killed).value_or(0), seconds);
    EXPECT_FALSE(fs::exists(side_file(killed, "-wal.foreign")));
  }
  EXPECT_TRUE((*file)->close());
}

}  // namespace
}  // namespace quarnel::store
