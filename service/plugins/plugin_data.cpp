// The SQLite side database of one crawl's plug-in results. Three locks over
// three members, never held together: `pending` only for one append or the
// swap of the whole list, `stored_ids` only for one insert, the connection
// for every statement.
//
// Column rows arrive in crawl order, with no order to their URLs. `columns`
// keeps them as they come, a table with row ids, and its URL index
// (`columns_key`, unique over url and plug-in id) is dropped while batches
// stream in and built once when the job ends (finish_columns), so that each
// row is written once, appended, instead of rewriting the leaves of a
// URL-ordered tree at every batch. Without the index a later row of a URL
// and plug-in does not replace the earlier one; readers take the last, and
// the index build drops the earlier ones first. A file a killed process left
// without the index gets it at the next open.
//
// Files of earlier builds keep their URL-keyed `columns` (written with the
// same statement, which replaces there) and may hold rows in
// `columns_pending`; those are moved into `columns` at the next open.
#include <spdlog/spdlog.h>
#include <sqlite3.h>

#include <mutex>
#include <unordered_set>

#include "core/json/json.h"
#include "service/plugins/plugin_data_finish.h"
#include "service/plugins/plugin_host.h"
#include "store/sqlite/sqlite.h"

namespace quarnel::service {

namespace fs = std::filesystem;
namespace json = core::json;
namespace sql = store::sqlite;

namespace {

constexpr std::size_t kFlushRows = 500;

constexpr const char* kBuildKey = "CREATE UNIQUE INDEX IF NOT EXISTS columns_key ON columns(url, plugin_id)";
// The earlier rows of a URL and plug-in, which a later one replaces.
constexpr const char* kDropReplaced =
    "DELETE FROM columns WHERE rowid NOT IN (SELECT max(rowid) FROM columns GROUP BY url, plugin_id)";

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS columns(url TEXT NOT NULL, plugin_id TEXT NOT NULL, data TEXT NOT NULL);\n"
    "CREATE TABLE IF NOT EXISTS issue_defs(id TEXT PRIMARY KEY, plugin_id TEXT NOT NULL, kind TEXT NOT NULL, "
    "priority TEXT NOT NULL, description TEXT NOT NULL, fix TEXT NOT NULL);";

core::CoreError storage(const sql::Error& e) {
  return core::CoreError::storage(e.message);
}

const char* kind_word(std::uint8_t kind) {
  switch (kind) {
    case 1:
      return "warning";
    case 2:
      return "opportunity";
    default:
      return "issue";
  }
}
std::uint8_t kind_of(std::string_view word) {
  if (word == "opportunity") return 2;
  if (word == "warning") return 1;
  return 0;
}
const char* priority_word(std::uint8_t priority) {
  switch (priority) {
    case 1:
      return "medium";
    case 2:
      return "high";
    default:
      return "low";
  }
}
std::uint8_t priority_of(std::string_view word) {
  if (word == "medium") return 1;
  if (word == "high") return 2;
  return 0;
}

struct Row {
  std::string url;
  std::string plugin_id;
  std::string data;
};

class SqlitePluginData final : public PluginData {
 public:
  SqlitePluginData(fs::path path, std::unique_ptr<sql::Connection> connection, std::unordered_set<std::string> ids)
      : path_(std::move(path)), connection_(std::move(connection)), stored_ids_(std::move(ids)) {}

  ~SqlitePluginData() override { (void)finish_columns(); }

  fs::path file() const override { return path_; }

  void record_columns(const std::string& url, const std::string& plugin_id, const json::Object& columns) override {
    std::string data = json::serialize(json::Value(columns), json::Form::compact);
    std::size_t before = 0;
    {
      std::lock_guard lock(pending_mutex_);
      before = pending_.size();
      pending_.push_back({url, plugin_id, std::move(data)});
    }
    if (before + 1 >= kFlushRows) {
      if (auto flushed = append_pending(); !flushed) {
        spdlog::warn("plugin data flush failed: {}", flushed.error().to_string());
      }
    }
  }

  core::Result<void, core::CoreError> flush_columns() override { return append_pending(); }

  core::Result<void, core::CoreError> finish_columns() {
    if (auto appended = append_pending(); !appended) return appended;
    std::lock_guard lock(connection_mutex_);
    return build_key();
  }

