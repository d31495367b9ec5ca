// PluginHost: the one object through which the system deals with plug-ins.
// It owns the registry of loaded plug-ins (id -> LoadedPlugin, in the order
// first inserted), the folders it loaded, the ids that are switched off (in
// memory only: the one record of that choice is the owner's, the settings'
// disabled_plugins, which the owner hands in and which it is told of an
// automatic disable to keep), the script files whose last load failed and
// the last 1,000 hook failures; and it runs the hook passes.
//
// Every field has its own lock and the host never holds two at once. The
// registry lock is held only to look up, collect or replace entries, never
// while a script runs: the passes copy the plug-ins they call and release it.
//
// A plug-in disabled when it loads does not run on_load until it is
// enabled, so that starting the service (each console command does) never
// waits on scripts that will not run.
#pragma once

#include <deque>
#include <functional>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/config/crawl_config.h"
#include "core/records/page_record.h"
#include "core/result.h"
#include "plugins/hook_runner.h"
#include "plugins/loaded_plugin.h"
#include "plugins/plugin_error.h"
#include "plugins/stored_columns.h"

namespace quarnel::store {
class CrawlReader;
}

namespace quarnel::plugins {

struct PluginInfo {
  std::string id;
  std::string name;
  std::string version;
  std::string description;
  std::string author;
  std::vector<ColumnSpec> columns;
  std::vector<SettingSpec> settings;
  core::json::Object setting_values;
  std::vector<std::string> hooks;
  std::optional<std::string> tab_title;
  std::optional<std::string> path;
  bool enabled = true;
  PluginStats stats;
};

struct ReloadReport {
  std::vector<PluginInfo> loaded;
  std::vector<std::pair<std::filesystem::path, PluginError>> failed;
  std::vector<std::string> removed;
};

struct PluginColumn {
  std::string plugin_id;
  std::string column_id;
  std::string label;
  ColumnType type = ColumnType::text;
};

// One plug-in's result for one page, only when it has something to report.
struct PageHookResult {
  std::string plugin;
  std::string url;
  core::json::Object columns;
  std::vector<PluginIssue> issues;
  std::optional<std::string> error;  // the call failed; then nothing else
};

struct CrawlHookResult {
  std::string plugin;
  std::vector<PluginIssue> issues;
  std::optional<std::string> error;
};

class PluginHost {
 public:
  explicit PluginHost(const PluginLimits& limits);
  // Saves every plug-in's store.
  ~PluginHost();
  PluginHost(const PluginHost&) = delete;
  PluginHost& operator=(const PluginHost&) = delete;

  const PluginLimits& limits() const { return limits_; }
  void set_state_dir(std::filesystem::path dir);
  std::optional<std::filesystem::path> state_dir() const;
  void set_disabled(std::set<std::string> ids);
  // Called (on the hook's thread, no lock of the host held) when a plug-in
  // is switched off for failing too often, with its id and the reason.
  using AutoDisableListener = std::function<void(const std::string& id, const std::string& reason)>;
  void set_auto_disable_listener(AutoDisableListener listener);

  // Loads every script of the folder (path order) and remembers the folder.
  core::Result<ReloadReport, PluginError> load_dir(const std::filesystem::path& dir);
  core::Result<PluginInfo, PluginError> load_file(const std::filesystem::path& path);
  core::Result<PluginInfo, PluginError> load_source(std::string_view text,
                                                    const std::optional<std::filesystem::path>& path = std::nullopt,
                                                    std::optional<std::filesystem::file_time_type> modified = std::nullopt);
  core::Result<void, PluginError> unload(const std::string& id);
  // Only what changed on disk: new, changed and deleted script files.
  ReloadReport reload();

  core::Result<std::shared_ptr<LoadedPlugin>, PluginError> get(const std::string& id) const;
  // Enabling also runs an on_load still pending; its failure leaves the
  // plug-in disabled and is the error.
  core::Result<void, PluginError> set_enabled(const std::string& id, bool enabled);
  std::vector<PluginInfo> list() const;
  std::vector<std::string> ids() const;
  // The declared columns of the enabled plug-ins, in registry order.
  std::vector<PluginColumn> columns() const;

  void record_failure(const HookFailure& failure);
  std::vector<HookFailure> recent_failures() const;
  void flush_states();
  // The store for a manifest: the loaded plug-in's when its id is loaded.
  std::shared_ptr<PluginState> state_for(const Manifest& manifest);

  // The hook passes; a plug-in's failure never fails a pass.
  // `config`: the crawl's, by which the page map's links are internal or not.
  std::vector<PageHookResult> page_pass(const core::PageRecord& page, const core::CrawlConfig& config);
  // The hooks share one read of the crawl's pages and run side by side on
  // at most kCrawlHookThreads threads, the caller's among them; `columns`,
  // when given, are the columns the crawl's on_page hooks stored
  // (`stored_column`). Once `stop` is asked for, the hooks under way end at
  // their next operations and the others do not run: each answers the
  // error kHookStopped, which counts as no failure of its plug-in.
  static constexpr unsigned kCrawlHookThreads = 8;
  std::vector<CrawlHookResult> crawl_complete_pass(store::CrawlReader& crawl, const StoredColumns* columns = nullptr,
                                                   std::stop_token stop = {});
  core::Result<PluginTab, PluginError> tab_call(const std::string& id, store::CrawlReader& crawl);

 private:
  struct Entry {
    std::string id;
    std::shared_ptr<LoadedPlugin> plugin;
  };

  std::vector<std::shared_ptr<LoadedPlugin>> chosen(std::string_view hook) const;
  PluginInfo info_of(const LoadedPlugin& plugin) const;
  std::vector<std::filesystem::path> scripts_in(const std::filesystem::path& dir, std::error_code& ec) const;

  const PluginLimits limits_;

  mutable std::shared_mutex state_dir_mutex_;
  std::optional<std::filesystem::path> state_dir_;

  mutable std::shared_mutex registry_mutex_;
  std::vector<Entry> registry_;

  std::mutex folders_mutex_;
  std::vector<std::filesystem::path> folders_;

  std::mutex failed_mutex_;
  std::unordered_map<std::string, std::filesystem::file_time_type> failed_loads_;

  mutable std::mutex disabled_mutex_;
  std::set<std::string> disabled_;

  // Shared with every loaded plug-in, which may outlive a change of it.
  struct Listener {
    std::mutex mutex;
    AutoDisableListener call;
  };
  std::shared_ptr<Listener> listener_ = std::make_shared<Listener>();

  mutable std::mutex failures_mutex_;
  std::deque<HookFailure> failures_;
};

// The threads a crawl-end pass runs `hooks` hooks on, on a machine of
// `cores` cores: one per hook, at most one per core and never more than
// PluginHost::kCrawlHookThreads, however many cores there are.
std::size_t crawl_hook_threads(std::size_t hooks, unsigned cores);

}  // namespace quarnel::plugins
