#include "store/side_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <utility>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include "core/fs/byte_range.h"

#include "store/crawl_file.h"
#include "store/crawl_list.h"
#include "store/reading_connection.h"
#include "store/side_files_testing.h"
#include "store/test_run_lock_child.h"
#include "store/test_support.h"
#include "store/wal_continuity.h"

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

std::string bytes_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The warnings logged while it lives.
class Warnings {
 public:
  Warnings() : sink_(std::make_shared<spdlog::sinks::ostream_sink_mt>(text_)) {
    sink_->set_level(spdlog::level::warn);
    spdlog::default_logger()->sinks().push_back(sink_);
  }
  ~Warnings() {
    auto& sinks = spdlog::default_logger()->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
  }
  std::string text() const { return text_.str(); }

 private:
  std::ostringstream text_;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};

// What a run killed in its middle leaves of a crawl, copied aside as it
// stood: the main file (its id in it, as every crawl file has from its
// creation), the log holding the run's writes (here its running time, 7),
// and the lock file, which names the file and, but for one of an earlier
// version, the crawl's id.
struct KilledRun {
  fs::path main, wal, lock;
  std::string uid;
};
KilledRun killed_run(const fs::path& dir, bool lock_names_uid) {
  fs::create_directories(dir / "ran");
  const fs::path path = dir / "ran" / "site.quarnel";
  auto crawl = made(path, "https://crawled.example/");
  EXPECT_TRUE(crawl && crawl->write_state_meta(CrawlState::running) && crawl->set_elapsed_secs(7));
  {
    testing::RunLockInChild run(path, lock_names_uid ? crawl->uid() : std::optional<std::string>());
    EXPECT_TRUE(run.holds());
  }
  KilledRun left{dir / "kept.quarnel", dir / "kept-wal", dir / "kept-lock", crawl->uid().value_or("")};
  fs::copy_file(path, left.main);
  fs::copy_file(side_file(path, "-wal"), left.wal);
  fs::copy_file(run_lock_path(path), left.lock);
  EXPECT_GT(fs::file_size(left.wal), 0u);
  EXPECT_TRUE(crawl->close());
  return left;
}

std::optional<std::uint64_t> elapsed_read_from(const fs::path& path) {
  auto file = CrawlFile::open_read_only(path);
  EXPECT_TRUE(file) << file.error().to_string();
  if (!file) return std::nullopt;
  auto elapsed = (*file)->elapsed_secs();
  EXPECT_TRUE((*file)->close());
  return elapsed ? *elapsed : std::nullopt;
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
  // Both in a run: their writes stay in their logs until the run ends.
  ASSERT_TRUE(crawl->write_state_meta(CrawlState::running));
  ASSERT_TRUE(crawl->set_elapsed_secs(7));
  for (const char* side : {"", "-wal", "-shm"}) fs::rename(side_file(path, side), side_file(moved, side));

  auto now_there = made(path, "https://now-there.example/");
  ASSERT_TRUE(now_there);
  ASSERT_TRUE(now_there->write_state_meta(CrawlState::running));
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
  ASSERT_TRUE(crawl->write_state_meta(CrawlState::running));  // a run's writes stay in its log
  ASSERT_TRUE(crawl->set_elapsed_secs(7));
  {
    testing::RunLockInChild run(path);
    ASSERT_TRUE(run.holds());
  }
  ASSERT_TRUE(run_lock_file_names(path).file);
  const fs::path left = dir / "left-wal";
  fs::copy_file(side_file(path, "-wal"), left);
  ASSERT_GT(fs::file_size(left), 0u);
  ASSERT_TRUE(crawl->close());

  closed_crawl_file(dir / "restored.quarnel", "https://restored.example/");
  fs::rename(dir / "restored.quarnel", path);
  fs::copy_file(left, side_file(path, "-wal"));
  EXPECT_TRUE(log_belongs_elsewhere(path));
  expect_read_as(path, "https://restored.example/");

  // With its lock file gone, nothing ties the log to any file: it is set
  // aside, not applied to the file there.
  const std::string log = bytes_of(side_file(path, "-wal"));
  fs::remove(run_lock_path(path));
  EXPECT_FALSE(log_belongs_elsewhere(path));
  EXPECT_FALSE(fs::exists(side_file(path, "-wal")));
  EXPECT_TRUE(bytes_of(side_file(path, "-wal.foreign")) == log);
  auto writer = CrawlFile::open(path);
  ASSERT_TRUE(writer) << writer.error().to_string();
  EXPECT_EQ((*writer)->config().start_urls, std::vector<std::string>{"https://restored.example/"});
  EXPECT_TRUE((*writer)->close());
}

