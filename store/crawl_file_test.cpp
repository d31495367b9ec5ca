#include "store/crawl_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <stdio.h>
#include <unistd.h>

#include "store/crawl_file_io.h"
#include "store/crawl_file_testing.h"
#include "testing/file_watch.h"
#include "store/run_lock.h"
#include "store/schema.h"
#include "store/side_files.h"
#include "store/test_run_lock_child.h"
#include "store/test_support.h"
#include "store/wal_checkpointer.h"
#include "testing/eventually.h"

namespace quarnel::store {
namespace {

using testing::query_int;
using testing::query_text;
using testing::raw_open;
using testing::TempDir;

core::CrawlConfig config_with(std::string start, bool store_html = false) {
  core::CrawlConfig c = core::default_crawl_config();
  c.start_urls = {std::move(start)};
  c.store_html = store_html;
  return c;
}

std::shared_ptr<CrawlFile> must_create(const std::filesystem::path& path) {
  auto file = CrawlFile::create(path, config_with("https://example.com/"));
  EXPECT_TRUE(file.ok()) << (file.ok() ? "" : file.error().to_string());
  return file.ok() ? *file : nullptr;
}

std::string open_error(const std::filesystem::path& path) {
  auto file = CrawlFile::open(path);
  return file.ok() ? "<opened>" : file.error().to_string();
}

// A copy goes to the file a link leads to, and only to a regular file or
// a free name: a FIFO (read or not) or a device is refused at once, with
// nothing made beside it.
TEST(CrawlFile, ACopyGoesOnlyToARegularFileOrAFreeName) {
  TempDir dir;
  const auto source = dir / "a.quarnel";
  ASSERT_TRUE(must_create(source));
  const auto kept = dir / "kept.quarnel";
  const auto link = dir / "link.quarnel";
  std::filesystem::create_symlink(kept, link);
  ASSERT_TRUE(copy_crawl_file(source, link));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_TRUE(CrawlFile::open(kept).ok());

  const auto fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto to_fifo = dir / "to-fifo";
  std::filesystem::create_symlink(fifo, to_fifo);
  std::vector<std::filesystem::path> refused{fifo, to_fifo};
  if (::geteuid() == 0) {
    const auto device = dir / "null";  // /dev/null's number: harmless if written
    ASSERT_EQ(::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    refused.push_back(device);
  }
  for (bool read : {false, true}) {
    const int reader = read ? ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    for (const auto& target : refused) {
      auto copied = copy_crawl_file(source, target);
      ASSERT_FALSE(copied) << target << " read " << read;
      EXPECT_NE(copied.error().to_string().find("not a regular file"), std::string::npos) << copied.error().to_string();
      EXPECT_FALSE(std::filesystem::is_regular_file(target)) << target;
    }
    if (reader >= 0) ::close(reader);
  }
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().string().find("-journal"), std::string::npos) << entry.path();
  }
}

TEST(CrawlFile, CreateWritesIdentificationMetaAndEveryTable) {
  TempDir dir;
  const auto path = dir / "nested" / "folder" / "a.quarnel";  // folders are made
  auto file = must_create(path);
  ASSERT_TRUE(file);
  auto db = raw_open(path, sqlite::OpenMode::read_only);
  EXPECT_EQ(query_int(*db, "PRAGMA application_id"), 1364348492);
  EXPECT_EQ(query_int(*db, "PRAGMA user_version"), 1);
  EXPECT_EQ(query_text(*db, "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM sqlite_master WHERE type='table'"), 26);
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'idx_pages_s_%'"),
            0);
  EXPECT_EQ(query_text(*db, "SELECT value FROM meta WHERE key='state'"), "idle");
  EXPECT_EQ(query_text(*db, "SELECT value FROM meta WHERE key='page_count'"), "0");
  const std::string created = query_text(*db, "SELECT value FROM meta WHERE key='created_at'");
  EXPECT_TRUE(created.ends_with("+00:00")) << created;
  EXPECT_TRUE(parse_rfc3339(created).has_value()) << created;
  auto config = core::read_crawl_config(query_text(*db, "SELECT value FROM meta WHERE key='config'"));
  ASSERT_TRUE(config.ok());
  EXPECT_EQ(config->start_urls, std::vector<std::string>{"https://example.com/"});
  EXPECT_EQ(file->page_count(), 0u);
  EXPECT_EQ(file->queued_count(), 0);
}

TEST(CrawlFile, CreateRefusesANonEmptyFileAndLeavesItAlone) {
  TempDir dir;
  const auto path = dir / "taken.quarnel";
  { std::ofstream(path) << "precious"; }
  auto file = CrawlFile::create(path, config_with("https://a/"));
  ASSERT_FALSE(file.ok());
  EXPECT_EQ(file.error().to_string(), "storage: " + path.string() + " already exists");
  std::ifstream in(path);
  std::string text;
  in >> text;
  EXPECT_EQ(text, "precious");
}

// A configuration that cannot be written leaves no file behind.
TEST(CrawlFile, CreateRefusesAConfigurationWithNoWrittenFormBeforeAnyFile) {
  TempDir dir;
  const auto path = dir / "nested" / "nan.quarnel";
  core::CrawlConfig config = config_with("https://a/");
  config.thresholds.near_duplicate_similarity = std::numeric_limits<double>::quiet_NaN();
  auto file = CrawlFile::create(path, config);
  ASSERT_FALSE(file.ok());
  EXPECT_NE(file.error().to_string().find("crawl configuration: "), std::string::npos) << file.error().to_string();
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(std::filesystem::exists(path.parent_path()));
}

TEST(CrawlFile, CreateUsesAnExistingEmptyFile) {
  TempDir dir;
  const auto path = dir / "empty.quarnel";
  { std::ofstream touch(path); }
  EXPECT_TRUE(must_create(path));
  EXPECT_TRUE(CrawlFile::open(path).ok());
}

