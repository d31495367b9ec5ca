// LoadedPlugin: one compiled, validated plug-in script with the engine its
// hooks run in. The host shares it between threads and never copies it;
// after loading only the statistics, the enabled flag and the warned keys
// change. Loading is the only way a plug-in enters the system.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "plugins/limits.h"
#include "plugins/manifest.h"
#include "plugins/plugin_error.h"
#include "plugins/plugin_state.h"
#include "plugins/rhai/ast.h"
#include "plugins/rhai/engine.h"

namespace quarnel::plugins {

// The hook names, in the order of every hook list.
inline constexpr std::string_view kHookNames[] = {"on_load", "on_page", "on_crawl_complete", "on_tab_activate",
                                                  "settings_changed"};

struct LoadedPlugin {
  std::unique_ptr<rhai::Engine> engine;  // with the script API bound to `state`
  Manifest manifest;
  std::vector<std::string> hooks;
  std::optional<std::filesystem::path> path;
  PluginLimits limits;
  std::shared_ptr<PluginState> state;
  std::shared_ptr<const rhai::Ast> script;
  std::optional<std::filesystem::file_time_type> modified;
  std::atomic<bool> enabled{true};
  // Whether on_load has run (it waits while the plug-in is disabled).
  std::atomic<bool> loaded_hook_ran{false};

  mutable std::mutex stats_mutex;
  PluginStats stats;
  // Told, once the statistics' lock is let go, when the plug-in was just
  // switched off for failing too often: the host keeps that choice where
  // the user's own is kept, so that it lasts beyond this process.
  std::function<void(const std::string& id, const std::string& reason)> on_auto_disable{};

  bool has_hook(std::string_view name) const;
  // True the first time a key is given (the caller then warns once).
  bool warn_once(const std::string& key);
  PluginStats stats_snapshot() const;

 private:
  std::mutex warned_mutex_;
  std::set<std::string> warned_;
};

// The host's side of a load: its limits and its store factory.
struct LoadRequest {
  PluginLimits limits;
  std::function<std::shared_ptr<PluginState>(const Manifest&)> state_for;
  std::function<void(const std::string& id, const std::string& reason)> on_auto_disable{};
};

// The engine plug-ins run in: the limits' depths, sizes and operation
// ceiling, modules off, and the per-thread deadline and budget checked
// every 64 operations. No host function is registered.
std::unique_ptr<rhai::Engine> build_plugin_engine(const PluginLimits& limits);

// Compiles and validates one script. The display name in errors is the
// path, or "<memory>".
core::Result<std::shared_ptr<LoadedPlugin>, PluginError> load_plugin(
    std::string_view text, const std::optional<std::filesystem::path>& path,
    std::optional<std::filesystem::file_time_type> modified, const LoadRequest& request);

// The hook names the compiled script defines with exactly one parameter.
std::vector<std::string> defined_hooks(const rhai::Ast& script);

// A file named "<something>.rhai" (the extension in lower case) that is
// not a folder.
bool is_plugin_script(const std::filesystem::path& path);

}  // namespace quarnel::plugins