// A killed run's log and the crawl file it was written for are one crawl's
// by the id both name, wherever they are: a copy of the data directory
// (new inodes all) reads and resumes with the run's last writes. A log the
// ids show to be another crawl's is set aside, not lost, and the file there
// opens as itself; where no id tells (a lock file of an earlier version),
// the device and inode still decide, and such a log stays, unapplied.
TEST(SideFiles, AKilledRunsLogGoesWithItsCrawlByTheCrawlsId) {
  enum class Outcome { own, not_applied, set_aside };
  const struct {
    const char* name;
    bool another_crawl;  // another crawl's file in its place, not the copy
    bool lock_names_uid;
    Outcome outcome;
  } cases[] = {
      {"a copy of the data directory", false, true, Outcome::own},
      {"a copy, its lock file of an earlier version", false, false, Outcome::not_applied},
      {"another crawl's file in its place", true, true, Outcome::set_aside},
      {"another crawl's file in its place, the lock file of an earlier version", true, false, Outcome::not_applied},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const KilledRun left = killed_run(dir / "original", c.lock_names_uid);
    fs::create_directories(dir / "copy" / "crawls");
    const fs::path path = dir / "copy" / "crawls" / "site.quarnel";
    if (c.another_crawl) {
      closed_crawl_file(path, "https://restored.example/");
    } else {
      fs::copy_file(left.main, path);
    }
    fs::copy_file(left.wal, side_file(path, "-wal"));
    fs::copy_file(left.lock, run_lock_path(path), fs::copy_options::overwrite_existing);
    const std::string start = c.another_crawl ? "https://restored.example/" : "https://crawled.example/";
    Warnings warnings;

    auto listed = list_crawl_files(path.parent_path());
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ(listed->front().start_url, start);
    switch (c.outcome) {
      case Outcome::own: {
        EXPECT_EQ(listed->front().state, CrawlState::running) << "the run's state, from its log";
        EXPECT_EQ(elapsed_read_from(path), std::optional<std::uint64_t>(7));
        auto writer = CrawlFile::open(path);
        ASSERT_TRUE(writer) << writer.error().to_string();
        EXPECT_EQ((*writer)->uid(), std::optional<std::string>(left.uid));
        EXPECT_TRUE((*writer)->close());
        EXPECT_EQ(warnings.text(), "");
        break;
      }
      case Outcome::not_applied: {
        EXPECT_EQ(elapsed_read_from(path), std::nullopt);
        auto writer = CrawlFile::open(path);
        ASSERT_FALSE(writer);
        EXPECT_EQ(writer.error().message, foreign_log_message(path));
        EXPECT_EQ(bytes_of(side_file(path, "-wal")), bytes_of(left.wal)) << "left in place";
        EXPECT_NE(warnings.text().find(side_file(path, "-wal").string() + ": its run named another file than "),
                  std::string::npos)
            << warnings.text();
        break;
      }
      case Outcome::set_aside: {
        const fs::path aside = side_file(path, "-wal.foreign");
        EXPECT_EQ(bytes_of(aside), bytes_of(left.wal)) << "kept whole beside the file";
        EXPECT_NE(warnings.text().find(side_file(path, "-wal").string() +
                                       " was the write-ahead log of another crawl than " + path.string() +
                                       ": it is not applied to it and is kept as " + aside.string()),
                  std::string::npos)
            << warnings.text();
        EXPECT_EQ(elapsed_read_from(path), std::nullopt);
        auto writer = CrawlFile::open(path);
        ASSERT_TRUE(writer) << writer.error().to_string();
        EXPECT_EQ((*writer)->config().start_urls, std::vector<std::string>{start});
        EXPECT_TRUE((*writer)->close());
        break;
      }
    }
  }
}

