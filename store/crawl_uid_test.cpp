#include "store/crawl_uid.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "store/crawl_file.h"
#include "store/crawl_list.h"
#include "store/side_files.h"
#include "store/test_run_lock_child.h"
#include "store/test_support.h"

namespace quarnel::store {
namespace {

namespace fs = std::filesystem;
using testing::query_int;
using testing::query_text;
using testing::raw_open;
using testing::TempDir;

std::shared_ptr<CrawlFile> made(const fs::path& path) {
  core::CrawlConfig config = core::default_crawl_config();
  config.start_urls = {"https://uid.example/"};
  auto file = CrawlFile::create(path, config);
  EXPECT_TRUE(file) << file.error().to_string();
  return file ? *file : nullptr;
}

// What the main file alone says, as a copy of it without its log reads.
std::string in_main_file(const fs::path& path, const std::string& sql) {
  const fs::path alone = path.string() + ".alone";
  fs::remove(alone);
  fs::copy_file(path, alone);
  auto db = raw_open(alone, sqlite::OpenMode::read_only_immutable);
  return db ? query_text(*db, sql) : "<unreadable>";
}

std::uintmax_t log_bytes(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(side_file(path, "-wal"), ec);
  return ec ? 0 : size;
}

// Every crawl file is made with an id of its own, in its main file at once:
// a run killed before anything else reached that file still leaves the id
// readable there without the log.
TEST(CrawlUid, ACrawlFileIsMadeWithItsIdInItsMainFile) {
  TempDir dir;
  std::set<std::string> ids;
  for (const char* name : {"a.quarnel", "b.quarnel"}) {
    const fs::path path = dir / name;
    auto file = made(path);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->uid());
    EXPECT_TRUE(is_crawl_uid(*file->uid())) << *file->uid();
    ids.insert(*file->uid());
    ASSERT_TRUE(file->write_state_meta(CrawlState::running));
    ASSERT_TRUE(file->set_elapsed_secs(3));
    ASSERT_GT(log_bytes(path), 0u) << "a run's writes are in its log";
    EXPECT_EQ(main_file_uid(path), file->uid());
    // A run's start is in the main file at once (the file alone reads as a
    // run begun and not finished); what it wrote after, in its log.
    EXPECT_EQ(in_main_file(path, "SELECT value FROM meta WHERE key='state'"), "running");
    EXPECT_EQ(in_main_file(path, "SELECT value FROM meta WHERE key='analysis'"), "pending");
    EXPECT_EQ(in_main_file(path, "SELECT COUNT(*) FROM meta WHERE key='elapsed_secs'"), "0");
    EXPECT_TRUE(file->close());
  }
  EXPECT_EQ(ids.size(), 2u);
}

// A crawl file of an earlier version has no id: read, it stays as it is;
// opened for writing, it gains one, in its main file too.
TEST(CrawlUid, AFileOfAnEarlierVersionGainsAnIdAtItsFirstOpeningForWriting) {
  TempDir dir;
  const fs::path path = dir / "old.quarnel";
  ASSERT_TRUE(made(path)->close());
  {
    auto db = raw_open(path, sqlite::OpenMode::read_write);
    ASSERT_TRUE(db->exec("DELETE FROM meta WHERE key='uid'"));
  }
  EXPECT_EQ(main_file_uid(path), std::nullopt);
  auto read = CrawlFile::open_read_only(path);
  ASSERT_TRUE(read) << read.error().to_string();
  EXPECT_EQ((*read)->uid(), std::nullopt);
  ASSERT_TRUE((*read)->close());
  EXPECT_EQ(main_file_uid(path), std::nullopt);

  auto opened = CrawlFile::open(path);
  ASSERT_TRUE(opened) << opened.error().to_string();
  ASSERT_TRUE((*opened)->uid());
  EXPECT_EQ(main_file_uid(path), (*opened)->uid()) << "in the main file while it is open";
  const auto uid = (*opened)->uid();
  ASSERT_TRUE((*opened)->close());
  auto again = CrawlFile::open(path);
  ASSERT_TRUE(again) << again.error().to_string();
  EXPECT_EQ((*again)->uid(), uid) << "given once";
  EXPECT_TRUE((*again)->close());

  // One that another process runs is left as it is.
  ASSERT_TRUE(made(dir / "run.quarnel")->close());
  {
    auto db = raw_open(dir / "run.quarnel", sqlite::OpenMode::read_write);
    ASSERT_TRUE(db->exec("DELETE FROM meta WHERE key='uid'"));
  }
  testing::RunLockInChild run(dir / "run.quarnel");
  ASSERT_TRUE(run.holds());
  auto beside = CrawlFile::open(dir / "run.quarnel");
  ASSERT_TRUE(beside) << beside.error().to_string();
  EXPECT_EQ((*beside)->uid(), std::nullopt);
  EXPECT_TRUE((*beside)->close());
}

// Outside a run, each change is in the main file once the writer lets go
// of it, while the file stays open (a finding accepted, an import, an
// analysis's end): a copy of the file alone holds it. A run's writes stay
// in the log until the run ends, which folds them.
TEST(CrawlUid, AWriteOutsideARunIsInTheMainFileWhenItsWriterLetsGo) {
  const struct {
    CrawlState state;
    bool folded;
  } cases[] = {
      {CrawlState::running, false}, {CrawlState::analysing, false}, {CrawlState::paused, true},
      {CrawlState::finished, true},  {CrawlState::failed, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(state_text(c.state)));
    TempDir dir;
    const fs::path path = dir / "w.quarnel";
    auto file = made(path);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->write_state_meta(c.state));
    ASSERT_TRUE(file->set_elapsed_secs(11));
    EXPECT_EQ(in_main_file(path, "SELECT value FROM meta WHERE key='elapsed_secs'"), c.folded ? "11" : "<no row>");
    EXPECT_EQ(log_bytes(path) == 0, c.folded);
    EXPECT_TRUE(file->close());
  }
  // A run another process holds is left to fold its log itself.
  TempDir dir;
  const fs::path path = dir / "held.quarnel";
  auto file = made(path);
  ASSERT_TRUE(file);
  testing::RunLockInChild run(path, file->uid());
  ASSERT_TRUE(run.holds());
  ASSERT_TRUE(file->set_elapsed_secs(5));
  EXPECT_GT(log_bytes(path), 0u);
  run.end();
  EXPECT_TRUE(file->close());
}

