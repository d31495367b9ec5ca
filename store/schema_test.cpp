/*
 * Checks a new crawl file's stored schema against a golden text, then tries its constraints, the
 * generated page statements and the sort indexes on a live database. The tests that need a file
 * make one through CrawlFile::create in a temporary directory and reopen it with a raw connection,
 * so they see what was stored. Name resolution is tested without a file.
 */
#include "store/schema.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "core/testing/test_data.h"
#include "store/crawl_file.h"
#include "store/test_support.h"
#include "testing/oracle.h"

namespace quarnel::store {
namespace {

using testing::query_text;
using testing::raw_open;
using testing::TempDir;

std::filesystem::path golden_path() {
  return core::testing::source_dir() / "store" / "testdata" / "schema.golden";
}

// Closes the crawl file before returning, so callers open it with no other connection of the test
// on it. The checks are EXPECT_ ones because gtest's ASSERT_ returns nothing and can't stand in a
// function with a result.
std::filesystem::path fresh_file(const TempDir& dir) {
  const auto path = dir / "schema.quarnel";
  auto file = CrawlFile::create(path, core::default_crawl_config());
  EXPECT_TRUE(file.ok());
  EXPECT_TRUE((*file)->close().ok());
  return path;
}

// The `.schema` text: every statement as stored, in creation order.
std::string stored_schema(const std::filesystem::path& path) {
  auto db = raw_open(path, sqlite::OpenMode::read_only);
  // SQLite keeps a NULL `sql` for the indexes it makes itself for PRIMARY KEY and UNIQUE; they
  // have no statement to compare.
  auto s = db->prepare("SELECT sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY rowid");
  // SQLite stores statements without their final semicolon; adding ";\n" gives the layout in which
  // the sqlite3 shell prints them.
  std::string out;
  while (*(*s)->step()) out += (*s)->column_text(0) + ";\n";
  return out;
}

TEST(Schema, MatchesTheGoldenFile) {
  TempDir dir;
  const auto path = fresh_file(dir);
  // Setting the variable, even to an empty value, rewrites the golden file first, so the
  // comparison below then reads what was just written.
  if (std::getenv("QUARNEL_UPDATE_GOLDEN")) {
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // file is read back. Binary mode keeps each "\n" as it is.
    std::ofstream(golden_path(), std::ios::binary) << stored_schema(path);
  }
  const auto golden = core::testing::read_file(golden_path());
  ASSERT_TRUE(golden.has_value()) << golden_path();
  EXPECT_EQ(stored_schema(path), *golden);
}

TEST(Schema, SqliteShellShowsTheGoldenSchema) {
  QUARNEL_NEEDS_ORACLE(::quarnel::testing::program_available("sqlite3"), "the sqlite3 shell",
                       ::quarnel::testing::apt_install("sqlite3"));
  TempDir dir;
  const auto path = fresh_file(dir);
  // The quotes keep a path with blanks in one piece for the shell that popen starts.
  const std::string command = "sqlite3 -readonly '" + path.string() + "' .schema";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  // The end of the output alone doesn't tell success; an exit status of 0 does.
  ASSERT_EQ(::pclose(pipe), 0);
  EXPECT_EQ(out, *core::testing::read_file(golden_path()));
}

TEST(Schema, Constraints) {
  TempDir dir;
  const auto path = fresh_file(dir);
  auto db = raw_open(path);
  // Names only `id` and `url`, which also shows that the other columns can be left to their
  // defaults.
  auto zero = db->exec("INSERT INTO pages(id,url) VALUES(0,'https://a/')");
  ASSERT_FALSE(zero.ok());
  EXPECT_EQ(zero.error().message, "CHECK constraint failed: id > 0");
  // The third value is part of what makes an issue unique: 'x' and 'y' go in side by side under
  // the same first two values, and only the repeated 'x' is refused.
  ASSERT_TRUE(db->exec("INSERT INTO issues VALUES('a.b',1,'x'),('a.b',1,'y')").ok());
  EXPECT_FALSE(db->exec("INSERT INTO issues VALUES('a.b',1,'x')").ok());
  // The two rows differ only in their first value, so the second is refused for its 2 and not as a
  // repeat of the first.
  ASSERT_TRUE(db->exec("INSERT INTO log_import VALUES(1,0,'',0,0,0,0,0,NULL,NULL,'',0)").ok());
  EXPECT_FALSE(db->exec("INSERT INTO log_import VALUES(2,0,'',0,0,0,0,0,NULL,NULL,'',0)").ok());
  // Exactly these are WITHOUT ROWID tables; `meta` is not, as a lookup in it
  // would read the configuration's whole row.
  auto s = db->prepare(
      "SELECT name FROM sqlite_master WHERE type='table' AND sql LIKE '%WITHOUT ROWID' "
      "ORDER BY rowid");
  std::vector<std::string> names;
  while (*(*s)->step()) names.push_back((*s)->column_text(0));
  // The LIKE pattern has no % at its end, so a table counts only when its statement ends in
  // WITHOUT ROWID. The list is in creation order.
  EXPECT_EQ(names, (std::vector<std::string>{"issues", "sitemap_urls", "link_opportunities", "accepted",
                                             "issues_shelved"}));
}

// The generated page statements against the stored table: the column list
// is the table's own, every parameter lands in its column, and the update
// changes exactly the row named by ?1.
TEST(Schema, DerivedStatements) {
  TempDir dir;
  const auto path = fresh_file(dir);
  auto db = raw_open(path);
  std::string table_columns;
  {
    auto info = db->prepare("SELECT name FROM pragma_table_info('pages') ORDER BY cid");
    while (*(*info)->step()) table_columns += (table_columns.empty() ? "" : ",") + (*info)->column_text(0);
  }
  EXPECT_EQ(PAGE_ROW_COLUMNS(), table_columns);

  // Parameter k carries the value 1000 * row + k, so each cell tells where it came from.
  auto write_row = [&](const std::string& sql, std::int64_t id, std::int64_t row) {
    // Serves the insert and the update alike, since both take the id as ?1 and the columns as ?2
    // to ?45.
    auto statement = db->prepare(sql);
    ASSERT_TRUE(statement.ok()) << sql;
    ASSERT_TRUE((*statement)->bind(1, id).ok());
    for (int k = 2; k <= static_cast<int>(kPageColumnCount) + 1; ++k) {
      ASSERT_TRUE((*statement)->bind(k, 1000 * row + k).ok()) << k;
    }
    auto done = (*statement)->step();
    ASSERT_TRUE(done.ok()) << sql << ": " << done.error().message;
    // An UPDATE that matches no row also steps without error; only the change count shows that one
    // was written.
    EXPECT_EQ(db->changes(), 1) << sql;
  };
  auto expect_row = [&](std::int64_t id, std::int64_t row) {
    auto read = db->prepare("SELECT " + PAGE_ROW_COLUMNS() + " FROM pages WHERE id=" + std::to_string(id));
    ASSERT_TRUE(read.ok() && *(*read)->step()) << "no page " << id;
    EXPECT_EQ((*read)->column_int64(0), id);
    for (int column = 1; column <= static_cast<int>(kPageColumnCount); ++column) {
      // Column 0 is the id, so column c was bound as parameter c + 1: for row 1, `url` (column 1)
      // reads 1002 and `lists` (column 44) reads 1045.
      EXPECT_EQ((*read)->column_int64(column), 1000 * row + column + 1)
          << "page " << id << ", column " << PAGE_COLUMNS[column - 1].name;
    }
  };
  write_row(page_row_insert_sql(), 7, 1);
  write_row(page_row_insert_sql(), 8, 2);
  expect_row(7, 1);
  expect_row(8, 2);
  // Page 7 goes from 1002..1045 to 3002..3045 while page 8 must keep 2002..2045. The different row
  // numbers also keep the URLs distinct, as the unique index on them requires.
  write_row(page_row_update_sql(), 7, 3);
  expect_row(7, 3);
  expect_row(8, 2);

  // The sort index: on the named column, made once however often it is asked for.
  ASSERT_TRUE(db->exec(sort_index_sql("title")).ok());
  ASSERT_TRUE(db->exec(sort_index_sql("title")).ok());
  EXPECT_EQ(query_text(*db, "SELECT group_concat(name) FROM pragma_index_info('idx_pages_s_title')"), "title");
  EXPECT_EQ(query_text(*db, "SELECT tbl_name FROM sqlite_master WHERE name='idx_pages_s_title'"), "pages");
  auto indexed = load_sort_indexes(*db);
  ASSERT_TRUE(indexed.ok());
  // The names come back as bare columns, without kSortIndexPrefix.
  EXPECT_EQ(*indexed, (std::set<std::string>{"title"}));
}

// Names match exactly: a capital letter or a trailing blank gives none. `id` resolves although
// PAGE_COLUMNS doesn't hold it.
TEST(Schema, ResolvePageColumn) {
  const std::pair<const char*, std::optional<std::string_view>> cases[] = {
      {"address", "url"},         {"Address", std::nullopt},   {"lists", "lists"},
      {"crawl_order", "id"},      {"id", "id"},                {"size_bytes", "size"},
      {"status_code", "status"},  {"response_time", "response_ms"},
      {"meta_description", "meta_desc"}, {"meta_description_length", "meta_desc_len"},
      {"title ", std::nullopt},   {"", std::nullopt},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(resolve_page_column(name), expected) << name;
}

TEST(Schema, SortIndexNamesLoseEveryRepeatedPrefix) {
  TempDir dir;
  const auto path = fresh_file(dir);
  {
    // The prefix stands twice in this name, and "depth" is expected once both are taken off.
    auto db = raw_open(path);
    ASSERT_TRUE(db->exec("CREATE INDEX idx_pages_s_idx_pages_s_depth ON pages(depth)").ok());
  }
  auto db = raw_open(path);
  auto names = load_sort_indexes(*db);
  ASSERT_TRUE(names.ok());
  EXPECT_EQ(*names, (std::set<std::string>{"depth"}));
}

}  // namespace
}  // namespace quarnel::store
