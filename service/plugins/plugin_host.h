// What the service needs of the plug-in host and of a crawl's plug-in data
// store. The real host runs the plug-in scripts (make_script_plugin_host,
// the default); the inert host of make_inert_plugin_host loads no script
// (every script file is reported as not loaded), runs no hook and keeps no
// column, for tests that want no plug-ins at all.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "core/core_error.h"
#include "core/json/json.h"
#include "core/records/page_record.h"
#include "core/result.h"
#include "plugins/host.h"
#include "plugins/limits.h"
#include "service/service_error.h"
#include "store/crawl_reader.h"
#include "store/finding_catalogue.h"

namespace quarnel::service {

using plugins::PluginLimits;
using plugins::service_plugin_limits;

struct PluginError {
  bool not_loaded = false;  // "plugin '{}' is not loaded"
  std::string message;
};
// Not found for a plug-in that is not loaded, plug-in error for the rest.
ServiceError from_plugin_error(const PluginError& error);
std::string plugin_not_loaded_message(const std::string& id);

struct PluginFileLoad {
  std::filesystem::path file;
  std::optional<std::string> error;  // none: loaded
};

struct PluginColumnDeclaration {
  std::string plugin_id;
  std::string key;
  std::string label;
};

// One plug-in finding's definition, as the data store keeps it.
struct PluginIssueDef {
  std::string id;
  std::string plugin_id;
  std::uint8_t kind = 0;      // error 0, notice 1, improvement 2
  std::uint8_t priority = 0;  // low 0, medium 1, high 2
  std::string description;
  std::string fix;
  friend bool operator==(const PluginIssueDef&, const PluginIssueDef&) = default;
};
using PluginFindingDeclaration = PluginIssueDef;

// The crawl a plug-in store is of: its crawl file, and the crawl's id
// (store/crawl_uid.h), none for a crawl file of an earlier version read as
// it is.
struct PluginStoreOwner {
  std::filesystem::path crawl_file;
  std::optional<std::string> crawl_uid;
};

// "{store} is the plug-in store of another crawl than {crawl file}, and
// another program has it open: open the crawl once that program has let go
// of it"; "... and it could not be moved aside: {reason}".
// "{store} is a symbolic link or not a regular file: a plug-in store is
// opened only as the file its name holds itself; move it away and open the
// crawl again"; "plug-in store {store} was replaced by another file as it
// was opened".
std::string store_not_regular_message(const std::filesystem::path& store);
std::string store_replaced_message(const std::filesystem::path& store);
std::string foreign_store_in_use_message(const std::filesystem::path& store, const std::filesystem::path& crawl_file);
std::string foreign_store_kept_message(const std::filesystem::path& store, const std::filesystem::path& crawl_file,
                                       const std::string& reason);

// One crawl's plug-in side database, beside the crawl file as
// "{crawl file}-plugins.db". Blocking: called on the blocking pool.
//
// A store names the crawl it is of by the crawl's id, written at its first
// opening for that crawl. One that names another crawl (its crawl file moved
// over, or restored in place of, the crawl whose store it was) holds that
// crawl's columns and definitions: it is moved aside as
// "{store}.foreign" (an older one there moving on to ".foreign.N"), a
// warning names it, and the crawl gets a store of its own. A store of an
// earlier version, which names no crawl, is taken as the crawl's own.
class PluginData {
 public:
  virtual ~PluginData() = default;
  // The SQLite store at `path` (created when missing), for `owner` when
  // given. What a run left in its log is folded into it first when nobody
  // holds it. Errors: storage, with the library's text or one of the
  // messages above.
  static core::Result<std::shared_ptr<PluginData>, core::CoreError> open(
      const std::filesystem::path& path, const std::optional<PluginStoreOwner>& owner = std::nullopt);
  // The store at `path` for reading only: it writes nothing and needs no
  // space (store/reading_connection.h); an empty one when there is none, or
  // when the one there is another crawl's. It leaves no side file behind
  // when it goes.
  static core::Result<std::shared_ptr<PluginData>, core::CoreError> open_read_only(
      const std::filesystem::path& path, const std::optional<PluginStoreOwner>& owner = std::nullopt);