  // What a killed process left: `columns` without its index, or rows of an
  // earlier build in `columns_pending`.
  core::Result<void, core::CoreError> recover() {
    std::lock_guard lock(connection_mutex_);
    if (auto built = build_key(); !built) return built;
    auto left = connection_->query_int64("SELECT count(*) FROM sqlite_master WHERE name='columns_pending'");
    if (!left) return core::fail(storage(left.error()));
    if (*left == 0) return {};
    auto tx = sql::Transaction::begin(*connection_);
    if (!tx) return core::fail(storage(tx.error()));
    if (auto moved = connection_->exec(
            "INSERT OR REPLACE INTO columns(url, plugin_id, data) SELECT url, plugin_id, data FROM columns_pending "
            "ORDER BY seq;\nDROP TABLE columns_pending;");
        !moved) {
      return core::fail(storage(moved.error()));
    }
    if (auto committed = tx->commit(); !committed) return core::fail(storage(committed.error()));
    return {};
  }

  void store_issue_def(const PluginIssueDef& def) override {
    {
      std::lock_guard lock(ids_mutex_);
      if (!stored_ids_.insert(def.id).second) return;
    }
    std::lock_guard lock(connection_mutex_);
    auto statement = connection_->prepare(
        "INSERT OR REPLACE INTO issue_defs(id, plugin_id, kind, priority, description, fix) "
        "VALUES(?1,?2,?3,?4,?5,?6)");
    auto fail = [](const sql::Error& e) {
      spdlog::warn("could not store plugin issue definition: {}", e.message);
    };
    if (!statement) return fail(statement.error());
    sql::Statement& s = **statement;
    for (auto r : {s.bind(1, std::string_view(def.id)), s.bind(2, std::string_view(def.plugin_id)),
                   s.bind(3, std::string_view(kind_word(def.kind))),
                   s.bind(4, std::string_view(priority_word(def.priority))),
                   s.bind(5, std::string_view(def.description)), s.bind(6, std::string_view(def.fix))}) {
      if (!r) return fail(r.error());
    }
    if (auto ran = s.run(); !ran) fail(ran.error());
  }

  core::Result<std::vector<PluginIssueDef>, core::CoreError> select_issue_defs() override {
    std::lock_guard lock(connection_mutex_);
    auto q = connection_->cached("SELECT id, plugin_id, kind, priority, description, fix FROM issue_defs ORDER BY id");
    if (!q) return core::fail(storage(q.error()));
    std::vector<PluginIssueDef> out;
    for (;;) {
      auto row = (*q)->step();
      if (!row) return core::fail(storage(row.error()));
      if (!*row) break;
      PluginIssueDef d;
      d.id = (*q)->column_text(0);
      d.plugin_id = (*q)->column_text(1);
      d.kind = kind_of((*q)->column_text(2));
      d.priority = priority_of((*q)->column_text(3));
      d.description = (*q)->column_text(4);
      d.fix = (*q)->column_text(5);
      out.push_back(std::move(d));
    }
    return out;
  }

  core::Result<std::vector<std::pair<std::string, json::Object>>, core::CoreError> columns_for_url(
      const std::string& url) override {
    if (auto flushed = flush_columns(); !flushed) return core::fail(std::move(flushed).error());
    std::lock_guard lock(connection_mutex_);
    // Oldest first within a plug-in: while the index is away a URL may have
    // several rows of one plug-in, and the last of them counts.
    auto q = connection_->cached("SELECT plugin_id, data FROM columns WHERE url=?1 ORDER BY plugin_id, rowid");
    if (!q) return core::fail(storage(q.error()));
    if (auto bound = (*q)->bind(1, std::string_view(url)); !bound) return core::fail(storage(bound.error()));
    std::vector<std::pair<std::string, std::string>> last;
    for (;;) {
      auto row = (*q)->step();
      if (!row) return core::fail(storage(row.error()));
      if (!*row) break;
      std::string plugin = (*q)->column_text(0);
      std::string data = (*q)->column_text(1);
      if (!last.empty() && last.back().first == plugin) {
        last.back().second = std::move(data);
      } else {
        last.emplace_back(std::move(plugin), std::move(data));
      }
    }
    std::vector<std::pair<std::string, json::Object>> out;
    for (auto& [plugin, data] : last) {
      auto parsed = json::parse(data);
      if (!parsed || !parsed->is_object()) continue;
      out.emplace_back(std::move(plugin), std::move(parsed->as_object()));
    }
    return out;
  }

 private:
  // The rows held in memory, appended to `columns`; on a failure
  // they go back in front of those recorded meanwhile, so that a later flush
  // still writes them.
  core::Result<void, core::CoreError> append_pending() {
    std::vector<Row> rows;
    {
      std::lock_guard lock(pending_mutex_);
      rows.swap(pending_);
    }
    if (rows.empty()) return {};
    auto written = write(rows);
    if (!written) {
      std::lock_guard lock(pending_mutex_);
      rows.insert(rows.end(), std::make_move_iterator(pending_.begin()), std::make_move_iterator(pending_.end()));
      pending_ = std::move(rows);
      return written;
    }
    return {};
  }

