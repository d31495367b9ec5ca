// What the service needs of the plug-in host and of a crawl's plug-in data
// store. The plug-in layer implements both; until it does, the service runs
// with the inert host of make_inert_plugin_host, which loads no script (every
// script file is reported as not loaded), runs no hook and keeps no column.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/core_error.h"
#include "core/json/json.h"
#include "core/result.h"
#include "service/service_error.h"
#include "store/crawl_reader.h"
#include "store/finding_catalogue.h"

namespace quarnel::service {

// Two time limits and sixteen counts, in the host's order; the thirteenth
// value (the eleventh count) is the largest script file in bytes.
struct PluginLimits {
  std::chrono::milliseconds hook_time{500};
  std::chrono::milliseconds crawl_time{120000};
  std::array<std::uint64_t, 16> counts{};
  std::uint64_t max_script_bytes() const { return counts[10]; }
};

// The limits the service opens its host with.
PluginLimits service_plugin_limits();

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

struct PluginFindingDeclaration {
  std::string id;
  std::string plugin_id;
  std::uint8_t kind = 0;      // Error 0, Notice 1, Improvement 2
  std::uint8_t priority = 0;  // Low 0, Medium 1, High 2
  std::string description;
  std::string fix;
};

// One crawl's plug-in side database, beside the crawl file as
// "{crawl file}-plugins.db". Blocking: called on the blocking pool.
class PluginData {
 public:
  virtual ~PluginData() = default;
  virtual std::filesystem::path file() const = 0;
  virtual core::Result<void, core::CoreError> flush_columns() = 0;
  // One stored object per plug-in, ordered by plug-in id.
  virtual core::Result<std::vector<std::pair<std::string, core::json::Object>>, core::CoreError>
  columns_for_url(const std::string& url) = 0;
  // Ordered by finding id.
  virtual core::Result<std::vector<PluginFindingDeclaration>, core::CoreError> select_issue_defs() = 0;
};

// The definitions of a crawl's plug-in findings by id, after a flush.
core::Result<std::map<std::string, store::FindingDefinition>, core::CoreError> plugin_issue_definitions(
    PluginData& data);

class PluginHost {
 public:
  virtual ~PluginHost() = default;
  virtual void set_disabled(std::set<std::string> names) = 0;
  virtual void set_state_dir(const std::filesystem::path& dir) = 0;
  // Loads every script file of the folder; a listing failure is the error.
  virtual core::Result<std::vector<PluginFileLoad>, std::error_code> load_plugins_dir(
      const std::filesystem::path& dir) = 0;
  virtual void write_example_plugins(const std::filesystem::path& dir) = 0;
  // Names of the loaded plug-ins.
  virtual std::vector<std::string> plugin_names() const = 0;
  virtual void set_enabled(const std::string& name, bool enabled) = 0;
  // Blocking: runs the plug-in's on_tab_activate hook over the crawl.
  virtual core::Result<core::json::Value, PluginError> run_tab_hook(const std::string& plugin_id,
                                                                    store::CrawlReader& crawl) = 0;
  virtual std::vector<PluginColumnDeclaration> column_declarations() const = 0;
  // Blocking: opens (creating when missing) the store beside `crawl_file`.
  virtual core::Result<std::shared_ptr<PluginData>, core::CoreError> open_plugin_data(
      const std::filesystem::path& crawl_file) = 0;
};

using PluginHostFactory = std::function<std::shared_ptr<PluginHost>(const PluginLimits&)>;

// The host of a build without plug-in scripting.
std::shared_ptr<PluginHost> make_inert_plugin_host(const PluginLimits& limits);

}  // namespace quarnel::service
