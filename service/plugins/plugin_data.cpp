// The SQLite side database of one crawl's plug-in results. Three locks over
// three members, never held together: `pending` only for one append or the
// swap of the whole list, `stored_defs` only for one lookup or insert, the
// connection for every statement.
//
// The first definition of a finding id stays for the life of the file: a
// later one that differs (a page that describes the finding otherwise, a
// crawl-end issue without a URL) changes nothing and is logged once per id.
//
// Column rows arrive in crawl order but `columns` keeps them in URL order,
// so writing each batch of 500 into it rewrote pages all over the table
// (about 19 bytes written for each byte kept at 100,000 pages). A batch is
// appended to `columns_pending` instead, a table of this store's own:
//   columns_pending(seq INTEGER PRIMARY KEY, url TEXT NOT NULL,
//                   plugin_id TEXT NOT NULL, data TEXT NOT NULL)
// and flush_columns, which every reader of `columns` calls first, moves
// those rows into `columns` in key order, later rows of a URL and plug-in
// replacing earlier ones, in one transaction. Rows a killed process left
// there are moved at the next open.
//
// The crawl a store is of is named in a table of its own too:
//   meta(key TEXT PRIMARY KEY, value TEXT NOT NULL)
// with the crawl's id under "crawl_uid" (store/crawl_uid.h).
#include <fcntl.h>
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "core/fs/record_file.h"
#include "core/json/json.h"
#include "service/plugins/plugin_host.h"
#include "store/reading_connection.h"
#include "store/set_aside_notices.h"
#include "store/side_files.h"
#include "store/sqlite/sqlite.h"
#include "store/crawl_uid.h"
#include "store/kept_descriptors.h"
#include "store/wal_continuity.h"

