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

// About `pages` pages of the log in one commit.
void commit_pages(sqlite::Connection& db, int pages) {
  ASSERT_TRUE(db.exec("BEGIN"));
  auto insert = db.prepare("INSERT INTO t(b) VALUES(randomblob(4000))");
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
  Db() {
    EXPECT_TRUE(writer);
    EXPECT_TRUE(writer->exec("PRAGMA journal_mode=WAL; CREATE TABLE t(b BLOB)"));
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

}  // namespace
}  // namespace quarnel::store