TEST(CrawlFile, OpenRefusalsInOrder) {
  TempDir dir;
  EXPECT_EQ(open_error(dir / "missing.quarnel"),
            "storage: " + (dir / "missing.quarnel").string() + " does not exist");
  EXPECT_EQ(open_error(dir.path()), "storage: " + dir.path().string() + " does not exist");

  // Another program's database is refused first, even at user_version 1.
  const auto other = dir / "other.db";
  {
    auto db = raw_open(other, sqlite::OpenMode::read_write_create);
    ASSERT_TRUE(db->exec("CREATE TABLE x(y); PRAGMA user_version=1").ok());
  }
  EXPECT_EQ(open_error(other), "storage: not a Quarnel crawl file");
  {
    auto db = raw_open(other);
    ASSERT_TRUE(db->exec("PRAGMA user_version=2").ok());
  }
  EXPECT_EQ(open_error(other), "storage: not a Quarnel crawl file");

  // A newer schema, and one older than any build wrote.
  for (int version : {2, 0}) {
    const auto path = dir / ("v" + std::to_string(version) + ".quarnel");
    must_create(path).reset();
    {
      auto db = raw_open(path);
      ASSERT_TRUE(db->exec("PRAGMA user_version=" + std::to_string(version)).ok());
    }
    EXPECT_EQ(open_error(path), "storage: crawl file schema v" + std::to_string(version) +
                                    " is not supported by this build (v1); create a new crawl");
  }

  const auto text = dir / "text.quarnel";
  { std::ofstream(text) << "this is not a database, just some words to fill a page...."; }
  EXPECT_EQ(open_error(text), "storage: not a Quarnel crawl file");

  const auto no_config = dir / "noconfig.quarnel";
  must_create(no_config).reset();
  {
    auto db = raw_open(no_config);
    ASSERT_TRUE(db->exec("DELETE FROM meta WHERE key='config'").ok());
  }
  EXPECT_EQ(open_error(no_config), "storage: crawl file has no config");
  auto peek = peek_crawl_file(no_config);
  ASSERT_FALSE(peek.ok());
  EXPECT_EQ(peek.error().to_string(), "storage: crawl file has no config");

  const auto bad_config = dir / "badconfig.quarnel";
  must_create(bad_config).reset();
  {
    auto db = raw_open(bad_config);
    ASSERT_TRUE(db->exec("UPDATE meta SET value='{\"threads\": \"x\"}' WHERE key='config'").ok());
  }
  const std::string message = open_error(bad_config);
  EXPECT_TRUE(message.starts_with("storage: ")) << message;
  EXPECT_NE(message.find(" at line 1 column "), std::string::npos) << message;
}

TEST(CrawlFile, OpenAddsTheAcceptedTablesToOlderFilesAndPeekCopesWithout) {
  TempDir dir;
  const auto path = dir / "old.quarnel";
  must_create(path).reset();
  {
    auto db = raw_open(path);
    ASSERT_TRUE(db->exec("DROP TABLE accepted; DROP TABLE issues_shelved").ok());
  }
  auto peek = peek_crawl_file(path);
  ASSERT_TRUE(peek.ok()) << peek.error().to_string();
  EXPECT_TRUE(peek->accepted.empty());
  EXPECT_EQ(peek->config.start_urls, std::vector<std::string>{"https://example.com/"});
  ASSERT_TRUE(CrawlFile::open(path).ok());
  auto db = raw_open(path, sqlite::OpenMode::read_only);
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM sqlite_master WHERE name IN "
                           "('accepted','issues_shelved')"),
            2);
}

// A file made now says its pages' outlinks are counted as they are stored;
// one made before that was done says nothing, and its pages hold 0 until
// their analysis: a reader must not take that 0 for a count.
TEST(CrawlFile, ANewFileCountsOutlinksWhenStoredAnOlderOneDoesNot) {
  TempDir dir;
  const auto path = dir / "a.quarnel";
  auto file = must_create(path);
  EXPECT_TRUE(file->outlinks_counted_when_stored());
  ASSERT_TRUE(file->close().ok());
  file.reset();
  auto reopened = CrawlFile::open(path);
  ASSERT_TRUE(reopened.ok()) << reopened.error().to_string();
  EXPECT_TRUE((*reopened)->outlinks_counted_when_stored());
  ASSERT_TRUE((*reopened)->close().ok());
  {
    auto db = raw_open(path);
    ASSERT_TRUE(db->exec("DELETE FROM meta WHERE key='outlinks_counted'").ok());
  }
  auto older = CrawlFile::open_read_only(path);
  ASSERT_TRUE(older.ok()) << older.error().to_string();
  EXPECT_FALSE((*older)->outlinks_counted_when_stored());
}

TEST(CrawlFile, PeekReadsPageCountAndAcceptedFindings) {
  TempDir dir;
  const auto path = dir / "p.quarnel";
  must_create(path).reset();
  {
    auto db = raw_open(path);
    ASSERT_TRUE(db->exec("UPDATE meta SET value='42' WHERE key='page_count';"
                         "INSERT INTO urls(id,url) VALUES(5,'https://a/x');"
                         "INSERT INTO accepted VALUES('h1.missing',0,'all fine',100);"
                         "INSERT INTO accepted VALUES('h1.missing',5,'',200);"
                         "INSERT INTO issues_shelved VALUES('h1.missing',5,'');"
                         "INSERT INTO issues_shelved VALUES('h1.missing',6,'');")
                    .ok());
  }
  auto peek = peek_crawl_file(path);
  ASSERT_TRUE(peek.ok()) << peek.error().to_string();
  EXPECT_EQ(peek->page_count, 42u);
  ASSERT_EQ(peek->accepted.size(), 2u);
  EXPECT_EQ(peek->accepted[0], (AcceptedFinding{"h1.missing", std::nullopt, "all fine", 100, 2}));
  EXPECT_EQ(peek->accepted[1], (AcceptedFinding{"h1.missing", "https://a/x", "", 200, 1}));
  {
    auto db = raw_open(path);
    ASSERT_TRUE(db->exec("UPDATE meta SET value='many' WHERE key='page_count'").ok());
  }
  EXPECT_EQ(peek_crawl_file(path)->page_count, 0u);
}

