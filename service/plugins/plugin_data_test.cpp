// A crawl's plug-in data store on a real SQLite file: batching, what
// readers see, the first definition of an id, and failed flushes.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include "core/json/json.h"
#include "service/plugins/plugin_host.h"
#include "render/test_support.h"
#include "testing/temp_dir.h"

namespace quarnel::service {
namespace {

namespace json = core::json;

json::Object object(std::string_view text) {
  return json::parse(text)->as_object();
}

int rows(const std::filesystem::path& db, const char* sql) {
  sqlite3* h = nullptr;
  sqlite3_open(db.c_str(), &h);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(h, sql, -1, &s, nullptr);
  int n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
  sqlite3_finalize(s);
  sqlite3_close(h);
  return n;
}

TEST(PluginData, ColumnsAreBatchedBy500) {
  testing::TempDir dir;
  const auto file = dir.path() / "c.quarnel-plugins.db";
  auto data = PluginData::open(file);
  ASSERT_TRUE(data) << data.error().to_string();
  EXPECT_TRUE((*data)->flush_columns());
  for (int i = 0; i < 499; ++i) (*data)->record_columns("u" + std::to_string(i), "p", object("{\"a\":1}"));
  EXPECT_EQ(rows(file, "SELECT COUNT(*) FROM columns_pending"), 0);
  // The 500th row writes the batch, appended in arrival order; the rows
  // reach the URL-ordered table in one pass when a reader asks.
  (*data)->record_columns("u499", "p", object("{\"a\":2}"));
  EXPECT_EQ(rows(file, "SELECT COUNT(*) FROM columns_pending"), 500);
  EXPECT_EQ(rows(file, "SELECT COUNT(*) FROM columns"), 0);
  ASSERT_TRUE((*data)->flush_columns());
  EXPECT_EQ(rows(file, "SELECT COUNT(*) FROM columns"), 500);
  EXPECT_EQ(rows(file, "SELECT COUNT(*) FROM columns_pending"), 0);
  // A later row of the same URL and plug-in replaces the earlier one.
  (*data)->record_columns("u1", "p", object("{\"b\":\"x\",\"a\":[1]}"));
  (*data)->record_columns("u1", "p", object("{\"z\":3,\"a\":4}"));
  (*data)->record_columns("u1", "o", object("{\"k\":true}"));
  auto cols = (*data)->columns_for_url("u1");
  ASSERT_TRUE(cols);
  ASSERT_EQ(cols->size(), 2u);
  EXPECT_EQ((*cols)[0].first, "o");
  EXPECT_EQ(json::serialize(json::Value((*cols)[1].second)), R"({"z":3,"a":4})");
  EXPECT_TRUE((*data)->columns_for_url("nowhere")->empty());
}

// Rows a killed process left written but not yet in `columns`: the next
// open moves them, the later row of a URL and plug-in winning.
TEST(PluginData, RowsLeftPendingByAKilledProcessReachTheColumnsAtTheNextOpen) {
  testing::TempDir dir;
  const auto file = dir.path() / "k-plugins.db";
  ASSERT_TRUE(PluginData::open(file));
  sqlite3* h = nullptr;
  sqlite3_open(file.c_str(), &h);
  ASSERT_EQ(sqlite3_exec(h,
                         "INSERT INTO columns VALUES('u','p','{\"old\":0}');"
                         "INSERT INTO columns_pending(url, plugin_id, data) VALUES('u','p','{\"a\":1}'),"
                         "('v','p','{\"b\":1}'),('u','p','{\"a\":2}')",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(h);
  auto data = PluginData::open(file);
  ASSERT_TRUE(data);
  EXPECT_EQ(rows(file, "SELECT COUNT(*) FROM columns_pending"), 0);
  EXPECT_EQ(rows(file, "SELECT COUNT(*) FROM columns"), 2);
  EXPECT_EQ(json::serialize(json::Value((*data)->columns_for_url("u")->at(0).second)), R"({"a":2})");
}

TEST(PluginData, DefinitionsKeepTheFirst) {
  testing::TempDir dir;
  const auto file = dir.path() / "d-plugins.db";
  render::testing::LogCapture log;
  {
    auto data = PluginData::open(file);
    ASSERT_TRUE(data);
    (*data)->store_issue_def({"plugin.p.b", "p", 2, 0, "second", ""});
    (*data)->store_issue_def({"plugin.p.a", "p", 1, 2, "", ""});
    (*data)->store_issue_def({"plugin.p.a", "p", 1, 2, "", ""});  // the same again: nothing to tell
    (*data)->store_issue_def({"plugin.p.a", "p", 0, 0, "changed", "fix"});
    (*data)->store_issue_def({"plugin.p.a", "p", 0, 0, "changed twice", "fix"});
    auto defs = (*data)->select_issue_defs();
    ASSERT_TRUE(defs);
    ASSERT_EQ(defs->size(), 2u);
    EXPECT_EQ((*defs)[0].id, "plugin.p.a");
    EXPECT_EQ((*defs)[0].kind, 1);
    EXPECT_EQ((*defs)[0].priority, 2);
    EXPECT_EQ((*defs)[0].description, "");
    EXPECT_EQ((*defs)[1].kind, 2);
    (*data)->record_columns("pending", "p", object("{\"a\":1}"));
  }
  // Reopened: the stored definitions are known, the pending rows were
  // written on close; neither a later definition nor one that is only noted
  // (a crawl-end issue without a URL) changes the first.
  auto again = PluginData::open(file);
  ASSERT_TRUE(again);
  (*again)->store_issue_def({"plugin.p.a", "p", 0, 0, "changed again", ""});
  (*again)->note_issue_def({"plugin.p.a", "p", 0, 0, "noted", "fix"});
  (*again)->note_issue_def({"plugin.p.unknown", "p", 0, 0, "noted", ""});
  EXPECT_EQ((*again)->select_issue_defs()->size(), 2u);
  EXPECT_EQ((*again)->select_issue_defs()->at(0).description, "");
  // Told once per id and open store.
  EXPECT_EQ(log.lines_with("gave the finding plugin.p.a another definition; its first one stays").size(), 2u);
  EXPECT_TRUE(log.lines_with("plugin.p.b").empty());
  EXPECT_TRUE(log.lines_with("plugin.p.unknown").empty());
  EXPECT_EQ((*again)->columns_for_url("pending")->size(), 1u);
  EXPECT_EQ(rows(file, "SELECT COUNT(*) FROM issue_defs WHERE kind='warning' AND priority='high'"), 1);
}

TEST(PluginData, UnreadableRowsAndWords) {
  testing::TempDir dir;
  const auto file = dir.path() / "e-plugins.db";
  ASSERT_TRUE(PluginData::open(file));
  sqlite3* h = nullptr;
  sqlite3_open(file.c_str(), &h);
  sqlite3_exec(h,
               "INSERT INTO columns VALUES('u','a','not json'),('u','b','[1]'),('u','c','{\"ok\":1}');"
               "INSERT INTO issue_defs VALUES('x','p','Warning','HIGH','',''),('y','p','opportunity','medium','','');",
               nullptr, nullptr, nullptr);
  sqlite3_close(h);
  auto data = PluginData::open(file);
  auto cols = (*data)->columns_for_url("u");
  ASSERT_EQ(cols->size(), 1u);
  EXPECT_EQ(cols->at(0).first, "c");
  auto defs = (*data)->select_issue_defs();
  EXPECT_EQ(defs->at(0).kind, 0);      // only "warning" reads as a notice
  EXPECT_EQ(defs->at(0).priority, 0);  // only "high" reads as high
  EXPECT_EQ(defs->at(1).kind, 2);
  EXPECT_EQ(defs->at(1).priority, 1);
}

TEST(PluginData, AFailedFlushKeepsItsRows) {
  testing::TempDir dir;
  const auto file = dir.path() / "f-plugins.db";
  auto data = PluginData::open(file);
  ASSERT_TRUE(data);
  (*data)->record_columns("u", "p", object("{\"a\":1}"));
  // The table goes away under the store: the flush fails and keeps the
  // row, which the next flush writes once the table is back.
  sqlite3* h = nullptr;
  sqlite3_open(file.c_str(), &h);
  ASSERT_EQ(sqlite3_exec(h, "DROP TABLE columns", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_FALSE((*data)->flush_columns());
  ASSERT_EQ(sqlite3_exec(h,
                         "CREATE TABLE columns(url TEXT NOT NULL, plugin_id TEXT NOT NULL, data TEXT NOT NULL, "
                         "PRIMARY KEY(url, plugin_id)) WITHOUT ROWID",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(h);
  EXPECT_TRUE((*data)->flush_columns());
  EXPECT_EQ(rows(file, "SELECT COUNT(*) FROM columns"), 1);
  EXPECT_EQ(PluginData::open(dir.path() / "no" / "such" / "dir.db").error().kind, core::CoreErrorKind::storage);
}

}  // namespace
}  // namespace quarnel::service
