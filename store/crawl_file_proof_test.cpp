#include "store/crawl_file_proof.h"
#include "store/wal_continuity.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <iterator>
#include <set>

#include "store/crawl_file.h"
#include "store/test_support.h"

namespace quarnel::store {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::string bytes_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// A database in WAL mode left as a crashed writer leaves it: the committed
// pages are still in its -wal file, which any read-write opening would
// checkpoint into the main file.
// `recorded`: the state of the file its log started on is recorded beside
// it, as every writer of a crawl file records it for its run.
void leave_unchecked_wal(const fs::path& path, int application_id, bool recorded = false) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  const std::string sql = "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; PRAGMA application_id=" +
                          std::to_string(application_id) + "; CREATE TABLE t(x); INSERT INTO t VALUES(1);";
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  if (recorded) LogBaseWatch(path).record(file_identity(path));
  // Copies taken while open keep the WAL as it is; closing would fold it in.
  fs::copy_file(path, fs::path(path.string() + ".kept"));
  fs::copy_file(fs::path(path.string() + "-wal"), fs::path(path.string() + ".kept-wal"));
  sqlite3_close(db);
  fs::remove(path);
  fs::remove(fs::path(path.string() + "-wal"));
  fs::remove(fs::path(path.string() + "-shm"));
  fs::rename(fs::path(path.string() + ".kept"), path);
  fs::rename(fs::path(path.string() + ".kept-wal"), fs::path(path.string() + "-wal"));
}

TEST(CrawlFileProof, LookAlikesAreRefusedWithoutAByteWritten) {
  TempDir dir;
  const fs::path foreign = dir / "foreign.quarnel";
  leave_unchecked_wal(foreign, 42);
  std::ofstream(dir / "words.quarnel") << "SQLite format 3 is how a database starts, but this is text";
  std::ofstream(dir / "empty.quarnel");
  const auto before = names_in(dir.path());
  const std::string main_bytes = bytes_of(foreign);
  const std::string wal_bytes = bytes_of(fs::path(foreign.string() + "-wal"));

  for (const char* name : {"foreign.quarnel", "words.quarnel", "empty.quarnel"}) {
    SCOPED_TRACE(name);
    auto proof = prove_crawl_file(dir / name);
    ASSERT_FALSE(proof.ok());
    EXPECT_EQ(proof.error().to_string(), "storage: not a Quarnel crawl file");
    EXPECT_FALSE(CrawlFile::open(dir / name).ok());
    EXPECT_FALSE(peek_crawl_file(dir / name).ok());
  }
  EXPECT_FALSE(prove_crawl_file(dir.path()).ok());  // a folder
  EXPECT_EQ(names_in(dir.path()), before);  // no -shm, no new -wal
  EXPECT_EQ(bytes_of(foreign), main_bytes);
  EXPECT_EQ(bytes_of(fs::path(foreign.string() + "-wal")), wal_bytes);
}

TEST(CrawlFileProof, ACrawlWhoseIdentityIsStillInItsLogOpens) {
  TempDir dir;
  const fs::path crawl = dir / "crashed.quarnel";
  leave_unchecked_wal(crawl, static_cast<int>(kApplicationId), true);
  EXPECT_TRUE(prove_crawl_file(crawl).ok());
  // Without its log the same file proves nothing.
  const fs::path alone = dir / "alone.quarnel";
  fs::copy_file(crawl, alone);
  EXPECT_FALSE(prove_crawl_file(alone).ok());
  // A created crawl file that is still open proves itself the same way.
  auto file = CrawlFile::create(dir / "live.quarnel", core::default_crawl_config());
  ASSERT_TRUE(file.ok());
  EXPECT_TRUE(prove_crawl_file(dir / "live.quarnel").ok());
  EXPECT_TRUE(peek_crawl_file(dir / "live.quarnel").ok());
}

}  // namespace
}  // namespace quarnel::store