  // The URL index of a `columns` in arrival order, when it has none: the
  // earlier rows of a URL and plug-in go first, in the same transaction, so
  // a failure leaves the table as it was. Files of earlier builds, keyed by
  // URL, need none. The caller holds the connection.
  core::Result<void, core::CoreError> build_key() {
    auto wanted = connection_->query_int64(
        "SELECT NOT EXISTS(SELECT 1 FROM pragma_index_list('columns') WHERE origin='pk' OR name='columns_key')");
    if (!wanted) return core::fail(storage(wanted.error()));
    if (*wanted == 0) return {};
    auto tx = sql::Transaction::begin(*connection_);
    if (!tx) return core::fail(storage(tx.error()));
    if (auto built = connection_->exec(kBuildKey); !built) {
      // Only a URL and plug-in written twice stops a unique index.
      if ((built.error().code & 0xff) != SQLITE_CONSTRAINT) return core::fail(storage(built.error()));
      if (auto dropped = connection_->exec(kDropReplaced); !dropped) return core::fail(storage(dropped.error()));
      if (auto again = connection_->exec(kBuildKey); !again) return core::fail(storage(again.error()));
    }
    if (auto committed = tx->commit(); !committed) return core::fail(storage(committed.error()));
    return {};
  }

  core::Result<void, core::CoreError> write(const std::vector<Row>& rows) {
    std::lock_guard lock(connection_mutex_);
    auto tx = sql::Transaction::begin(*connection_);
    if (!tx) return core::fail(storage(tx.error()));
    // A full batch means rows are streaming in: the index goes until the
    // job ends rather than take one random insert per row.
    if (rows.size() >= kFlushRows) {
      if (auto dropped = connection_->exec("DROP INDEX IF EXISTS columns_key"); !dropped) {
        return core::fail(storage(dropped.error()));
      }
    }
    {
      auto insert = connection_->cached("INSERT OR REPLACE INTO columns(url, plugin_id, data) VALUES(?1,?2,?3)");
      if (!insert) return core::fail(storage(insert.error()));
      for (const Row& r : rows) {
        sql::Statement& s = **insert;
        for (auto bound : {s.bind(1, std::string_view(r.url)), s.bind(2, std::string_view(r.plugin_id)),
                           s.bind(3, std::string_view(r.data))}) {
          if (!bound) return core::fail(storage(bound.error()));
        }
        if (auto ran = s.run(); !ran) return core::fail(storage(ran.error()));
        s.reset();
      }
    }
    if (auto committed = tx->commit(); !committed) return core::fail(storage(committed.error()));
    return {};
  }

  const fs::path path_;
  std::mutex connection_mutex_;
  std::unique_ptr<sql::Connection> connection_;
  std::mutex pending_mutex_;
  std::vector<Row> pending_;
  std::mutex ids_mutex_;
  std::unordered_set<std::string> stored_ids_;
};

}  // namespace

core::Result<void, core::CoreError> finish_plugin_columns(PluginData& data) {
  if (auto* sqlite = dynamic_cast<SqlitePluginData*>(&data)) return sqlite->finish_columns();
  return data.flush_columns();
}

core::Result<std::shared_ptr<PluginData>, core::CoreError> PluginData::open(const fs::path& path) {
  auto connection = sql::Connection::open(path.string(), sql::OpenMode::read_write_create, 10000);
  if (!connection) return core::fail(storage(connection.error()));
  sql::Connection& c = **connection;
  // The journal mode the pragma answers is not examined.
  if (auto wal = c.prepare("PRAGMA journal_mode=WAL"); !wal) {
    return core::fail(storage(wal.error()));
  } else if (auto stepped = (*wal)->step(); !stepped) {
    return core::fail(storage(stepped.error()));
  }
  if (auto sync = c.exec("PRAGMA synchronous=NORMAL"); !sync) return core::fail(storage(sync.error()));
  // A larger log is checkpointed rarely, and once more when the store closes.
  if (auto log = c.exec("PRAGMA wal_autocheckpoint=16000"); !log) return core::fail(storage(log.error()));
  if (auto schema = c.exec(kSchema); !schema) return core::fail(storage(schema.error()));
  std::unordered_set<std::string> ids;
  {
    auto q = c.prepare("SELECT id FROM issue_defs");
    if (!q) return core::fail(storage(q.error()));
    for (;;) {
      auto row = (*q)->step();
      if (!row) return core::fail(storage(row.error()));
      if (!*row) break;
      ids.insert((*q)->column_text(0));
    }
  }
  auto data = std::make_shared<SqlitePluginData>(path, std::move(*connection), std::move(ids));
  if (auto recovered = data->recover(); !recovered) return core::fail(std::move(recovered).error());
  return std::shared_ptr<PluginData>(std::move(data));
}

}  // namespace quarnel::service