TEST(CrawlFile, ReadPoolKeepsEightIdleConnections) {
  TempDir dir;
  auto file = must_create(dir / "pool.quarnel");
  {
    std::vector<CrawlFile::PooledConnection> held;
    for (int i = 0; i < 9; ++i) {
      auto c = file->read_connection();
      ASSERT_TRUE(c.ok()) << c.error().to_string();
      held.push_back(std::move(*c));
    }
    EXPECT_EQ(file->idle_read_connections(), 0u);
  }
  EXPECT_EQ(file->idle_read_connections(), 8u);
  // A pooled connection is read-only.
  auto c = file->read_connection();
  ASSERT_TRUE(c.ok());
  EXPECT_FALSE((*c)->exec("INSERT INTO meta VALUES('x','y')").ok());
  EXPECT_EQ(query_int(**c, "PRAGMA trusted_schema"), 0);
}

// The file alone holds every committed write once the log is folded: a
// read under way holds the fold back, and the last read given back does it.
TEST(CrawlFile, TheLogIsFoldedIntoTheFileOnceTheLastReadEnds) {
  TempDir dir;
  const auto path = dir / "fold.quarnel";
  auto file = must_create(path);
  const auto wal_bytes = [&] {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path.string() + "-wal", ec);
    return ec ? std::uintmax_t{0} : size;
  };
  {
    auto reader = file->read_connection();
    ASSERT_TRUE(reader.ok());
    ASSERT_TRUE((*reader)->exec("BEGIN; SELECT count(*) FROM meta;").ok());
    ASSERT_TRUE(file->write_state_meta(CrawlState::finished).ok());
    auto folded = file->fold_log();
    ASSERT_TRUE(folded.ok()) << folded.error().to_string();
    EXPECT_FALSE(*folded) << "a read under way keeps its part of the log";
    EXPECT_GT(wal_bytes(), 0u);
    ASSERT_TRUE((*reader)->exec("COMMIT").ok());
  }
  EXPECT_EQ(wal_bytes(), 0u) << "the last read given back folds the log";
  // The file copied alone is the crawl as it ended.
  const auto copy = dir / "copy.quarnel";
  std::filesystem::copy_file(path, copy);
  auto alone = CrawlFile::open_read_only(copy);
  ASSERT_TRUE(alone.ok()) << alone.error().to_string();
  EXPECT_EQ(*(*alone)->state(), CrawlState::finished);
  EXPECT_TRUE(file->close().ok());
}

// About `pages` pages of the log in one commit, of rows of `fill`: the
// table made first, in a commit of its own.
const char* const kBulkTable = "CREATE TABLE IF NOT EXISTS bulk(b BLOB)";
std::string bulk_rows(int pages, char fill) {
  return "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(pages) +
         ") INSERT INTO bulk SELECT replace(hex(zeroblob(2000)), '0', '" + std::string(1, fill) + "') FROM n";
}

void write_log_pages(CrawlFile& file, int pages, char fill = 'a') {
  auto writer = file.lock_writer();
  ASSERT_TRUE(writer.ok()) << writer.error().to_string();
  ASSERT_TRUE(writer->connection().exec(kBulkTable).ok());
  ASSERT_TRUE(writer->connection().exec(bulk_rows(pages, fill)).ok());
}

// Once the log has been long enough to be written back on a thread of its
// own, that thread's connection is closed first: the writer's close is the
// file's last, and no -wal or -shm is left beside a closed crawl, in a run
// or after one.
TEST(CrawlFile, ClosingAfterTheLogWasWrittenBackOnItsThreadLeavesNoSideFile) {
  for (const bool in_run : {false, true}) {
    SCOPED_TRACE(in_run ? "in a run" : "after a run");
    TempDir dir;
    const auto path = dir / "long.quarnel";
    auto file = must_create(path);
    ASSERT_TRUE(file->write_state_meta(CrawlState::running).ok());
    if (!in_run) {
      ASSERT_TRUE(file->write_state_meta(CrawlState::finished).ok());
    }
    const auto test_thread = std::this_thread::get_id();
    std::atomic<bool> thread_opens{false};
    set_before_open_hook([&](const std::filesystem::path&) {
      if (std::this_thread::get_id() != test_thread) thread_opens = true;
    });
    write_log_pages(*file, WalCheckpointer::kAskAt + 200);
    EXPECT_TRUE(quarnel::testing::eventually([&] { return thread_opens.load(); }, std::chrono::seconds(60)));
    set_before_open_hook({});
    write_log_pages(*file, 100);
    if (in_run) {
      ASSERT_TRUE(file->write_state_meta(CrawlState::finished).ok());
    }
    ASSERT_TRUE(file->close().ok());
    for (const char* side : {"-wal", "-shm"}) EXPECT_FALSE(std::filesystem::exists(path.string() + side)) << side;
    auto reopened = CrawlFile::open_read_only(path);
    ASSERT_TRUE(reopened.ok()) << reopened.error().to_string();
    EXPECT_EQ(*(*reopened)->state(), CrawlState::finished);
    ASSERT_TRUE((*reopened)->close().ok());
  }
}

