#include "store/wal_checkpointer.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "testing/eventually.h"
#include "testing/temp_dir.h"

namespace quarnel::store {
namespace {

namespace fs = std::filesystem;

std::unique_ptr<sqlite::Connection> open_db(const fs::path& path) {
  auto c = sqlite::Connection::open(path.string(), sqlite::OpenMode::read_write_create, 5000);
  return c ? std::move(*c) : nullptr;
}

// About `pages` pages of the log in one commit, of rows of `row_bytes`
// (about one page each).
void commit_pages(sqlite::Connection& db, int pages, int row_bytes = 4000) {
  ASSERT_TRUE(db.exec("BEGIN"));
  auto insert = db.prepare("INSERT INTO t(b) VALUES(randomblob(" + std::to_string(row_bytes) + "))");
  ASSERT_TRUE(insert);
  for (int i = 0; i < pages; ++i) {
    ASSERT_TRUE((*insert)->run());
    (*insert)->reset();
  }
  ASSERT_TRUE(db.exec("COMMIT"));
}

struct Db {
  quarnel::testing::TempDir dir{"quarnel-wal"};
  fs::path path = dir / "c.db";
  std::unique_ptr<sqlite::Connection> writer = open_db(path);
  explicit Db(int page_size = 4096) {
    EXPECT_TRUE(writer);
    EXPECT_TRUE(writer->exec("PRAGMA page_size=" + std::to_string(page_size) +
                             "; PRAGMA journal_mode=WAL; CREATE TABLE t(b BLOB)"));
  }
  std::uintmax_t file_size() const { return fs::file_size(path); }
};

TEST(WalCheckpointer, ACommitPastTheMarkIsWrittenBackOnTheThreadNotInTheCommit) {
  Db db;
  WalCheckpointer checkpointer([&] { return open_db(db.path); });
  checkpointer.attach(*db.writer);
  const auto before = db.file_size();
  {
    // With the thread held off, a commit that wrote its checkpoint itself
    // would grow the file here.
    auto quiet = checkpointer.hold();
    commit_pages(*db.writer, WalCheckpointer::kAskAt + 500);
    EXPECT_EQ(db.file_size(), before);
  }
  EXPECT_TRUE(quarnel::testing::eventually([&] { return checkpointer.checkpoints_made() >= 1; },
                                           std::chrono::seconds(30)));
  EXPECT_GT(db.file_size(), before + 4000u * WalCheckpointer::kAskAt);
  checkpointer.stop();
}

TEST(WalCheckpointer, WhereTheThreadCannotRunTheWriterWritesTheLogBackItself) {
  Db db;
  WalCheckpointer checkpointer([] { return std::unique_ptr<sqlite::Connection>(); });
  checkpointer.attach(*db.writer);
  const auto before = db.file_size();
  commit_pages(*db.writer, WalCheckpointer::kAskAt + 100);  // asks the thread, which cannot open the file
  // The next mark is the writer's own (at the latest at kWriteBackAt).
  for (int i = 0; i < 3 && db.file_size() <= before + 4000u * WalCheckpointer::kAskAt; ++i) {
    commit_pages(*db.writer, WalCheckpointer::kAskAt);
  }
  EXPECT_GT(db.file_size(), before + 4000u * WalCheckpointer::kAskAt);
  EXPECT_EQ(checkpointer.checkpoints_made(), 0);
}

TEST(WalCheckpointer, OnceStoppedTheWriterWritesTheLogBackItself) {
  Db db;
  WalCheckpointer checkpointer([&] { return open_db(db.path); });
  checkpointer.attach(*db.writer);
  checkpointer.stop();
  const auto before = db.file_size();
  commit_pages(*db.writer, WalCheckpointer::kAskAt + 100);
  EXPECT_GT(db.file_size(), before + 4000u * WalCheckpointer::kAskAt);
  EXPECT_EQ(checkpointer.checkpoints_made(), 0);
}

// A thread that never catches up (here its checkpoints reach another file)
// leaves the log to the writer past the higher mark: the writer writes it
// back itself, so the log stays within that mark whatever the thread does.
TEST(WalCheckpointer, PastTheHigherMarkTheWriterWritesTheLogBackWhateverTheThreadDoes) {
  // Small pages: the marks are counted in pages.
  Db db{1024};
  Db elsewhere;
  WalCheckpointer checkpointer([&] { return open_db(elsewhere.path); });
  checkpointer.attach(*db.writer);
  const auto log_bytes = [&] {
    std::error_code ec;
    const auto size = fs::file_size(db.path.string() + "-wal", ec);
    return ec ? std::uintmax_t{0} : size;
  };
  const auto before = db.file_size();
  for (int i = 0; i < 8; ++i) commit_pages(*db.writer, WalCheckpointer::kAskAt, 900);
  EXPECT_TRUE(quarnel::testing::eventually([&] { return checkpointer.checkpoints_made() >= 1; },
                                           std::chrono::seconds(30)))
      << "the thread ran, on the other file";
  EXPECT_GT(db.file_size(), before + 900u * WalCheckpointer::kWriteBackAt);
  // The log restarts after each write-back: it never holds much more than
  // the mark and the commit that passed it.
  EXPECT_LT(log_bytes(), 1100u * (WalCheckpointer::kWriteBackAt + WalCheckpointer::kAskAt));
  checkpointer.stop();
}

}  // namespace
}  // namespace quarnel::store