// A run killed under an earlier version leaves a lock file of that
// version: the process id, the file's device and inode and the crawl's id,
// and no record of its logs. Where it names this crawl and this very file,
// the run's log is applied as that version applied it; beside a copy
// (another inode), the id alone ties no state of the file: the log is set
// aside.
TEST(SideFiles, ARunKilledUnderAnEarlierVersionKeepsItsLogByItsLockFilesWord) {
  const struct {
    const char* name;
    bool names_this_file;
  } cases[] = {
      {"the lock file names this file", true},
      {"the lock file names the file copied", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const KilledRun left = killed_run(dir / "original", true);
    fs::create_directories(dir / "crawls");
    const fs::path path = dir / "crawls" / "site.quarnel";
    fs::copy_file(left.main, path);
    fs::copy_file(left.wal, side_file(path, "-wal"));
    const std::optional<FileIdentity> named = file_identity(c.names_this_file ? path : left.main);
    ASSERT_TRUE(named);
    std::ofstream(run_lock_path(path), std::ios::binary)
        << "4242\n" << named->dev << " " << named->ino << "\n" << left.uid << "\n";

    auto listed = list_crawl_files(path.parent_path());
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 1u);
    if (c.names_this_file) {
      EXPECT_EQ(listed->front().state, CrawlState::running) << "the run's state, from its log";
      EXPECT_EQ(elapsed_read_from(path), std::optional<std::uint64_t>(7));
      auto writer = CrawlFile::open(path);
      ASSERT_TRUE(writer) << writer.error().to_string();
      EXPECT_TRUE((*writer)->close());
      EXPECT_EQ(elapsed_read_from(path), std::optional<std::uint64_t>(7)) << "kept once written back";
      EXPECT_FALSE(fs::exists(side_file(path, "-wal.foreign")));
    } else {
      EXPECT_EQ(elapsed_read_from(path), std::nullopt);
      EXPECT_EQ(bytes_of(side_file(path, "-wal.foreign")), bytes_of(left.wal)) << "kept whole beside the file";
    }
  }
}

// A change made outside a run to a crawl that has no lock file beside it
// (a copy saved elsewhere, a file dropped into the folder) stays in its log
// while another program's read is under way; that program killed, the log
// is left, and the change is still the crawl's: its writer made the lock
// file to record the log in.
TEST(SideFiles, AChangeLeftInTheLogByAKilledReaderOfAnotherProgramStays) {
  TempDir dir;
  const fs::path path = dir / "dropped.quarnel";
  closed_crawl_file(path, "https://dropped.example/");
  fs::remove(run_lock_path(path));
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t reader = ::fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
        sqlite3_exec(db, "BEGIN; SELECT count(*) FROM meta;", nullptr, nullptr, nullptr) == SQLITE_OK) {
      (void)!::write(ready[1], "r", 1);
    }
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the reader's read began";
  ::close(ready[0]);
  {
    auto file = CrawlFile::open(path);
    ASSERT_TRUE(file) << file.error().to_string();
    ASSERT_TRUE((*file)->set_elapsed_secs(7));
    ASSERT_TRUE((*file)->close());
  }
  ASSERT_GT(fs::file_size(side_file(path, "-wal")), 0u) << "the read under way kept the change in the log";
  ::kill(reader, SIGKILL);
  ASSERT_EQ(::waitpid(reader, nullptr, 0), reader);

  EXPECT_EQ(elapsed_read_from(path), std::optional<std::uint64_t>(7));
  EXPECT_TRUE(set_aside_files_of(path).empty());
}