// The thread that writes a long log back opens its own connection by the
// file's name: one that finds another file there, or another file's log at
// the log's name as it opens, writes nothing back. Here the other file is a
// copy of the crawl made before its last writes, its log the same writes
// made on the copy, so that each reads as a log of the file it meets: the
// crawl file and the file at its name each stay as they were.
TEST(CrawlFile, TheLogThreadWritesBackNoOtherFilesLog) {
  enum class Swap { foreign_log, file_replaced };
  for (const Swap swap : {Swap::foreign_log, Swap::file_replaced}) {
    SCOPED_TRACE(swap == Swap::foreign_log ? "another file's log put at the name" : "another file renamed over it");
    TempDir dir;
    const auto path = dir / "a.quarnel";
    const auto copy = dir / "copy.quarnel";
    auto file = must_create(path);
    ASSERT_TRUE(file->write_state_meta(CrawlState::running).ok());
    ASSERT_TRUE(*file->fold_log());
    std::filesystem::copy_file(path, copy);
    constexpr int kRows = WalCheckpointer::kAskAt + 200;
    if (swap == Swap::foreign_log) {
      auto db = raw_open(copy);
      // The writer's cache, so that the commit is written page for page as the crawl's is.
      ASSERT_TRUE(db->exec("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; PRAGMA cache_size=-65536").ok());
      ASSERT_TRUE(db->exec(kBulkTable).ok());
      ASSERT_TRUE(db->exec(bulk_rows(kRows, 'b')).ok());
      std::filesystem::copy_file(copy.string() + "-wal", dir / "foreign-log");
    }
    const auto test_thread = std::this_thread::get_id();
    std::atomic<bool> swapped{false};
    set_before_open_hook([&](const std::filesystem::path& opened) {
      if (opened != path || std::this_thread::get_id() == test_thread || swapped.exchange(true)) return;
      if (swap == Swap::foreign_log) {
        std::filesystem::rename(dir / "foreign-log", path.string() + "-wal");
      } else {
        std::filesystem::rename(copy, path);
      }
    });
    write_log_pages(*file, kRows, 'a');
    ASSERT_TRUE(quarnel::testing::eventually([&] { return swapped.load(); }, std::chrono::seconds(60)))
        << "the thread opened no connection";
    ASSERT_TRUE(file->close().ok());  // the thread ends first
    set_before_open_hook({});
    auto named = raw_open(path, sqlite::OpenMode::read_only);
    ASSERT_TRUE(named);
    EXPECT_EQ(query_text(*named, "PRAGMA integrity_check"), "ok");
    if (swap == Swap::foreign_log) {
      EXPECT_EQ(query_int(*named, "SELECT count(*) FROM bulk WHERE b LIKE 'a%'"), kRows);
      EXPECT_EQ(query_int(*named, "SELECT count(*) FROM bulk WHERE b NOT LIKE 'a%'"), 0)
          << "the other file's log was written into the crawl file";
    } else {
      EXPECT_EQ(query_int(*named, "SELECT count(*) FROM sqlite_master WHERE name = 'bulk'"), 0)
          << "the crawl's log was written into the file put at its name";
    }
  }
}

// Holds the log thread in the middle of a checkpoint: its first write into
// the crawl file, made with SQLite's checkpoint lock taken, waits until it
// is let go. Through the system calls SQLite's own file layer makes.
class HeldCheckpoint {
 public:
  explicit HeldCheckpoint(const std::filesystem::path& file) {
    struct stat st{};
    EXPECT_EQ(::stat(file.c_str(), &st), 0);
    {
      std::lock_guard lock(state().mutex);
      state().held = false;
      state().let_go = false;
    }
    state().dev = st.st_dev;
    state().ino = st.st_ino;
    vfs_ = sqlite3_vfs_find("unix");
    for (const char* call : {"pwrite", "pwrite64", "write"}) {
      if (vfs_->xGetSystemCall(vfs_, call) == nullptr) continue;
      kept_.emplace_back(call, vfs_->xGetSystemCall(vfs_, call));
    }
    for (auto& [name, real] : kept_) {
      if (name == "pwrite") state().pwrite = reinterpret_cast<Pwrite>(real);
      if (name == "pwrite64") state().pwrite64 = reinterpret_cast<Pwrite>(real);
      if (name == "write") state().write = reinterpret_cast<Write>(real);
    }
    if (state().pwrite) vfs_->xSetSystemCall(vfs_, "pwrite", reinterpret_cast<sqlite3_syscall_ptr>(&held_pwrite));
    if (state().pwrite64) vfs_->xSetSystemCall(vfs_, "pwrite64", reinterpret_cast<sqlite3_syscall_ptr>(&held_pwrite64));
    if (state().write) vfs_->xSetSystemCall(vfs_, "write", reinterpret_cast<sqlite3_syscall_ptr>(&held_write));
  }
  ~HeldCheckpoint() {
    let_go();
    for (auto& [name, real] : kept_) vfs_->xSetSystemCall(vfs_, name.c_str(), real);
    state().armed = false;
  }
  // The next write into the file by `thread` waits.
  void arm(std::thread::id thread) {
    std::lock_guard lock(state().mutex);
    state().thread = thread;
    state().armed = true;
  }
  bool held() const {
    std::lock_guard lock(state().mutex);
    return state().held;
  }
  void let_go() {
    std::lock_guard lock(state().mutex);
    state().let_go = true;
    state().wake.notify_all();
  }

 private:
  using Pwrite = ssize_t (*)(int, const void*, size_t, off_t);
  using Write = ssize_t (*)(int, const void*, size_t);
  struct State {
    std::mutex mutex;
    std::condition_variable wake;
    std::atomic<bool> armed{false};
    bool held = false;
    bool let_go = false;
    std::thread::id thread;
    dev_t dev = 0;
    ino_t ino = 0;
    Pwrite pwrite = nullptr;
    Pwrite pwrite64 = nullptr;
    Write write = nullptr;
  };
  static State& state() {
    static State s;
    return s;
  }
  static void maybe_wait(int fd) {
    State& s = state();
    if (!s.armed.load()) return;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || st.st_dev != s.dev || st.st_ino != s.ino) return;
    std::unique_lock lock(s.mutex);
    if (!s.armed || std::this_thread::get_id() != s.thread) return;
    s.armed = false;
    s.held = true;
    s.wake.wait(lock, [&] { return s.let_go; });
  }
  static ssize_t held_pwrite(int fd, const void* data, size_t size, off_t at) {
    maybe_wait(fd);
    return state().pwrite(fd, data, size, at);
  }
  static ssize_t held_pwrite64(int fd, const void* data, size_t size, off_t at) {
    maybe_wait(fd);
    return state().pwrite64(fd, data, size, at);
  }
  static ssize_t held_write(int fd, const void* data, size_t size) {
    maybe_wait(fd);
    return state().write(fd, data, size);
  }

  sqlite3_vfs* vfs_ = nullptr;
  std::vector<std::pair<std::string, sqlite3_syscall_ptr>> kept_;
};

