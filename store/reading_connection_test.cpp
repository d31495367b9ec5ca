#include "store/reading_connection.h"
#include "store/wal_continuity.h"

#include <gtest/gtest.h>

#include "store/test_run_lock_child.h"
#include "store/test_support.h"

namespace quarnel::store {
namespace {

namespace fs = std::filesystem;
using testing::query_int;
using testing::raw_open;
using testing::TempDir;

fs::path with_suffix(const fs::path& path, const char* suffix) {
  fs::path out = path;
  out += suffix;
  return out;
}

// A copy of the database `from` and its -wal, in whose -shm place stands a
// link SQLite never follows: its readers cannot set up the -wal index, as
// on a disk with no room for the -shm file.
fs::path copy_without_room_for_shm(const fs::path& from, const fs::path& to) {
  fs::copy_file(from, to);
  fs::copy_file(with_suffix(from, "-wal"), with_suffix(to, "-wal"));
  fs::create_symlink("nowhere", with_suffix(to, "-shm"));
  return to;
}

// A reader that cannot set up the -wal index reads the file as immutable
// only when that shows all of it: a -wal that holds pages, or a run that
// may write some, leaves it an error; an empty -wal does not.
TEST(ReadingConnection, ImmutableOnlyWhenTheFileIsAllThereIs) {
  TempDir dir;
  const fs::path source = dir / "source.db";
  // Kept open, so that SQLite neither checkpoints nor deletes its -wal.
  auto writer = raw_open(source, sqlite::OpenMode::read_write_create);
  ASSERT_TRUE(writer);
  ASSERT_TRUE(writer->exec("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; CREATE TABLE t(x); "
                           "INSERT INTO t VALUES(1); PRAGMA wal_checkpoint(TRUNCATE)"));
  ASSERT_EQ(fs::file_size(with_suffix(source, "-wal")), 0u);
  const fs::path empty_wal = copy_without_room_for_shm(source, dir / "empty-wal.db");
  ASSERT_TRUE(writer->exec("INSERT INTO t VALUES(2)"));
  ASSERT_GT(fs::file_size(with_suffix(source, "-wal")), 0u);
  const fs::path pages_in_wal = copy_without_room_for_shm(source, dir / "pages-in-wal.db");
  // Its log's start recorded beside it, as a writer of ours records it.
  LogBaseWatch(pages_in_wal).record(file_identity(pages_in_wal));

  auto read = open_reading_connection(empty_wal, true, 100);
  ASSERT_TRUE(read) << read.error().to_string();
  EXPECT_TRUE(read->immutable);
  EXPECT_EQ(query_int(*read->connection, "SELECT COUNT(*) FROM t"), 1);

  EXPECT_FALSE(open_reading_connection(pages_in_wal, true, 100)) << "read without the pages of its -wal";
  testing::RunLockInChild run(empty_wal);
  ASSERT_TRUE(run.holds());
  EXPECT_FALSE(open_reading_connection(empty_wal, true, 100)) << "read while another process may write it";
}

}  // namespace
}  // namespace quarnel::store
