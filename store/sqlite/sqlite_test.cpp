#include "store/sqlite/sqlite.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>

#include "store/test_support.h"

namespace quarnel::store::sqlite {
namespace {

using store::testing::TempDir;

std::unique_ptr<Connection> memory_db() {
  auto c = Connection::open(":memory:", OpenMode::read_write_create, 1000);
  EXPECT_TRUE(c.ok());
  return std::move(*c);
}

TEST(Sqlite, ConnectionsAreDefensiveAndDistrustTheSchema) {
  auto db = memory_db();
  ASSERT_TRUE(db->query_int64("PRAGMA trusted_schema").ok());
  EXPECT_EQ(*db->query_int64("PRAGMA trusted_schema"), 0);
  // Defensive mode forbids writing the schema table directly even with
  // writable_schema on.
  ASSERT_TRUE(db->exec("CREATE TABLE t(x)").ok());
  ASSERT_TRUE(db->exec("PRAGMA writable_schema=ON").ok());
  auto poke = db->exec("UPDATE sqlite_master SET sql='CREATE TABLE t(y)' WHERE name='t'");
  EXPECT_FALSE(poke.ok());
}

TEST(Sqlite, BoundTextIsNeverSql) {
  auto db = memory_db();
  ASSERT_TRUE(db->exec("CREATE TABLE t(x TEXT)").ok());
  const std::string hostile = "x'); DROP TABLE t; --";
  {
    auto insert = db->cached("INSERT INTO t(x) VALUES(?1)");
    ASSERT_TRUE(insert.ok());
    ASSERT_TRUE((*insert)->bind(1, std::string_view(hostile)).ok());
    ASSERT_TRUE((*insert)->run().ok());
  }
  auto select = db->prepare("SELECT x FROM t");
  ASSERT_TRUE(select.ok());
  ASSERT_TRUE(*(*select)->step());
  EXPECT_EQ((*select)->column_text(0), hostile);
}

TEST(Sqlite, CachedStatementsAreResetForTheNextUser) {
  auto db = memory_db();
  ASSERT_TRUE(db->exec("CREATE TABLE t(x INTEGER); INSERT INTO t VALUES(1),(2),(3)").ok());
  for (int round = 0; round < 2; ++round) {
    auto s = db->cached("SELECT x FROM t WHERE x>=?1 ORDER BY x");
    ASSERT_TRUE(s.ok());
    if (round == 0) {
      ASSERT_TRUE((*s)->bind(1, 2).ok());
    }
    // Round 1 binds nothing: the cleared parameter is NULL, so no row.
    auto row = (*s)->step();
    ASSERT_TRUE(row.ok());
    EXPECT_EQ(*row, round == 0);
    if (*row) {
      EXPECT_EQ((*s)->column_int64(0), 2);
    }
  }
}

TEST(Sqlite, ValuesKeepTheirStorageClass) {
  auto db = memory_db();
  ASSERT_TRUE(db->exec("CREATE TABLE t(v)").ok());
  const Value values[] = {Null{}, std::int64_t{-7}, 2.5, std::string("text"), Blob{},
                          Blob{0, 1, 2}};
  for (const Value& v : values) {
    auto s = db->cached("INSERT INTO t(v) VALUES(?1)");
    ASSERT_TRUE((*s)->bind(1, v).ok());
    ASSERT_TRUE((*s)->run().ok());
  }
  auto s = db->prepare("SELECT typeof(v), length(v) FROM t ORDER BY rowid");
  std::vector<std::string> types;
  while (*(*s)->step()) types.push_back((*s)->column_text(0));
  EXPECT_EQ(types, (std::vector<std::string>{"null", "integer", "real", "text", "blob", "blob"}));
}

TEST(Sqlite, TransactionRollsBackUnlessCommitted) {
  auto db = memory_db();
  ASSERT_TRUE(db->exec("CREATE TABLE t(x)").ok());
  {
    auto tx = Transaction::begin(*db);
    ASSERT_TRUE(tx.ok());
    ASSERT_TRUE(db->exec("INSERT INTO t VALUES(1)").ok());
  }
  EXPECT_FALSE(db->in_transaction());
  EXPECT_EQ(*db->query_int64("SELECT COUNT(*) FROM t"), 0);
  {
    auto tx = Transaction::begin(*db);
    ASSERT_TRUE(db->exec("INSERT INTO t VALUES(1)").ok());
    ASSERT_TRUE(tx->commit().ok());
  }
  EXPECT_EQ(*db->query_int64("SELECT COUNT(*) FROM t"), 1);
}

TEST(Sqlite, ErrorsCarrySqlitesMessage) {
  auto db = memory_db();
  auto bad = db->prepare("SELECT * FROM missing_table");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message, "no such table: missing_table");
  TempDir dir;
  auto missing = Connection::open((dir / "none.db").string(), OpenMode::read_write, 1000);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message, "unable to open database file");
}

// A connection tells the file it uses by its descriptor, also when SQLite
// takes up the descriptor a closed connection of the file left it (one it
// could not close while another connection held a lock on the file): then
// no file is opened, and a check by the name, which may have passed to
// another file since, is all that would be left.
TEST(Sqlite, AConnectionTellsItsFileAlsoThroughADescriptorTakenUpAgain) {
  TempDir dir;
  const auto path = dir / "a.db";
  {
    auto db = Connection::open(path.string(), OpenMode::read_write_create, 1000);
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE((*db)->exec("CREATE TABLE t(x); INSERT INTO t VALUES(1)").ok());
  }
  const auto identity = file_identity(path);
  ASSERT_TRUE(identity);
  auto holder = Connection::open(path.string(), OpenMode::read_write, 1000);
  ASSERT_TRUE(holder.ok());
  ASSERT_TRUE((*holder)->exec("BEGIN; SELECT COUNT(*) FROM t").ok());  // a lock on the file, held
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    auto reader = Connection::open(path.string(), OpenMode::read_only, 1000);
    ASSERT_TRUE(reader.ok());
    EXPECT_EQ((*reader)->opened_file(), identity);
    EXPECT_EQ(*(*reader)->query_int64("SELECT COUNT(*) FROM t"), 1);
  }
}

// With links refused, a link on the way to the file fails the opening, in
// the last place of the path or before it, and nothing is opened through it.
TEST(Sqlite, RefusedLinksAreNeverFollowed) {
  TempDir dir;
  const auto real = dir / "real.db";
  {
    auto db = Connection::open(real.string(), OpenMode::read_write_create, 1000);
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE((*db)->exec("CREATE TABLE t(x)").ok());
  }
  std::filesystem::create_symlink(real, dir / "link.db");
  std::filesystem::create_directories(dir / "folder");
  std::filesystem::create_symlink(dir.path(), dir / "folder" / "up");
  for (const auto& path : {dir / "link.db", dir / "folder" / "up" / "real.db"}) {
    SCOPED_TRACE(path.string());
    for (const OpenMode mode : {OpenMode::read_write, OpenMode::read_only, OpenMode::read_only_immutable}) {
      auto refused = Connection::open(path.string(), mode, 1000, Links::refuse);
      ASSERT_FALSE(refused.ok());
      EXPECT_EQ(refused.error().code, SQLITE_CANTOPEN_SYMLINK);
      EXPECT_TRUE(Connection::open(path.string(), mode, 1000).ok()) << "followed when allowed";
    }
  }
  EXPECT_TRUE(Connection::open(real.string(), OpenMode::read_write, 1000, Links::refuse).ok());
}

}  // namespace
}  // namespace quarnel::store::sqlite