// The folds of a crawl's end wait for a checkpoint under way on the log
// thread, which would otherwise find the log busy and leave a finished
// crawl's writes in its -wal: the end's state written (its writer let go)
// and the fold of the crawl's end alike.
TEST(CrawlFile, TheFoldsOfACrawlsEndWaitForTheLogThreadsCheckpoint) {
  const struct {
    const char* name;
    std::function<void(CrawlFile&)> fold;
  } cases[] = {
      {"the end's state written", [](CrawlFile& file) { ASSERT_TRUE(file.write_state_meta(CrawlState::finished).ok()); }},
      {"the end's fold",
       [](CrawlFile& file) {
         auto folded = file.fold_log();
         ASSERT_TRUE(folded.ok()) << folded.error().to_string();
         EXPECT_TRUE(*folded);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto path = dir / "end.quarnel";
    auto file = must_create(path);
    ASSERT_TRUE(file->write_state_meta(CrawlState::running).ok());
    HeldCheckpoint checkpoint(path);
    const auto test_thread = std::this_thread::get_id();
    set_before_open_hook([&](const std::filesystem::path& opened) {
      if (opened == path && std::this_thread::get_id() != test_thread) checkpoint.arm(std::this_thread::get_id());
    });
    write_log_pages(*file, WalCheckpointer::kAskAt + 200);
    ASSERT_TRUE(quarnel::testing::eventually([&] { return checkpoint.held(); }, std::chrono::seconds(60)))
        << "the log thread made no checkpoint";
    set_before_open_hook({});
    // Let go once the fold waits for its hold, or has ended without one.
    std::atomic<bool> waits{false};
    set_before_hold_hook([&] { waits = true; });
    std::atomic<bool> ended{false};
    std::thread folding([&] {
      c.fold(*file);
      ended = true;
    });
    EXPECT_TRUE(quarnel::testing::eventually([&] { return waits.load() || ended.load(); }, std::chrono::seconds(60)));
    checkpoint.let_go();
    folding.join();
    set_before_hold_hook({});
    std::error_code ec;
    EXPECT_EQ(std::filesystem::file_size(path.string() + "-wal", ec), 0u) << "the end was left in the log";
    ASSERT_TRUE(file->close().ok());
  }
}

// The end of a crawl (its optimisation) folds the log as fold_log does: a
// read under way is not waited for through the busy timeout, and the last
// read given back folds what it held back.
TEST(CrawlFile, OptimizingBesideAReadUnderWayLeavesTheFoldToThatRead) {
  TempDir dir;
  const auto path = dir / "optimized.quarnel";
  auto file = must_create(path);
  ASSERT_TRUE(file->write_state_meta(CrawlState::running).ok());
  {
    auto reader = file->read_connection();
    ASSERT_TRUE(reader.ok());
    ASSERT_TRUE((*reader)->exec("BEGIN; SELECT count(*) FROM meta;").ok());
    ASSERT_TRUE(file->write_state_meta(CrawlState::analysing).ok());
    ASSERT_TRUE(file->optimize().ok());
    EXPECT_GT(std::filesystem::file_size(path.string() + "-wal"), 0u);
    ASSERT_TRUE((*reader)->exec("COMMIT").ok());
  }
  EXPECT_EQ(std::filesystem::file_size(path.string() + "-wal"), 0u);
  EXPECT_TRUE(file->close().ok());
}

// Closing lets go at once of every descriptor this process kept on the file,
// its log and its index for lock tests: a long-lived program keeps none for
// a crawl it closed, and the space of a deleted log is given back.
TEST(CrawlFile, ClosingLetsGoOfEveryDescriptorOnTheFileAndItsLog) {
  TempDir dir;
  const auto path = dir / "fds.quarnel";
  const auto descriptors_on_it = [&] {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      const std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
      if (!ec && target.starts_with(path.string())) ++count;
    }
    return count;
  };
  ASSERT_TRUE(must_create(path)->close().ok());
  auto file = CrawlFile::open(path);
  ASSERT_TRUE(file.ok()) << file.error().to_string();
  ASSERT_TRUE((*file)->write_state_meta(CrawlState::running).ok());
  // Lock tests keep descriptors on the file and its index beside SQLite's.
  EXPECT_FALSE(run_lock_holder(path));
  EXPECT_FALSE(log_belongs_elsewhere(path));
  ASSERT_GT(descriptors_on_it(), 0);
  ASSERT_TRUE((*file)->close().ok());
  EXPECT_EQ(descriptors_on_it(), 0);
}

// A crawl file opened as itself (by the identity its name held when it was
// checked) never reaches the file of a link put in its place: not before
// the opening, not as SQLite opens it, not at a later connection of a read.
// Each is refused, and the other file is never opened, read or written.
TEST(CrawlFile, AFileOpenedAsItselfNeverReachesAFileLinkedInItsPlace) {
  TempDir dir;
  const auto name = dir / "c.quarnel";
  const auto spare = dir / "spare";
  std::filesystem::create_directories(dir / "away");
  const auto other = dir / "away" / "other.quarnel";
  ASSERT_TRUE(must_create(name)->close().ok());
  ASSERT_TRUE(must_create(other)->close().ok());
  const auto identity = file_identity(name);
  ASSERT_TRUE(identity);
  std::filesystem::create_symlink(other, spare);
  // The name and the link's change places, in one step.
  const auto swap = [&] { ASSERT_EQ(::renameat2(AT_FDCWD, name.c_str(), AT_FDCWD, spare.c_str(), RENAME_EXCHANGE), 0); };
  const std::string replaced = "io: " + replaced_at_open_message(name);
  quarnel::testing::FileWatch watch(other);
  ASSERT_TRUE(watch.watching());
  using Open = StoreResult<std::shared_ptr<CrawlFile>> (*)(const std::filesystem::path&,
                                                          const std::optional<FileIdentity>&);
  const struct {
    const char* what;
    Open open;
  } openings[] = {{"for writing", &CrawlFile::open}, {"for reading", &CrawlFile::open_read_only}};
  for (const auto& opening : openings) {
    SCOPED_TRACE(opening.what);
    swap();  // in place before the opening
    auto before = opening.open(name, identity);
    ASSERT_FALSE(before.ok());
    EXPECT_EQ(before.error().to_string(), replaced);
    swap();
    set_before_open_hook([&](const std::filesystem::path&) { swap(); });  // as SQLite opens it
    auto during = opening.open(name, identity);
    set_before_open_hook({});
    ASSERT_FALSE(during.ok());
    EXPECT_EQ(during.error().to_string(), replaced);
    swap();
    // Opened as itself, then a link in its place at a read's connection.
    auto file = opening.open(name, identity);
    ASSERT_TRUE(file.ok()) << file.error().to_string();
    set_before_open_hook([&](const std::filesystem::path&) { swap(); });
    EXPECT_FALSE((*file)->state().ok());
    set_before_open_hook({});
    swap();
    EXPECT_TRUE((*file)->state().ok()) << "its own name again";
    ASSERT_TRUE((*file)->close().ok());
  }
  EXPECT_EQ(watch.seen(), std::vector<std::string>{});
}

TEST(CrawlFile, FileSizeAndDelete) {
  TempDir dir;
  const auto path = dir / "s.quarnel";
  EXPECT_EQ(CrawlFile::file_size(path), 0u);
  { std::ofstream(path) << "12345"; }
  EXPECT_EQ(CrawlFile::file_size(path), 5u);
  { std::ofstream(path.string() + "-wal") << "123"; }
  { std::ofstream(path.string() + "-shm") << "1234567"; }
  EXPECT_EQ(CrawlFile::file_size(path), 8u);  // -shm is not counted
  std::filesystem::remove(path.string() + "-shm");
  EXPECT_TRUE(delete_crawl_file(path).ok());
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(std::filesystem::exists(path.string() + "-wal"));
  EXPECT_TRUE(delete_crawl_file(path).ok());  // nothing left: still fine
}

TEST(CrawlFile, MetaAccessors) {
  TempDir dir;
  const auto path = dir / "m.quarnel";
  auto file = must_create(path);
  EXPECT_EQ(*file->state(), CrawlState::idle);
  ASSERT_TRUE(file->write_state_meta(CrawlState::analysing).ok());
  EXPECT_EQ(*file->state(), CrawlState::analysing);
  for (const char* text : {"Running", "stopped"}) {
    auto db = raw_open(path);
    auto s = db->prepare("UPDATE meta SET value=?1 WHERE key='state'");
    ASSERT_TRUE((*s)->bind(1, std::string_view(text)).ok());
    ASSERT_TRUE((*s)->run().ok());
    EXPECT_EQ(*file->state(), CrawlState::idle) << text;
  }
  EXPECT_EQ(*file->elapsed_secs(), std::nullopt);
  ASSERT_TRUE(file->set_elapsed_secs(12).ok());
  EXPECT_EQ(*file->elapsed_secs(), 12u);

  core::CrawlConfig changed = config_with("https://changed/", true);
  EXPECT_FALSE(file->store_html());
  ASSERT_TRUE(file->set_config(changed).ok());
  EXPECT_TRUE(file->store_html());
  EXPECT_EQ(file->config(), changed);
  file->close().ok();
  auto reopened = CrawlFile::open(path);
  ASSERT_TRUE(reopened.ok());
  EXPECT_EQ((*reopened)->config(), changed);
  EXPECT_TRUE((*reopened)->store_html());
}

TEST(CrawlFile, ClosedFileRefusesWork) {
  TempDir dir;
  auto file = must_create(dir / "c.quarnel");
  ASSERT_TRUE(file->close().ok());
  ASSERT_TRUE(file->close().ok());
  EXPECT_EQ(file->state().error().to_string(), "storage: crawl file is closed");
  EXPECT_EQ(file->set_elapsed_secs(1).error().to_string(), "storage: crawl file is closed");
}

TEST(CrawlFile, SortIndexesAreMadeOnceAndFoundAgain) {
  TempDir dir;
  const auto path = dir / "i.quarnel";
  {
    auto file = must_create(path);
    auto writer = file->lock_writer();
    ASSERT_TRUE(writer.ok());
    for (const char* column : {"url", "id", "title", "title", "depth"}) {
      ASSERT_TRUE(file->ensure_sort_index(writer->connection(), column).ok()) << column;
    }
    EXPECT_EQ(file->sort_indexes(), (std::set<std::string>{"title", "depth"}));
    EXPECT_FALSE(file->ensure_sort_index(writer->connection(), "x; DROP TABLE pages").ok());
  }
  auto file = CrawlFile::open(path);
  ASSERT_TRUE(file.ok());
  EXPECT_EQ((*file)->sort_indexes(), (std::set<std::string>{"title", "depth"}));
  // The end of a crawl makes none: a sort makes its own when first needed.
  ASSERT_TRUE((*file)->optimize().ok());
  EXPECT_EQ((*file)->sort_indexes(), (std::set<std::string>{"title", "depth"}));
  EXPECT_EQ(std::filesystem::file_size(path.string() + "-wal"), 0u);
}

// The indexes only reads use: a crawl drops them while it writes, reads in
// that time answer without them, and they come back once, as the schema
// declares them, when the crawl ends or (for a crawl that never got there)
// when the file is opened again.
TEST(CrawlFile, DeferredIndexesAreHeldBackWhileACrawlWritesAndBuiltOnceAfter) {
  TempDir dir;
  const auto path = dir / "d.quarnel";
  const std::string deferred_count =
      "SELECT COUNT(*) FROM sqlite_master WHERE name IN ('idx_links_to','idx_issues_url','idx_pages_url')";
  auto write_some = [](CrawlFile& file, const std::string& from) {
    PendingLink l;
    l.from = from;
    l.to = "https://t/";
    ASSERT_TRUE(file.buffer_links({l, l}).ok());
    const Finding finding{"h1.missing", from, std::nullopt};
    ASSERT_TRUE(file.write_findings(std::span(&finding, 1)).ok());
  };
  {
    auto file = must_create(path);
    ASSERT_TRUE(file->defer_indexes().ok());
    EXPECT_EQ(file->missing_indexes(), kAllDeferredIndexes);
    write_some(*file, "https://a/");
    CrawlFileIo io(file);
    auto in = io.links_to("https://t/");  // a read while held back: no index, same answer
    ASSERT_TRUE(in.ok());
    EXPECT_EQ(in->size(), 2u);
    EXPECT_EQ(query_int(*raw_open(path), deferred_count), 0);
    ASSERT_TRUE(file->build_deferred_indexes().ok());
    EXPECT_EQ(file->missing_indexes(), 0u);
    auto db = raw_open(path);
    EXPECT_EQ(query_text(*db, "SELECT sql FROM sqlite_master WHERE name='idx_links_to'"),
              "CREATE INDEX idx_links_to ON links(to_id)");
    EXPECT_EQ(query_text(*db, "SELECT sql FROM sqlite_master WHERE name='idx_issues_url'"),
              "CREATE INDEX idx_issues_url ON issues(url_id)");
    EXPECT_EQ(query_text(*db, "SELECT sql FROM sqlite_master WHERE name='idx_pages_url'"),
              "CREATE UNIQUE INDEX idx_pages_url ON pages(url)");
    // A crawl that stops before it builds them.
    ASSERT_TRUE(file->defer_indexes().ok());
    write_some(*file, "https://b/");
    ASSERT_TRUE(file->close().ok());
  }
  EXPECT_EQ(query_int(*raw_open(path), deferred_count), 0);
  auto file = CrawlFile::open(path);
  ASSERT_TRUE(file.ok());
  EXPECT_EQ((*file)->missing_indexes(), 0u);
  EXPECT_EQ(query_int(*raw_open(path), deferred_count), 3);
  CrawlFileIo io(*file);
  auto in = io.links_to("https://t/");
  ASSERT_TRUE(in.ok());
  EXPECT_EQ(in->size(), 4u);
}

// A crawl that another process runs, opened by a status, the desktop or the
// MCP server, keeps its deferred indexes deferred: building them would take
// the file's write lock mid-crawl and hold the run's writes behind it. The
// first opening after the run builds them.
TEST(CrawlFile, OpeningACrawlAnotherProcessRunsBuildsNoIndex) {
  TempDir dir;
  const auto path = dir / "d.quarnel";
  const std::string deferred_count =
      "SELECT COUNT(*) FROM sqlite_master WHERE name IN ('idx_links_to','idx_issues_url','idx_pages_url')";
  {
    auto file = must_create(path);
    ASSERT_TRUE(file->defer_indexes().ok());
    ASSERT_TRUE(file->close().ok());
  }
  {
    testing::RunLockInChild run(path);
    ASSERT_TRUE(run.holds());
    auto file = CrawlFile::open(path);
    ASSERT_TRUE(file.ok()) << file.error().to_string();
    EXPECT_EQ(query_int(*raw_open(path), deferred_count), 0);
  }
  auto file = CrawlFile::open(path);
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(query_int(*raw_open(path), deferred_count), 3);
}

// Counting the error pages, as every crawl list does for each file, reads
// the rows that are errors through their index, not the whole pages table;
// a file made before the index gains it when opened, and one opened for
// reading only without it is counted all the same.
//
// A page cut at the size limit is the server's answer, no error: the running
// count (is_error_page) and the file's count agree on every kind of row, and
// a file whose index was built when cut pages counted is counted by the
// rule of today, read-only as well as once its index is rebuilt.
TEST(CrawlFile, ErrorPagesAreCountedThroughTheirIndex) {
  TempDir dir;
  const auto path = dir / "e.quarnel";
  auto plan = [&] {
    auto db = raw_open(path, sqlite::OpenMode::read_only);
    auto s = db->prepare(std::string("EXPLAIN QUERY PLAN ") + kErrorPagesSql);
    EXPECT_TRUE(s.ok());
    std::string steps;
    while (s.ok()) {
      auto row = (*s)->step();
      if (!row.ok() || !*row) break;
      steps += (*s)->column_text(3) + "\n";
    }
    return steps;
  };
  using K = core::FetchErrorKind;
  const struct {
    const char* url;
    std::uint16_t status;
    std::optional<core::FetchError> error;
    bool is_error;
  } pages[] = {{"https://example.com/", 200, std::nullopt, false},
               {"https://example.com/gone", 404, std::nullopt, true},
               {"https://example.com/down", 503, std::nullopt, true},
               {"https://example.com/moved", 301, std::nullopt, false},
               {"https://example.com/refused", 0, core::FetchError{K::connection_refused, "refused"}, true},
               {"https://example.com/cut", 200, core::FetchError{K::too_large, "body exceeds limit of 40 bytes"}, false},
               {"https://example.com/announced", 200, core::FetchError{K::too_large, "content-length 90 exceeds limit 40"},
                false},
               {"https://example.com/cut-redirect", 301, core::FetchError{K::too_large, "body exceeds limit of 40 bytes"},
                false},
               {"https://example.com/cut-404", 404, core::FetchError{K::too_large, "body exceeds limit of 40 bytes"}, true},
               {"https://example.com/broke-off", 200, core::FetchError{K::other, "connection reset"}, true},
               {"https://example.com/headers", 0, core::FetchError{K::too_large, "response headers too large"},
                true}};
  std::uint64_t expected = 0;
  {
    auto file = must_create(path);
    CrawlFileIo io(file);
    for (const auto& p : pages) {
      core::PageRecord page;
      page.url = p.url;
      page.fetch.status = p.status;
      page.fetch.error = p.error;
      EXPECT_EQ(is_error_page(page.fetch), p.is_error) << p.url;
      expected += p.is_error;
      ASSERT_TRUE(io.write_page(page).ok());
    }
    ASSERT_TRUE(file->flush_pending().ok());
    EXPECT_EQ(*file->error_page_count(), expected);
    ASSERT_TRUE(file->close().ok());
  }
  EXPECT_EQ(expected, 6u);
  EXPECT_NE(plan().find("USING COVERING INDEX idx_error_pages"), std::string::npos) << plan();

  // A file of an older make: no index, or the index of the rule that
  // counted cut pages.
  for (const char* older : {"", "CREATE INDEX idx_pages_errors ON pages(status, error_kind) "
                                "WHERE status >= 400 OR error_kind IS NOT NULL"}) {
    SCOPED_TRACE(*older ? "old index" : "no index");
    {
      auto db = raw_open(path);
      ASSERT_EQ(db->exec("DROP INDEX idx_error_pages").ok(), true);
      if (*older) {
        ASSERT_EQ(db->exec(older).ok(), true);
      }
    }
    EXPECT_EQ(plan().find("idx_error_pages"), std::string::npos) << plan();
    {
      auto read_only = CrawlFile::open_read_only(path);
      ASSERT_TRUE(read_only.ok());
      EXPECT_EQ(*(*read_only)->error_page_count(), expected);
      ASSERT_TRUE((*read_only)->close().ok());
    }
    {
      auto file = CrawlFile::open(path);
      ASSERT_TRUE(file.ok()) << file.error().to_string();
      EXPECT_EQ(*(*file)->error_page_count(), expected);
      ASSERT_TRUE((*file)->close().ok());
    }
    EXPECT_NE(plan().find("USING COVERING INDEX idx_error_pages"), std::string::npos) << plan();
    EXPECT_EQ(query_int(*raw_open(path, sqlite::OpenMode::read_only),
                        "SELECT COUNT(*) FROM sqlite_master WHERE name='idx_pages_errors'"),
              0);
  }
}

}  // namespace
}  // namespace quarnel::store