// A log that a run left holding frames, with nobody using it (the run was
// killed, or ended while another program read the file), is folded by the
// next program that finds the file unheld, reading or writing: the file
// alone is the crawl after, and no side file is left.
TEST(CrawlUid, ALogLeftUnfoldedIsFoldedByTheNextOpener) {
  const std::vector<std::pair<std::string, std::function<void(const fs::path&)>>> openers = {
      {"crawls listed", [](const fs::path& path) { ASSERT_TRUE(list_crawl_files(path.parent_path())); }},
      {"peeked", [](const fs::path& path) { ASSERT_TRUE(peek_crawl_file(path)); }},
      {"read",
       [](const fs::path& path) {
         auto file = CrawlFile::open_read_only(path);
         ASSERT_TRUE(file) << file.error().to_string();
         ASSERT_TRUE((*file)->close());
       }},
      {"opened for writing",
       [](const fs::path& path) {
         auto file = CrawlFile::open(path);
         ASSERT_TRUE(file) << file.error().to_string();
         EXPECT_EQ(in_main_file(path, "SELECT value FROM meta WHERE key='state'"), "finished") << "at its opening";
         ASSERT_TRUE((*file)->close());
       }},
  };
  for (const auto& [name, open] : openers) {
    SCOPED_TRACE(name);
    TempDir dir;
    fs::create_directories(dir / "ran");
    fs::create_directories(dir / "crawls");
    const fs::path ran = dir / "ran" / "site.quarnel";
    const fs::path path = dir / "crawls" / "site.quarnel";
    {
      // Its end, kept in the log as a program ending beside another's
      // reader leaves it: copied as it stood.
      auto file = made(ran);
      ASSERT_TRUE(file);
      testing::RunLockInChild run(ran, file->uid());
      ASSERT_TRUE(run.holds());
      ASSERT_TRUE(file->write_state_meta(CrawlState::finished));
      run.end();
      fs::copy_file(ran, path);
      fs::copy_file(side_file(ran, "-wal"), side_file(path, "-wal"));
      fs::copy_file(run_lock_path(ran), run_lock_path(path));
      ASSERT_TRUE(file->close());
    }
    ASSERT_GT(log_bytes(path), 0u);
    ASSERT_EQ(in_main_file(path, "SELECT value FROM meta WHERE key='state'"), "idle");
    open(path);
    EXPECT_EQ(in_main_file(path, "SELECT value FROM meta WHERE key='state'"), "finished");
    for (const char* side : {"-wal", "-shm"}) EXPECT_FALSE(fs::exists(side_file(path, side))) << side;
  }
}

// A reader of a closed crawl leaves nothing beside it; beside a program
// that has the crawl open (here a connection of this one, in a run another
// process holds), it removes nothing and folds nothing of its log.
TEST(CrawlUid, AReaderOfAClosedCrawlLeavesNoSideFile) {
  const std::vector<std::pair<std::string, std::function<void(const fs::path&)>>> readers = {
      {"crawls listed", [](const fs::path& path) { ASSERT_TRUE(list_crawl_files(path.parent_path())); }},
      {"peeked", [](const fs::path& path) { ASSERT_TRUE(peek_crawl_file(path)); }},
      {"read",
       [](const fs::path& path) {
         auto file = CrawlFile::open_read_only(path);
         ASSERT_TRUE(file) << file.error().to_string();
         ASSERT_TRUE((*file)->elapsed_secs());
         ASSERT_TRUE((*file)->page_record("https://uid.example/"));
         ASSERT_TRUE((*file)->close());
       }},
  };
  for (const auto& [name, read] : readers) {
    SCOPED_TRACE(name);
    TempDir dir;
    const fs::path path = dir / "closed.quarnel";
    ASSERT_TRUE(made(path)->close());
    read(path);
    for (const char* side : {"-wal", "-shm"}) EXPECT_FALSE(fs::exists(side_file(path, side))) << side;

    auto open = CrawlFile::open(path);
    ASSERT_TRUE(open) << open.error().to_string();
    testing::RunLockInChild run(path, (*open)->uid());
    ASSERT_TRUE(run.holds());
    ASSERT_TRUE((*open)->set_elapsed_secs(4));
    const auto held = log_bytes(path);
    ASSERT_GT(held, 0u);
    read(path);
    EXPECT_EQ(log_bytes(path), held);
    EXPECT_TRUE(fs::exists(side_file(path, "-shm")));
    run.end();
    EXPECT_TRUE((*open)->close());
  }
}

}  // namespace
}  // namespace quarnel::store
