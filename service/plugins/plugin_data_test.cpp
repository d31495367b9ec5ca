// A crawl's plug-in data store on a real SQLite file: batching, what
// readers see, the first definition of an id, and failed flushes.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <fstream>
#include <functional>

#include "core/json/json.h"
#include "service/plugins/plugin_host.h"
#include "render/test_support.h"
#include "store/run_lock.h"
#include "testing/temp_dir.h"

namespace quarnel::service {
namespace {

namespace json = core::json;

json::Object object(std::string_view text) {
  return json::parse(text)->as_object();
}

std::string bytes_of(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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

// A crawl file (any regular file stands for one here) whose run lock file
// names it and the crawl's id, as a run leaves it.
void held_crawl_file(const std::filesystem::path& crawl, const std::string& uid) {
  std::ofstream(crawl) << "crawl";
  auto lock = store::RunLock::acquire(crawl, uid);
  ASSERT_TRUE(lock && std::holds_alternative<std::unique_ptr<store::RunLock>>(*lock));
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

// A store names the crawl it is of: another crawl's (its crawl file moved
// over the one whose store it was) is set aside whole with a warning, and
// the crawl opening it gets a store of its own; a store of an earlier
// version, which names none, is taken as the crawl's own.
TEST(PluginData, AnotherCrawlsStoreIsSetAsideAndTheCrawlGetsItsOwn) {
  testing::TempDir dir;
  const auto crawl = dir.path() / "c.quarnel";
  const auto file = dir.path() / "c.quarnel-plugins.db";
  const auto aside = dir.path() / "c.quarnel-plugins.db.foreign";
  const std::string first(32, 'a');
  const std::string second(32, 'b');
  {
    auto data = PluginData::open(file, PluginStoreOwner{crawl, first});
    ASSERT_TRUE(data) << data.error().to_string();
    (*data)->record_columns("https://a.example/", "p", object(R"({"h1_count":1})"));
    ASSERT_TRUE((*data)->flush_columns());
  }
  render::testing::LogCapture logs;
  const struct {
    const char* name;
    bool read_only;
  } openings[] = {{"read", true}, {"opened for writing", false}};
  for (const auto& opening : openings) {
    SCOPED_TRACE(opening.name);
    if (opening.read_only) {
      auto read = PluginData::open_read_only(file, PluginStoreOwner{crawl, second});
      ASSERT_TRUE(read) << read.error().to_string();
      EXPECT_TRUE((*read)->columns_for_url("https://a.example/")->empty());
    } else {
      auto own = PluginData::open(file, PluginStoreOwner{crawl, second});
      ASSERT_TRUE(own) << own.error().to_string();
      EXPECT_TRUE((*own)->columns_for_url("https://a.example/")->empty());
      (*own)->record_columns("https://b.example/", "p", object(R"({"h1_count":3})"));
      ASSERT_TRUE((*own)->flush_columns());
    }
    EXPECT_EQ(rows(aside, "SELECT COUNT(*) FROM columns"), 1) << "the other crawl's columns, kept whole";
  }
  EXPECT_EQ(logs.lines_with(file.string() + " is the plug-in store of another crawl than " + crawl.string() +
                            ": it is kept as " + aside.string())
                .size(),
            1u);
  auto again = PluginData::open(file, PluginStoreOwner{crawl, second});
  ASSERT_TRUE(again) << again.error().to_string();
  EXPECT_EQ((*again)->columns_for_url("https://b.example/")->size(), 1u) << "its own, kept";
  EXPECT_FALSE(std::filesystem::exists(aside.string() + ".1"));
  again->reset();

  // A store that names no crawl.
  const auto older = dir.path() / "old.quarnel-plugins.db";
  {
    auto data = PluginData::open(older);
    ASSERT_TRUE(data);
    (*data)->record_columns("https://o.example/", "p", object(R"({"a":1})"));
  }
  auto adopted = PluginData::open(older, PluginStoreOwner{dir.path() / "old.quarnel", first});
  ASSERT_TRUE(adopted) << adopted.error().to_string();
  EXPECT_EQ((*adopted)->columns_for_url("https://o.example/")->size(), 1u);
  adopted->reset();
  auto other = PluginData::open(older, PluginStoreOwner{dir.path() / "old.quarnel", second});
  ASSERT_TRUE(other);
  EXPECT_TRUE((*other)->columns_for_url("https://o.example/")->empty()) << "named for the first crawl that opened it";
}

// Another crawl's store that a program still has open is not moved from
// under it: a writer is refused with the reason, a reader reads none.
TEST(PluginData, AnotherCrawlsStoreInUseStaysWhereItIs) {
  testing::TempDir dir;
  const auto crawl = dir.path() / "c.quarnel";
  const auto file = dir.path() / "c.quarnel-plugins.db";
  auto holder = PluginData::open(file, PluginStoreOwner{crawl, std::string(32, 'a')});
  ASSERT_TRUE(holder) << holder.error().to_string();
  (*holder)->record_columns("https://a.example/", "p", object(R"({"a":1})"));
  ASSERT_TRUE((*holder)->flush_columns());
  const PluginStoreOwner second{crawl, std::string(32, 'b')};
  auto writer = PluginData::open(file, second);
  ASSERT_FALSE(writer);
  EXPECT_EQ(writer.error().message, foreign_store_in_use_message(file, crawl));
  auto reader = PluginData::open_read_only(file, second);
  ASSERT_TRUE(reader) << reader.error().to_string();
  EXPECT_TRUE((*reader)->columns_for_url("https://a.example/")->empty());
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".foreign"));
  EXPECT_EQ((*holder)->columns_for_url("https://a.example/")->size(), 1u);
}

// The store's log, left holding what a run wrote (the run ended while
// another program read the store), is folded by whoever opens it next, and
// a reader leaves no side file.
TEST(PluginData, ALogLeftUnfoldedIsFoldedByTheNextOpener) {
  for (const bool read_only : {true, false}) {
    SCOPED_TRACE(read_only ? "read" : "opened for writing");
    testing::TempDir dir;
    const auto crawl = dir.path() / "c.quarnel";
    const auto ran_crawl = dir.path() / "ran.quarnel";
    const auto ran = dir.path() / "ran.quarnel-plugins.db";
    const auto file = dir.path() / "c.quarnel-plugins.db";
    const PluginStoreOwner owner{crawl, std::string(32, 'a')};
    {
      // Its run's lock file records the state of the store its log started
      // on; copied with the crawl, it ties the log to the copy.
      held_crawl_file(ran_crawl, *owner.crawl_uid);
      auto data = PluginData::open(ran, PluginStoreOwner{ran_crawl, owner.crawl_uid});
      ASSERT_TRUE(data);
      (*data)->record_columns("https://a.example/", "p", object(R"({"a":1})"));
      ASSERT_TRUE((*data)->flush_columns());
      std::filesystem::copy_file(ran_crawl, crawl);
      std::filesystem::copy_file(ran, file);
      std::filesystem::copy_file(ran.string() + "-wal", file.string() + "-wal");
      std::filesystem::copy_file(store::run_lock_path(ran_crawl), store::run_lock_path(crawl));
    }
    ASSERT_GT(std::filesystem::file_size(file.string() + "-wal"), 0u);
    {
      auto data = read_only ? PluginData::open_read_only(file, owner) : PluginData::open(file, owner);
      ASSERT_TRUE(data) << data.error().to_string();
      EXPECT_EQ((*data)->columns_for_url("https://a.example/")->size(), 1u);
    }
    for (const char* side : {"-wal", "-shm"}) EXPECT_FALSE(std::filesystem::exists(file.string() + side)) << side;
    const auto alone = dir.path() / "alone-plugins.db";
    std::filesystem::copy_file(file, alone);
    EXPECT_EQ(rows(alone, "SELECT COUNT(*) FROM columns"), 1);
  }
}

// A crawl moved with its plug-in store over the name of a crawl killed in
// its middle keeps every plug-in row: the killed crawl's store log beside
// the name is set aside, kept and never folded into the store put there, by
// a reader as by a writer.
TEST(PluginData, AStoreMovedOverAKilledCrawlsNameKeepsItsRows) {
  namespace fs = std::filesystem;
  for (const bool read_only : {true, false}) {
    SCOPED_TRACE(read_only ? "read" : "opened for writing");
    testing::TempDir dir;
    const auto killed = dir.path() / "k.quarnel";
    const auto killed_store = dir.path() / "k.quarnel-plugins.db";
    const std::string killed_uid(32, 'a');
    const std::string finished_uid(32, 'b');
    {
      held_crawl_file(killed, killed_uid);
      auto data = PluginData::open(killed_store, PluginStoreOwner{killed, killed_uid});
      ASSERT_TRUE(data) << data.error().to_string();
      for (int i = 0; i < 3; ++i) {
        (*data)->record_columns("https://killed.example/" + std::to_string(i), "p", object(R"({"a":1})"));
      }
      ASSERT_TRUE((*data)->flush_columns());
      // Killed: the store and the log of its open connection as they stand.
      fs::copy_file(killed_store, dir.path() / "kept");
      fs::copy_file(killed_store.string() + "-wal", dir.path() / "kept-wal");
    }
    fs::rename(dir.path() / "kept", killed_store);
    fs::rename(dir.path() / "kept-wal", killed_store.string() + "-wal");
    const auto finished = dir.path() / "f.quarnel";
    const auto finished_store = dir.path() / "f.quarnel-plugins.db";
    std::ofstream(finished) << "the finished crawl";
    {
      auto data = PluginData::open(finished_store, PluginStoreOwner{finished, finished_uid});
      ASSERT_TRUE(data) << data.error().to_string();
      for (int i = 0; i < 600; ++i) {
        (*data)->record_columns("https://finished.example/" + std::to_string(i), "p", object(R"({"h1_count":1})"));
      }
      ASSERT_TRUE((*data)->flush_columns());
    }
    ASSERT_FALSE(fs::exists(finished_store.string() + "-wal"));
    fs::rename(finished, killed);
    fs::rename(finished_store, killed_store);

    const PluginStoreOwner owner{killed, finished_uid};
    auto data = read_only ? PluginData::open_read_only(killed_store, owner) : PluginData::open(killed_store, owner);
    ASSERT_TRUE(data) << data.error().to_string();
    EXPECT_EQ((*data)->columns_for_url("https://finished.example/599")->size(), 1u);
    EXPECT_TRUE((*data)->columns_for_url("https://killed.example/0")->empty());
    data->reset();
    EXPECT_EQ(rows(killed_store, "SELECT COUNT(*) FROM columns"), 600) << "every row of the store put there";
    EXPECT_TRUE(fs::exists(killed_store.string() + "-wal.foreign")) << "the killed crawl's log, kept";
    EXPECT_FALSE(fs::exists(killed_store.string() + ".foreign")) << "no store set aside";
  }
}

// A backup of a crawl's store put back after a killed run of the crawl
// (renamed over the name, or copied over it in place) reads as the backup:
// the killed run's log, written on a later state of the same store, is set
// aside and kept, however little each session wrote, and whether or not
// the killed run was the first after the backup.
TEST(PluginData, ABackupPutBackAfterAKilledRunReadsAsTheBackup) {
  namespace fs = std::filesystem;
  const std::pair<bool, bool> cases[] = {{false, true}, {true, true}, {false, false}};  // in place, a session between
  for (const auto& [in_place, session_between] : cases) {
    SCOPED_TRACE(std::string(in_place ? "copied over in place" : "renamed over") +
                 (session_between ? ", a session between" : ", killed next"));
    testing::TempDir dir;
    const auto crawl = dir.path() / "c.quarnel";
    const auto store = dir.path() / "c.quarnel-plugins.db";
    const PluginStoreOwner owner{crawl, std::string(32, 'a')};
    held_crawl_file(crawl, *owner.crawl_uid);
    const auto session = [&](const std::string& url, bool killed) {
      auto data = PluginData::open(store, owner);
      ASSERT_TRUE(data) << data.error().to_string();
      (*data)->record_columns(url, "p", object(R"({"a":1})"));
      ASSERT_TRUE((*data)->flush_columns());
      if (killed) {
        fs::copy_file(store, dir.path() / "killed");
        fs::copy_file(store.string() + "-wal", dir.path() / "killed-wal");
      }
    };
    session("https://a.example/1", false);
    fs::copy_file(store, dir.path() / "backup");
    if (session_between) session("https://a.example/2", false);
    session("https://a.example/3", true);
    fs::rename(dir.path() / "killed", store);
    fs::rename(dir.path() / "killed-wal", store.string() + "-wal");
    if (in_place) {
      fs::copy_file(dir.path() / "backup", store, fs::copy_options::overwrite_existing);
    } else {
      fs::rename(dir.path() / "backup", store);
    }
    auto data = PluginData::open_read_only(store, owner);
    ASSERT_TRUE(data) << data.error().to_string();
    EXPECT_EQ((*data)->columns_for_url("https://a.example/1")->size(), 1u);
    EXPECT_TRUE((*data)->columns_for_url("https://a.example/2")->empty());
    EXPECT_TRUE((*data)->columns_for_url("https://a.example/3")->empty());
    data->reset();
    EXPECT_TRUE(fs::exists(store.string() + "-wal.foreign")) << "the killed run's log, kept";
    EXPECT_EQ(rows(store, "SELECT COUNT(*) FROM columns"), 1);
  }
}

// Whatever stands at the store's name other than a regular file, a link
// above all, is refused with a message naming it, by the host's opening as
// by a reader's: nothing it leads to is created, opened or changed.
TEST(PluginData, ALinkAtTheStoresNameIsRefusedNeverFollowed) {
  namespace fs = std::filesystem;
  testing::TempDir dir;
  const fs::path outside = dir.path() / "outside";
  fs::create_directories(outside);
  const fs::path kept = outside / "kept.db";
  {
    auto data = PluginData::open(kept);
    ASSERT_TRUE(data);
    (*data)->record_columns("https://a.example/", "p", object(R"({"a":1})"));
    ASSERT_TRUE((*data)->fold_log());
  }
  const std::string kept_bytes = bytes_of(kept);
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> put;
  };
  const std::vector<Case> cases = {
      {"a link to no file", [&](const fs::path& at) { fs::create_symlink(outside / "made.db", at); }},
      {"a link to another store", [&](const fs::path& at) { fs::create_symlink(kept, at); }},
      {"a folder", [](const fs::path& at) { fs::create_directory(at); }},
  };
  const auto host = make_script_plugin_host(service_plugin_limits());
  enum class Opening { host, writer, reader };
  for (const Case& c : cases) {
    for (const Opening opening : {Opening::host, Opening::writer, Opening::reader}) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(static_cast<int>(opening)));
      testing::TempDir crawls;
      const fs::path crawl = crawls.write("c.quarnel", "the crawl file's bytes");
      const fs::path store = crawls.path() / "c.quarnel-plugins.db";
      c.put(store);
      const PluginStoreOwner owner{crawl, std::string(32, 'a')};
      auto data = opening == Opening::host     ? host->open_plugin_data(crawl, owner.crawl_uid)
                  : opening == Opening::writer ? PluginData::open(store, owner)
                                               : PluginData::open_read_only(store, owner);
      ASSERT_FALSE(data);
      EXPECT_EQ(data.error().message, store_not_regular_message(store));
      EXPECT_FALSE(fs::exists(fs::symlink_status(outside / "made.db")));
      EXPECT_EQ(bytes_of(kept), kept_bytes);
      for (const char* side : {"-wal", "-shm"}) EXPECT_FALSE(fs::exists(kept.string() + side)) << side;
      EXPECT_TRUE(fs::exists(fs::symlink_status(store))) << "what stood there stays";
    }
  }
}

}  // namespace
}  // namespace quarnel::service