  virtual std::filesystem::path file() const = 0;
  // Buffered; written with the 500th pending row or the next flush.
  virtual void record_columns(const std::string&, const std::string&, const core::json::Object&) {}
  // A failed flush keeps its rows for the next one.
  virtual core::Result<void, core::CoreError> flush_columns() = 0;
  // The rows held in memory made durable, without the reordering a reader
  // needs: the crawl's writer calls it before each batch of pages it stores,
  // so that no stored page is without its rows after a stop or a kill.
  virtual core::Result<void, core::CoreError> persist_columns() { return flush_columns(); }
  // Flushes, then folds the store's write-ahead log into it and empties it,
  // so that the store file alone holds what was written; a reader of
  // another program in the way leaves it to the next flush. True when done.
  virtual core::Result<bool, core::CoreError> fold_log() {
    if (auto flushed = flush_columns(); !flushed) return core::fail(std::move(flushed).error());
    return true;
  }
  // Only the first definition of an id is kept, for the life of the file;
  // a later one that differs is logged (once per id) and changes nothing.
  virtual void store_issue_def(const PluginIssueDef&) {}
  // A definition that is not to be stored (a crawl-end issue without a
  // URL): compared with the stored one of its id as store_issue_def does,
  // and logged when it differs; an id never stored stays unknown.
  virtual void note_issue_def(const PluginIssueDef&) {}
  // One stored object per plug-in, ordered by plug-in id.
  virtual core::Result<std::vector<std::pair<std::string, core::json::Object>>, core::CoreError>
  columns_for_url(const std::string& url) = 0;
  // Ordered by finding id.
  virtual core::Result<std::vector<PluginIssueDef>, core::CoreError> select_issue_defs() = 0;
  // The columns one plug-in stored for one URL, as flushed last; none when
  // it stored none. Safe from several threads at once.
  virtual core::Result<std::optional<core::json::Object>, core::CoreError> stored_columns(const std::string& url,
                                                                                         const std::string& plugin_id) {
    (void)url;
    (void)plugin_id;
    return std::optional<core::json::Object>();
  }
};

// The definitions of a crawl's plug-in findings by id, after a flush.
core::Result<std::map<std::string, store::FindingDefinition>, core::CoreError> plugin_issue_definitions(
    PluginData& data);

class PluginHost {
 public:
  virtual ~PluginHost() = default;
  virtual void set_disabled(std::set<std::string> names) = 0;
  virtual void set_state_dir(const std::filesystem::path& dir) = 0;
  // Told when a plug-in is switched off for failing too often.
  virtual void set_auto_disable_listener(std::function<void(const std::string& id, const std::string& reason)>) {}
  // Loads every script file of the folder; a listing failure is the error.
  virtual core::Result<std::vector<PluginFileLoad>, std::error_code> load_plugins_dir(
      const std::filesystem::path& dir) = 0;
  // New, changed and removed script files of the folders loaded before.
  virtual plugins::ReloadReport reload() = 0;
  virtual void write_example_plugins(const std::filesystem::path& dir) = 0;
  // Names of the loaded plug-ins.
  virtual std::vector<std::string> plugin_names() const = 0;
  virtual std::vector<plugins::PluginInfo> list() const = 0;
  virtual core::Result<void, PluginError> set_enabled(const std::string& name, bool enabled) = 0;
  // Blocking: runs the plug-in's on_tab_activate hook over the crawl.
  virtual core::Result<core::json::Value, PluginError> run_tab_hook(const std::string& plugin_id,
                                                                    store::CrawlReader& crawl) = 0;
  virtual std::vector<PluginColumnDeclaration> column_declarations() const = 0;
  // Blocking: the hook passes of one page and of a finished crawl.
  virtual std::vector<plugins::PageHookResult> page_pass(const core::PageRecord& page,
                                                         const core::CrawlConfig& config) = 0;
  // `columns`: what the crawl's on_page hooks stored, for stored_column;
  // `stop`: ends the hooks under way and skips the rest (see plugins::PluginHost).
  virtual std::vector<plugins::CrawlHookResult> crawl_complete_pass(store::CrawlReader& crawl,
                                                                    const plugins::StoredColumns* columns,
                                                                    std::stop_token stop) = 0;
  // Blocking: opens (creating when missing) the store beside `crawl_file`,
  // the crawl whose id is `crawl_uid` (PluginData::open).
  virtual core::Result<std::shared_ptr<PluginData>, core::CoreError> open_plugin_data(
      const std::filesystem::path& crawl_file, const std::optional<std::string>& crawl_uid) = 0;
  // Blocking: the store beside `crawl_file` for reading only
  // (PluginData::open_read_only).
  virtual core::Result<std::shared_ptr<PluginData>, core::CoreError> open_plugin_data_read_only(
      const std::filesystem::path& crawl_file, const std::optional<std::string>& crawl_uid);
};

using PluginHostFactory = std::function<std::shared_ptr<PluginHost>(const PluginLimits&)>;

// The host that runs plug-in scripts.
std::shared_ptr<PluginHost> make_script_plugin_host(const PluginLimits& limits);
// The host of a build without plug-in scripting.
std::shared_ptr<PluginHost> make_inert_plugin_host(const PluginLimits& limits);

// Writes the three example plug-ins into the folder (failures are logged).
void write_example_plugins(const std::filesystem::path& dir);

}  // namespace quarnel::service