// A log left behind whose frames never wrote the file's first page (a
// change of one row, its writer killed) is folded by whoever next finds it,
// and the state that fold leaves has a first page of its own: a log
// started on it is never taken for one started on the state before.
TEST(SideFiles, AFoldOfALogLeftBehindGivesTheFileANewFirstPage) {
  const struct {
    const char* name;
    void (*fold)(const fs::path&);
  } cases[] = {
      {"found unheld", [](const fs::path& path) { fold_unheld_log(path, path); }},
      {"by a listing, as its reader lets go", [](const fs::path& path) { ASSERT_TRUE(list_crawl_files(path.parent_path())); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path original = dir / "original.quarnel";
    closed_crawl_file(original, "https://left.example/");
    fs::create_directories(dir / "crawls");
    const fs::path path = dir / "crawls" / "left.quarnel";
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open_v2(original.c_str(), &writer, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "INSERT OR REPLACE INTO meta VALUES('left', 'behind')", nullptr, nullptr, nullptr),
              SQLITE_OK);
    LogBaseWatch(original).record(file_identity(original));
    // As its writer's kill leaves it: the file, its log and the log's record.
    fs::copy_file(original, path);
    fs::copy_file(side_file(original, "-wal"), side_file(path, "-wal"));
    fs::copy_file(run_lock_path(original), run_lock_path(path));
    sqlite3_close(writer);
    const std::string before = bytes_of(path).substr(0, 100);

    c.fold(path);
    EXPECT_FALSE(fs::exists(side_file(path, "-wal"))) << "folded";
    EXPECT_NE(bytes_of(path).substr(0, 100), before);
    auto reader = open_reading_connection(path, false, 1000);
    ASSERT_TRUE(reader) << reader.error().to_string();
    auto kept = reader->connection->query_int64("SELECT count(*) FROM meta WHERE key = 'left' AND value = 'behind'");
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, 1) << "the change folded in";
  }
}

// Another crawl's log set aside keeps any set aside before: the older one
// moves on to the first free numbered name.
TEST(SideFiles, ALogSetAsideNeverReplacesOneSetAsideBefore) {
  TempDir dir;
  const KilledRun left = killed_run(dir / "original", true);
  fs::create_directories(dir / "crawls");
  const fs::path path = dir / "crawls" / "site.quarnel";
  closed_crawl_file(path, "https://restored.example/");
  const fs::path aside = side_file(path, "-wal.foreign");
  {
    std::ofstream older(aside);
    older << "older";
  }
  fs::copy_file(left.wal, side_file(path, "-wal"));
  fs::copy_file(left.lock, run_lock_path(path), fs::copy_options::overwrite_existing);
  EXPECT_FALSE(log_belongs_elsewhere(path));
  EXPECT_EQ(bytes_of(aside), bytes_of(left.wal));
  EXPECT_EQ(bytes_of(side_file(path, "-wal.foreign.1")), "older");
}

// What was set aside beside a crawl is listed (doctor) by the crawl's own
// name, and goes when the crawl is deleted; another crawl's stays.
TEST(SideFiles, WhatIsSetAsideIsListedAndGoesWithItsCrawl) {
  TempDir dir;
  const fs::path path = dir / "a.quarnel";
  closed_crawl_file(path, "https://a.example/");
  const std::vector<std::string> own = {"a.quarnel-plugins.db-wal.foreign.1", "a.quarnel-plugins.db.foreign",
                                        "a.quarnel-wal.foreign", "a.quarnel-wal.foreign.2"};
  // Another crawl's, whose name holds ".quarnel-" itself, is listed too; a
  // file beside no crawl's name is not.
  const std::vector<std::string> others = {"ab.quarnel-wal.foreign", "a.quarnel-wal.foreignx", "a.quarnel-wal.foreign.x",
                                           "a.quarnel-plugins.db", "notes.txt", "x.quarnel-y.quarnel-wal.foreign",
                                           "notes.txt-wal.foreign", ".quarnel-wal.foreign"};
  for (const auto& name : own) std::ofstream(dir / name) << name;
  for (const auto& name : others) std::ofstream(dir / name) << name;
  const auto names = [](const std::vector<fs::path>& paths) {
    std::vector<std::string> out;
    for (const fs::path& p : paths) out.push_back(p.filename().string());
    return out;
  };
  EXPECT_EQ(names(set_aside_files_of(path)), own);
  std::vector<std::string> all = own;
  all.push_back("ab.quarnel-wal.foreign");
  all.push_back("x.quarnel-y.quarnel-wal.foreign");
  std::sort(all.begin(), all.end());
  EXPECT_EQ(names(set_aside_files_in(dir.path())), all);
  ASSERT_TRUE(delete_crawl_file(path));
  EXPECT_EQ(names(set_aside_files_in(dir.path())),
            (std::vector<std::string>{"ab.quarnel-wal.foreign", "x.quarnel-y.quarnel-wal.foreign"}));
  for (const auto& name : others) EXPECT_TRUE(fs::exists(dir / name)) << name;
}

}  // namespace
}  // namespace quarnel::store