namespace quarnel::service {

namespace fs = std::filesystem;
namespace json = core::json;
namespace sql = store::sqlite;

namespace {

constexpr std::size_t kFlushRows = 500;
// The log's length, in pages, at which a commit copies it into the store.
constexpr int kCheckpointAt = 16000;

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS columns(url TEXT NOT NULL, plugin_id TEXT NOT NULL, data TEXT NOT NULL, "
    "PRIMARY KEY(url, plugin_id)) WITHOUT ROWID;\n"
    "CREATE TABLE IF NOT EXISTS issue_defs(id TEXT PRIMARY KEY, plugin_id TEXT NOT NULL, kind TEXT NOT NULL, "
    "priority TEXT NOT NULL, description TEXT NOT NULL, fix TEXT NOT NULL);\n"
    "CREATE TABLE IF NOT EXISTS columns_pending(seq INTEGER PRIMARY KEY, url TEXT NOT NULL, plugin_id TEXT NOT NULL, "
    "data TEXT NOT NULL);\n"
    "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;";

constexpr std::string_view kOwnerKey = store::kPluginStoreUid;

core::CoreError storage(const sql::Error& e) {
  return core::CoreError::storage(e.message);
}

// A failure of the store's opening, naming the store: "file is not a
// database" alone does not say which of a crawl's files is damaged.
core::CoreError in_store(const fs::path& path, const sql::Error& e) {
  return core::CoreError::storage("plug-in store " + path.string() + ": " + e.message);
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

// A row of "SELECT id, plugin_id, kind, priority, description, fix FROM
// issue_defs".
PluginIssueDef issue_def_of_row(const sql::Statement& row) {
  PluginIssueDef d;
  d.id = row.column_text(0);
  d.plugin_id = row.column_text(1);
  d.kind = kind_of(row.column_text(2));
  d.priority = priority_of(row.column_text(3));
  d.description = row.column_text(4);
  d.fix = row.column_text(5);
  return d;
}

struct Row {
  std::string url;
  std::string plugin_id;
  std::string data;
};

class SqlitePluginData final : public PluginData {
 public:
  SqlitePluginData(fs::path path, std::unique_ptr<sql::Connection> connection,
                   std::unordered_map<std::string, PluginIssueDef> defs, bool read_only = false,
                   std::unique_ptr<store::LogBaseWatch> log_watch = nullptr)
      : path_(std::move(path)), read_only_(read_only), log_watch_(std::move(log_watch)),
        connection_(std::move(connection)), stored_defs_(std::move(defs)) {}

  ~SqlitePluginData() override {
    (void)flush_columns();
    // Its close writes the log back.
    if (!read_only_) (void)store::mark_written_back(*connection_, path_);
    // A reader of the store's file is the next to find it unheld.
    if (read_only_ && reads_file_) store::fold_before_letting_go(*connection_, path_, crawl_file_);
    // The descriptor that the record of its logs' first pages kept on the
    // file beside the connection's own (closing it then would have dropped
    // their locks) goes with the connection.
    const std::optional<store::FileIdentity> opened = connection_->opened_file();
    connection_.reset();
    if (opened) store::kept::let_go_of({path_}, {{opened->dev, opened->ino}});
  }

  // For a store read from its file: the crawl whose run would hold it.
  void set_read_from_file(fs::path crawl_file) {
    reads_file_ = true;
    crawl_file_ = std::move(crawl_file);
  }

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

  // A store opened for reading holds no rows of its own to move.
  core::Result<void, core::CoreError> flush_columns() override {
    if (read_only_) return {};
    if (auto appended = append_pending(); !appended) return appended;
    return move_pending_rows();
  }

  core::Result<void, core::CoreError> persist_columns() override {
    if (read_only_) return {};
    return append_pending();
  }

  core::Result<bool, core::CoreError> fold_log() override {
    if (read_only_) return true;
    if (auto flushed = flush_columns(); !flushed) return core::fail(std::move(flushed).error());
    std::lock_guard lock(connection_mutex_);
    // A reader of another program is not waited for long.
    if (auto set = connection_->set_busy_timeout(200); !set) return core::fail(storage(set.error()));
    (void)store::mark_written_back(*connection_, path_);
    auto busy = connection_->query_int64("PRAGMA wal_checkpoint(TRUNCATE)");
    (void)connection_->set_busy_timeout(10000);
    if (!busy) return core::fail(storage(busy.error()));
    return *busy == 0;
  }

  // Rows that a killed process left in `columns_pending` reach `columns`.
  core::Result<void, core::CoreError> recover() { return move_pending_rows(); }

  void store_issue_def(const PluginIssueDef& def) override {
    if (!first_definition(def, true)) return;
    std::lock_guard lock(connection_mutex_);
    auto statement = connection_->prepare(
        "INSERT OR REPLACE INTO issue_defs(id, plugin_id, kind, priority, description, fix) VALUES(?1,?2,?3,?4,?5,?6)");
    auto fail = [](const sql::Error& e) { spdlog::warn("could not store plugin issue definition: {}", e.message); };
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

  void note_issue_def(const PluginIssueDef& def) override { (void)first_definition(def, false); }

  core::Result<std::vector<PluginIssueDef>, core::CoreError> select_issue_defs() override {
    std::lock_guard lock(connection_mutex_);
    auto q = connection_->cached("SELECT id, plugin_id, kind, priority, description, fix FROM issue_defs ORDER BY id");
    if (!q) return core::fail(storage(q.error()));
    std::vector<PluginIssueDef> out;
    for (;;) {
      auto row = (*q)->step();
      if (!row) return core::fail(storage(row.error()));
      if (!*row) break;
      out.push_back(issue_def_of_row(**q));
    }
    return out;
  }

  core::Result<std::optional<json::Object>, core::CoreError> stored_columns(const std::string& url,
                                                                            const std::string& plugin_id) override {
    std::lock_guard lock(connection_mutex_);
    auto q = connection_->cached("SELECT data FROM columns WHERE url=?1 AND plugin_id=?2");
    if (!q) return core::fail(storage(q.error()));
    sql::Statement& s = **q;
    for (auto bound : {s.bind(1, std::string_view(url)), s.bind(2, std::string_view(plugin_id))}) {
      if (!bound) return core::fail(storage(bound.error()));
    }
    auto row = s.step();
    if (!row) return core::fail(storage(row.error()));
    std::optional<json::Object> out;
    if (*row) {
      auto parsed = json::parse(s.column_text(0));
      if (parsed && parsed->is_object()) out = std::move(parsed->as_object());
    }
    return out;
  }

  core::Result<std::vector<std::pair<std::string, json::Object>>, core::CoreError> columns_for_url(
      const std::string& url) override {
    if (auto flushed = flush_columns(); !flushed) return core::fail(std::move(flushed).error());
    std::lock_guard lock(connection_mutex_);
    auto q = connection_->cached("SELECT plugin_id, data FROM columns WHERE url=?1 ORDER BY plugin_id");
    if (!q) return core::fail(storage(q.error()));
    if (auto bound = (*q)->bind(1, std::string_view(url)); !bound) return core::fail(storage(bound.error()));
    std::vector<std::pair<std::string, json::Object>> out;
    for (;;) {
      auto row = (*q)->step();
      if (!row) return core::fail(storage(row.error()));
      if (!*row) break;
      auto parsed = json::parse((*q)->column_text(1));
      if (!parsed || !parsed->is_object()) continue;
      out.emplace_back((*q)->column_text(0), std::move(parsed->as_object()));
    }
    return out;
  }

 private:
  // Whether `def` is the first definition of its id, noted as such when
  // `keep`; a later one that differs from the first is logged, once per id.
  // A definition reads as it is stored: kinds and priorities as their words.
  bool first_definition(const PluginIssueDef& def, bool keep) {
    PluginIssueDef as_stored = def;
    as_stored.kind = kind_of(kind_word(def.kind));
    as_stored.priority = priority_of(priority_word(def.priority));
    std::lock_guard lock(ids_mutex_);
    const auto first = stored_defs_.find(def.id);
    if (first == stored_defs_.end()) {
      if (keep) stored_defs_.emplace(def.id, std::move(as_stored));
      return keep;
    }
    if (!(first->second == as_stored) && told_differs_.insert(def.id).second) {
      spdlog::warn("plugin {} gave the finding {} another definition; its first one stays", def.plugin_id, def.id);
    }
    return false;
  }

  // The rows held in memory, appended to `columns_pending`; on a failure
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

  // `columns_pending` into `columns` in key order, in one transaction: a
  // failure leaves both as they were. With none pending nothing is written:
  // emptying an empty table still rewrites its page, which would put a
  // frame in a log just folded (a crawl's end flushes more than once).
  core::Result<void, core::CoreError> move_pending_rows() {
    std::lock_guard lock(connection_mutex_);
    auto any = connection_->query_int64("SELECT EXISTS(SELECT 1 FROM columns_pending)");
    if (!any) return core::fail(storage(any.error()));
    if (*any == 0) return {};
    auto tx = sql::Transaction::begin(*connection_);
    if (!tx) return core::fail(storage(tx.error()));
    if (auto moved = connection_->exec(
            "INSERT OR REPLACE INTO columns(url, plugin_id, data) SELECT url, plugin_id, data FROM columns_pending "
            "ORDER BY url, plugin_id, seq;\nDELETE FROM columns_pending;");
        !moved) {
      return core::fail(storage(moved.error()));
    }
    if (auto committed = tx->commit(); !committed) return core::fail(storage(committed.error()));
    return {};
  }

  core::Result<void, core::CoreError> write(const std::vector<Row>& rows) {
    std::lock_guard lock(connection_mutex_);
    auto tx = sql::Transaction::begin(*connection_);
    if (!tx) return core::fail(storage(tx.error()));
    {
      auto insert = connection_->cached("INSERT INTO columns_pending(url, plugin_id, data) VALUES(?1,?2,?3)");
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
  const bool read_only_;
  bool reads_file_ = false;  // read only, from the file at path_ (not an empty one in memory)
  fs::path crawl_file_;
  std::mutex connection_mutex_;
  // Declared before the connection, whose commits it takes, so it goes after.
  std::unique_ptr<store::LogBaseWatch> log_watch_;
  std::unique_ptr<sql::Connection> connection_;
  std::mutex pending_mutex_;
  std::vector<Row> pending_;
  std::mutex ids_mutex_;
  std::unordered_map<std::string, PluginIssueDef> stored_defs_;
  std::unordered_set<std::string> told_differs_;
};

// Every definition in the file, by id: the first ones, which stay.
core::Result<std::unordered_map<std::string, PluginIssueDef>, core::CoreError> stored_issue_defs(
    sql::Connection& c) {
  std::unordered_map<std::string, PluginIssueDef> defs;
  auto q = c.prepare("SELECT id, plugin_id, kind, priority, description, fix FROM issue_defs");
  if (!q) return core::fail(storage(q.error()));
  for (;;) {
    auto row = (*q)->step();
    if (!row) return core::fail(storage(row.error()));
    if (!*row) break;
    PluginIssueDef d = issue_def_of_row(**q);
    defs.emplace(d.id, std::move(d));
  }
  return defs;
}

}  // namespace

namespace {

// The crawl the store names, from a connection to it; none in a store of
// an earlier version (no meta table, or no row).
std::optional<std::string> stored_owner(sql::Connection& c) {
  auto q = c.prepare("SELECT value FROM meta WHERE key=?1");
  if (!q || !(*q)->bind(1, std::string_view(kOwnerKey))) return std::nullopt;
  auto row = (*q)->step();
  if (!row || !*row) return std::nullopt;
  return (*q)->column_text(0);
}

bool names_another_crawl(const std::optional<std::string>& stored, const std::optional<PluginStoreOwner>& owner) {
  return stored && owner && owner->crawl_uid && *stored != *owner->crawl_uid;
}

// The store's name with its folder resolved, and the regular file it holds
// itself (none when it holds nothing yet); anything else there, a link
// above all, is refused, never followed.
struct StoreName {
  fs::path path;
  std::optional<store::FileIdentity> identity;
};
core::Result<StoreName, core::CoreError> store_name(const fs::path& path) {
  StoreName name{store::folder_resolved(path), store::regular_file_at(path)};
  if (!name.identity) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 || errno != ENOENT) {
      return core::fail(core::CoreError::storage(store_not_regular_message(path)));
    }
  }
  return name;
}

// Whether the connection opened `name`'s file; one that found none there
// takes the file it opened (made) as it.
bool opened_own(const sql::Connection& c, StoreName& name) {
  if (!name.identity) {
    name.identity = c.opened_file() ? c.opened_file() : store::regular_file_at(name.path);
    return name.identity.has_value();
  }
  return store::opened_file_is(c, name.path, *name.identity);
}

// The failure of an opening of the store by its own name: a link or
// another file found there says so.
core::CoreError open_failed(const fs::path& path, const std::optional<store::FileIdentity>& identity,
                            core::CoreError error) {
  if (store::regular_file_at(path) == identity && identity) return error;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return error;
  return core::CoreError::storage(S_ISREG(st.st_mode) ? store_replaced_message(path) : store_not_regular_message(path));
}

// Another crawl's store, its connections of this opening closed: moved
// aside whole, unless another program has it open (then it is that
// program's to let go of). `fresh` makes an empty file in its place with
// its mode, as the host makes one with its crawl file's.
core::Result<void, core::CoreError> set_aside_store(const fs::path& path, const PluginStoreOwner& owner, bool fresh,
                                                    const store::FileIdentity& identity) {
  // The name holds another file now (or a link): what it holds is not this
  // opening's to move.
  if (store::regular_file_at(path) != identity) {
    return core::fail(core::CoreError::storage(store_replaced_message(path)));
  }
  std::error_code ec;
  const auto wal = fs::file_size(store::side_file(path, "-wal"), ec);
  if (store::log_index_in_use(path) || (!ec && wal > 0)) {
    return core::fail(core::CoreError::storage(foreign_store_in_use_message(path, owner.crawl_file)));
  }
  struct stat before {};
  const bool had_mode = ::stat(path.c_str(), &before) == 0;
  auto moved = core::fs::move_aside(path, ".foreign");
  if (!moved) {
    return core::fail(core::CoreError::storage(foreign_store_kept_message(path, owner.crawl_file, moved.error().message())));
  }
  store::tell_set_aside(store::SetAsideNotice{store::SetAsideKind::another_crawls_store, path, owner.crawl_file, *moved});
  if (fresh && had_mode) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, before.st_mode & 0777);
    if (fd >= 0) {
      (void)::fchmod(fd, before.st_mode & 0777);
      ::close(fd);
    }
  }
  return {};
}

}  // namespace

std::string store_not_regular_message(const fs::path& store) {
  return store.string() + " is a symbolic link or not a regular file: a plug-in store is opened only as the file its "
                          "name holds itself; move it away and open the crawl again";
}

std::string store_replaced_message(const fs::path& store) {
  return "plug-in store " + store.string() + " was replaced by another file as it was opened";
}

std::string foreign_store_in_use_message(const fs::path& store, const fs::path& crawl_file) {
  return store.string() + " is the plug-in store of another crawl than " + crawl_file.string() +
         ", and another program has it open: open the crawl once that program has let go of it";
}

std::string foreign_store_kept_message(const fs::path& store, const fs::path& crawl_file, const std::string& reason) {
  return store.string() + " is the plug-in store of another crawl than " + crawl_file.string() +
         ", and it could not be moved aside: " + reason;
}

core::Result<std::shared_ptr<PluginData>, core::CoreError> PluginData::open(const fs::path& path,
                                                                            const std::optional<PluginStoreOwner>& owner) {
  for (int attempt = 0;; ++attempt) {
    auto name = store_name(path);
    if (!name) return core::fail(std::move(name).error());
    // What a run that ended beside another program's reader, or was killed,
    // left in the log: whoever opens the store for writing folds it.
    if (name->identity) store::fold_unheld_log(path, owner ? owner->crawl_file : fs::path(), name->identity);
    // A log that nobody uses and that is not this store's, as the crawl
    // file's is judged: never applied by the opening below (one set aside is
    // no log of its own). One in use is its users' (a run's, a reader's).
    std::error_code log_ec;
    if (name->identity && fs::file_size(store::side_file(path, "-wal"), log_ec) > 0 && !log_ec &&
        !store::log_index_in_use(path) && store::log_belongs_elsewhere(path, name->identity)) {
      return core::fail(core::CoreError::storage(store::foreign_log_message(path)));
    }
    auto connection =
        sql::Connection::open(name->path.string(), sql::OpenMode::read_write_create, 10000, sql::Links::refuse);
    if (!connection) return core::fail(open_failed(path, name->identity, in_store(path, connection.error())));
    sql::Connection& c = **connection;
    if (!opened_own(c, *name)) return core::fail(core::CoreError::storage(store_replaced_message(path)));
    // The journal mode the pragma answers is not examined.
    if (auto wal = c.prepare("PRAGMA journal_mode=WAL"); !wal) {
      return core::fail(in_store(path, wal.error()));
    } else if (auto stepped = (*wal)->step(); !stepped) {
      return core::fail(in_store(path, stepped.error()));
    }
    if (auto sync = c.exec("PRAGMA synchronous=NORMAL"); !sync) return core::fail(in_store(path, sync.error()));
    // A larger log is checkpointed rarely, and once more when the store
    // closes; each log it starts says which state of the store it continues
    // (store/wal_continuity.h), from the first write on.
    auto log_watch = std::make_unique<store::LogBaseWatch>(path);
    log_watch->watch(c.handle(), name->identity, kCheckpointAt);
    if (auto schema = c.exec(kSchema); !schema) return core::fail(in_store(path, schema.error()));
    const std::optional<std::string> stored = stored_owner(c);
    if (names_another_crawl(stored, owner)) {
      // Closed first: the last connection folds its log into it.
      connection->reset();
      if (attempt > 0) return core::fail(core::CoreError::storage(foreign_store_in_use_message(path, owner->crawl_file)));
      if (auto aside = set_aside_store(path, *owner, true, *name->identity); !aside) {
        return core::fail(std::move(aside).error());
      }
      continue;
    }
    if (!stored && owner && owner->crawl_uid) {
      auto claim = c.prepare("INSERT OR REPLACE INTO meta(key, value) VALUES(?1, ?2)");
      if (!claim) return core::fail(in_store(path, claim.error()));
      if (auto bound = (*claim)->bind(1, std::string_view(kOwnerKey)); !bound) return core::fail(in_store(path, bound.error()));
      if (auto bound = (*claim)->bind(2, std::string_view(*owner->crawl_uid)); !bound) {
        return core::fail(in_store(path, bound.error()));
      }
      if (auto ran = (*claim)->run(); !ran) return core::fail(in_store(path, ran.error()));
    }
    // The store known as the crawl's, written back at once: the logs of
    // this opening start on a state of it that no copy at rest has, so a
    // backup put back beside one of them is told from the state it
    // continues. Without waiting on a reader of another program.
    (void)c.exec("PRAGMA user_version=0");
    (void)c.set_busy_timeout(0);
    (void)c.query_int64("PRAGMA wal_checkpoint(TRUNCATE)");
    (void)c.set_busy_timeout(10000);
    auto defs = stored_issue_defs(c);
    if (!defs) return core::fail(std::move(defs).error());
    auto data = std::make_shared<SqlitePluginData>(path, std::move(*connection), std::move(*defs), false,
                                                   std::move(log_watch));
    if (auto recovered = data->recover(); !recovered) return core::fail(std::move(recovered).error());
    return std::shared_ptr<PluginData>(std::move(data));
  }
}

core::Result<std::shared_ptr<PluginData>, core::CoreError> PluginData::open_read_only(
    const fs::path& path, const std::optional<PluginStoreOwner>& owner) {
  std::unique_ptr<sql::Connection> connection;
  bool from_file = false;
  auto name = store_name(path);
  if (!name) return core::fail(std::move(name).error());
  if (name->identity) {
    store::fold_unheld_log(path, owner ? owner->crawl_file : fs::path(), name->identity);
    auto opened = store::open_reading_connection(name->path, false, 10000, name->identity);
    if (!opened) {
      return core::fail(open_failed(path, name->identity,
                                    core::CoreError::storage("plug-in store " + path.string() + ": " + opened.error().message)));
    }
    if (names_another_crawl(stored_owner(*opened->connection), owner)) {
      opened->connection.reset();
      // Read as no store; set aside for the crawl's own, when nobody has it.
      if (auto aside = set_aside_store(path, *owner, false, *name->identity); !aside) {
        spdlog::warn("{}", aside.error().message);
      }
    } else {
      from_file = !opened->immutable;
      connection = std::move(opened->connection);
    }
  }
  if (!connection) {
    // No store of its own yet: an empty one in memory, which needs no space either.
    auto memory = sql::Connection::open(":memory:", sql::OpenMode::read_write_create, 10000);
    if (!memory) return core::fail(in_store(path, memory.error()));
    if (auto schema = (*memory)->exec(kSchema); !schema) return core::fail(in_store(path, schema.error()));
    connection = std::move(*memory);
  }
  auto defs = stored_issue_defs(*connection);
  if (!defs) return core::fail(std::move(defs).error());
  auto data = std::make_shared<SqlitePluginData>(path, std::move(connection), std::move(*defs), true);
  if (from_file && owner) data->set_read_from_file(owner->crawl_file);
  return std::shared_ptr<PluginData>(std::move(data));
}

}  // namespace quarnel::service
