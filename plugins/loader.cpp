/*
 * Turns the text of one script into a LoadedPlugin, or into the PluginError of the first step that
 * fails. Two engines take part: a plain one compiles the text and may run `manifest()`, and a
 * second one, with the script API bound to the plug-in's state, compiles it again and is kept for
 * the hooks. The state is made from the validated manifest, so the second engine can only be built
 * after that. Both engines stop a running call through a progress callback, which reads the limits
 * of the thread it runs on.
 */
#include <fstream>

#include "plugins/api/json_values.h"
#include "plugins/api/script_api.h"
#include "plugins/call_limits.h"
#include "plugins/loaded_plugin.h"
#include "plugins/rhai/cycle_scope.h"

namespace quarnel::plugins {

namespace fs = std::filesystem;

namespace {

// `manifest()` runs under this time and budget rather than the hook limits; the progress callback
// enforces both.
constexpr std::chrono::milliseconds kManifestTime{250};
constexpr std::uint64_t kManifestBudget = 100'000;
constexpr const char* kNoManifest = "no manifest: add a leading `//!` TOML block or a `fn manifest()`";

// The script must define `manifest` without parameters; load_plugin checks that before it calls
// this.
core::Result<Manifest, std::string> manifest_from_function(const rhai::Engine& engine, const rhai::Ast& script) {
  rhai::CycleScope cycles;  // what manifest() made goes once its result is read
  // Locals go in reverse order, so this result and the JSON made from it are destroyed before
  // `cycles` is.
  core::Result<rhai::Value, rhai::EvalError> out = [&] {
    ScopedCallLimits limits(limits_from_now(kManifestTime, kManifestBudget));
    return engine.call_fn(script, "manifest", {});
  }();
  if (!out) {
    const rhai::EvalError* e = &out.error();
    // The message below names manifest() already, so the outermost wrapper for that call is taken
    // off. Only one level goes: an error in a function that manifest() called keeps its own call
    // context.
    if (e->kind == rhai::ErrorKind::in_function_call && e->function == "manifest" && e->inner) e = e->inner.get();
    return core::fail("manifest(): " + e->to_string());
  }
  auto json = to_json_value(*out);
  if (!json) return core::fail(std::move(json).error());
  return Manifest::from_json(*json);
}

}  // namespace

bool LoadedPlugin::has_hook(std::string_view name) const {
  for (const std::string& h : hooks) {
    if (h == name) return true;
  }
  return false;
}

bool LoadedPlugin::warn_once(const std::string& key) {
  std::lock_guard lock(warned_mutex_);
  return warned_.insert(key).second;
}

// The copy is made before the lock is released, so the counters in it belong together.
PluginStats LoadedPlugin::stats_snapshot() const {
  std::lock_guard lock(stats_mutex);
  return stats;
}

std::unique_ptr<rhai::Engine> build_plugin_engine(const PluginLimits& limits) {
  rhai::EngineLimits l;
  l.max_call_levels = limits.max_call_levels;
  l.max_expr_depth = limits.max_expr_depth;
  l.max_function_expr_depth = limits.max_function_expr_depth;
  l.max_operations = limits.hook_max_operations;
  l.max_string_size = limits.max_string_size;
  l.max_array_size = limits.max_array_size;
  l.max_map_size = limits.max_map_size;
  l.max_modules = 0;
  // Many values each within their limits may not together hold more.
  l.max_memory = script_memory_limit(limits.max_string_size);
  auto engine = std::make_unique<rhai::Engine>(l);
  // Captures nothing and asks for the running thread's limits at each check. A stop request counts
  // even without a deadline, but the budget is only looked at when there is one, and a budget of 0
  // means none. With a budget of 100'000, operation count 100'000 passes and 100'001 ends the
  // call. A call past both limits reports the budget, which is tested first.
  engine->on_progress([](std::uint64_t operations) -> std::optional<rhai::Value> {
    const CallLimits& call = thread_call_limits();
    if (call.stop.stop_requested()) return rhai::Value::string(kStopToken);
    if (!call.deadline) return std::nullopt;
    if (call.budget != 0 && operations > call.budget) return rhai::Value::string(kBudgetToken);
    if (std::chrono::steady_clock::now() >= *call.deadline) return rhai::Value::string(kTimeoutToken);
    return std::nullopt;
  });
  // Without the script API, print and debug go nowhere.
  engine->on_print([](std::string_view) {});
  engine->on_debug([](std::string_view) {});
  return engine;
}

std::vector<std::string> defined_hooks(const rhai::Ast& script) {
  std::vector<std::string> out;
  for (std::string_view name : kHookNames) {
    // The parameter count is part of the match: an `on_page` with two parameters is not listed as
    // a hook.
    if (script.find(name, 1)) out.emplace_back(name);
  }
  return out;
}

bool is_plugin_script(const fs::path& path) {
  const fs::path name = path.filename();
  if (name.empty() || name == "." || name == "..") return false;
  const std::string text = name.string();
  const std::size_t dot = text.rfind('.');
  // The last dot decides: "a.b.rhai" passes, while ".rhai" has its dot at 0 and is refused, as is
  // "a.RHAI".
  if (dot == std::string::npos || dot == 0 || text.substr(dot + 1) != "rhai") return false;
  std::error_code ec;
  // status() follows links, so a link to a folder is refused too; the error code overload reports
  // a failure without throwing.
  const fs::file_status status = fs::status(path, ec);
  return !ec && fs::exists(status) && !fs::is_directory(status);
}

core::Result<std::shared_ptr<LoadedPlugin>, PluginError> load_plugin(std::string_view text,
                                                                     const std::optional<fs::path>& path,
                                                                     std::optional<fs::file_time_type> modified,
                                                                     const LoadRequest& request) {
  const std::string name = path ? path->string() : "<memory>";
  const PluginLimits& limits = request.limits;
  // Checked before anything is compiled; a script of exactly the limit is accepted.
  if (text.size() > limits.max_script_bytes) {
    return core::fail(PluginError::too_large(name, text.size(), limits.max_script_bytes));
  }
  std::unique_ptr<rhai::Engine> plain = build_plugin_engine(limits);
  auto script = plain->compile(text);
  if (!script) return core::fail(PluginError::compile(name, script.error().to_string()));

  // A leading block wins, even when it does not read; the function form
  // is only tried without one.
  auto manifest = [&]() -> core::Result<Manifest, std::string> {
    if (auto block = parse_manifest_comment(text)) return Manifest::from_toml(*block);
    if ((*script)->find("manifest", 0)) return manifest_from_function(*plain, **script);
    return core::fail(std::string(kNoManifest));
  }();
  if (!manifest) return core::fail(PluginError::invalid_manifest(name, manifest.error()));
  // Validation also fills in labels and defaults, so from here on `valid` is the manifest to use.
  auto valid = Manifest::validate(std::move(*manifest));
  if (!valid) return core::fail(PluginError::invalid_manifest(name, valid.error()));

  std::vector<std::string> hooks = defined_hooks(**script);
  auto plugin = std::make_shared<LoadedPlugin>();
  plugin->hooks = std::move(hooks);
  // has_hook reads `plugin->hooks`, which therefore has to be set before this test.
  if (valid->tab_title && !plugin->has_hook("on_tab_activate")) {
    return core::fail(
        PluginError::invalid_manifest(name, "tab_title is set but `fn on_tab_activate(ctx)` is not defined"));
  }
  // The store is only asked for once the manifest has passed every check, and before `valid` is
  // moved away below.
  plugin->state = request.state_for(*valid);
  plugin->engine = build_plugin_engine(limits);
  register_script_api(*plugin->engine, plugin->state);
  // Compiled again by the engine that runs it, so that its calls are bound
  // to the script API's functions once rather than looked up at each call.
  auto bound = plugin->engine->compile(text);
  if (!bound) return core::fail(PluginError::compile(name, bound.error().to_string()));
  plugin->manifest = std::move(*valid);
  plugin->path = path;
  plugin->limits = limits;
  plugin->script = std::move(*bound);
  plugin->modified = modified;
  plugin->on_auto_disable = request.on_auto_disable;
  // on_load has not been called at this point; `loaded_hook_ran` is still false.
  return plugin;
}

}  // namespace quarnel::plugins