namespace quarnel::store {
namespace {

// A file made when `meta` had no rowids: read as it is, and given rowids by
// its first open for writing with every row kept.
TEST(CrawlFile, AMetaTableWithoutRowidsGainsThemWithItsRowsKept) {
  TempDir dir;
  const auto path = dir / "c.quarnel";
  core::CrawlConfig config = config_with("https://example.com/");
  for (int i = 0; i < 2000; ++i) config.start_urls.push_back("https://example.com/listed/" + std::to_string(i));
  std::string uid;
  {
    auto file = CrawlFile::create(path, config);
    ASSERT_TRUE(file.ok()) << file.error().to_string();
    uid = (*file)->uid().value_or("");
    ASSERT_TRUE((*file)->close().ok());
  }
  const auto meta_rows = [&] {
    return query_text(*raw_open(path, sqlite::OpenMode::read_only),
                      "SELECT group_concat(key || '=' || length(value), ',') FROM (SELECT * FROM meta ORDER BY key)");
  };
  const auto without_rowids = [&] {
    return query_int(*raw_open(path, sqlite::OpenMode::read_only),
                     "SELECT COUNT(*) FROM sqlite_master WHERE name='meta' AND sql LIKE '%WITHOUT ROWID%'");
  };
  EXPECT_EQ(without_rowids(), 0);
  const std::string rows = meta_rows();
  {
    auto db = raw_open(path);
    ASSERT_TRUE(db->exec("CREATE TABLE old_meta(key TEXT PRIMARY KEY, value TEXT) WITHOUT ROWID;"
                         "INSERT INTO old_meta SELECT key, value FROM meta; DROP TABLE meta;"
                         "ALTER TABLE old_meta RENAME TO meta;")
                    .ok());
  }
  ASSERT_EQ(without_rowids(), 1);
  {
    auto read_only = CrawlFile::open_read_only(path);
    ASSERT_TRUE(read_only.ok()) << read_only.error().to_string();
    EXPECT_EQ((*read_only)->config().start_urls.size(), config.start_urls.size());
    ASSERT_TRUE((*read_only)->close().ok());
  }
  EXPECT_EQ(without_rowids(), 1);
  {
    auto file = CrawlFile::open(path);
    ASSERT_TRUE(file.ok()) << file.error().to_string();
    EXPECT_EQ((*file)->uid(), std::optional<std::string>(uid));
    EXPECT_EQ((*file)->config().start_urls, config.start_urls);
    ASSERT_TRUE((*file)->close().ok());
  }
  EXPECT_EQ(without_rowids(), 0);
  EXPECT_EQ(meta_rows(), rows);
}

// A conversion that cannot be made (here a table in the way; a full disk
// alike) leaves the file as it was and opens it all the same.
TEST(CrawlFile, AMetaTableThatCannotGainRowidsIsKeptAndTheFileOpens) {
  TempDir dir;
  const auto path = dir / "c.quarnel";
  ASSERT_TRUE(must_create(path)->close().ok());
  {
    auto db = raw_open(path);
    ASSERT_TRUE(db->exec("CREATE TABLE old_meta(key TEXT PRIMARY KEY, value TEXT) WITHOUT ROWID;"
                         "INSERT INTO old_meta SELECT key, value FROM meta; DROP TABLE meta;"
                         "ALTER TABLE old_meta RENAME TO meta; CREATE TABLE meta_rowids(x);")
                    .ok());
  }
  const auto meta_rows = [&] {
    return query_int(*raw_open(path, sqlite::OpenMode::read_only), "SELECT COUNT(*) FROM meta");
  };
  const auto rows = meta_rows();
  auto file = CrawlFile::open(path);
  ASSERT_TRUE(file.ok()) << file.error().to_string();
  EXPECT_EQ((*file)->config().start_urls, std::vector<std::string>{"https://example.com/"});
  ASSERT_TRUE((*file)->close().ok());
  EXPECT_EQ(query_int(*raw_open(path, sqlite::OpenMode::read_only),
                      "SELECT COUNT(*) FROM sqlite_master WHERE name='meta' AND sql LIKE '%WITHOUT ROWID%'"),
            1);
  EXPECT_EQ(meta_rows(), rows);
}

}  // namespace
}  // namespace quarnel::store
