/*
 * Keeps plug-in scripts in a registry and runs their hooks over single pages, finished crawls and
 * tabs. Folder loads and reloads go through load_file, which hands the text to load_source, where
 * the script is compiled, checked for a clashing id, given its on_load and only then registered.
 * Callers and passes work on shared pointers copied out of the registry, so a plug-in replaced or
 * unloaded meanwhile stays alive until they let go of it. The reload logic compares each file's
 * modification time with the one stored at its last load or last recorded failure.
 */
#include "plugins/host.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

#include "core/async/thread_start.h"
#include "core/encoding/utf8.h"
#include "plugins/api/page_view.h"
#include "plugins/shared_page_walk.h"
#include "store/crawl_reader.h"

namespace quarnel::plugins {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kRecentFailures = 1000;

std::string display(const fs::path& path) {
  return path.string();
}

std::string origin_of(const LoadedPlugin& plugin) {
  return plugin.path ? display(*plugin.path) : "<memory>";
}

// Two absent paths count as the same origin, which is what lets a second text from memory replace
// the first under the same id. Paths are compared as written, not resolved: "a.rhai" and
// "./a.rhai" differ, so the same file loaded under the other spelling is refused as a duplicate
// id.
bool same_path(const std::optional<fs::path>& a, const std::optional<fs::path>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || *a == *b;
}

}  // namespace

std::size_t crawl_hook_threads(std::size_t hooks, unsigned cores) {
  // The clamp also lifts a core count of 0 to 1. With 96 hooks on 4 cores the result is min(96, 4)
  // = 4, with 3 hooks on 64 cores min(3, 8) = 3, and with no hooks 0.
  return std::min<std::size_t>(hooks, std::clamp(cores, 1u, PluginHost::kCrawlHookThreads));
}

PluginHost::PluginHost(const PluginLimits& limits) : limits_(limits) {}

PluginHost::~PluginHost() {
  flush_states();
}

void PluginHost::set_state_dir(fs::path dir) {
  std::unique_lock lock(state_dir_mutex_);
  state_dir_ = std::move(dir);
}

std::optional<fs::path> PluginHost::state_dir() const {
  std::shared_lock lock(state_dir_mutex_);
  return state_dir_;
}

// Takes effect at the next load of an id. Plug-ins already in the registry keep their current
// switch, so call this before loading.
void PluginHost::set_disabled(std::set<std::string> ids) {
  std::lock_guard lock(disabled_mutex_);
  disabled_ = std::move(ids);
}

// Replaces the function inside the shared Listener rather than the Listener itself, so plug-ins
// loaded earlier report to the new function too.
void PluginHost::set_auto_disable_listener(AutoDisableListener listener) {
  std::lock_guard lock(listener_->mutex);
  listener_->call = std::move(listener);
}

std::vector<fs::path> PluginHost::scripts_in(const fs::path& dir, std::error_code& ec) const {
  std::vector<fs::path> out;
  fs::directory_iterator it(dir, ec);
  if (ec) return out;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) {
      ec.clear();
      break;
    }
    if (is_plugin_script(it->path())) out.push_back(it->path());
  }
  // Directory order is unspecified. Sorting fixes the registry order and decides which file wins a
  // shared id: if b.rhai and c.rhai both declare "bee", b.rhai is loaded and c.rhai refused.
  std::sort(out.begin(), out.end());
  return out;
}

// Fails as a whole only when the folder cannot be listed, and then the folder is not remembered. A
// script that does not load is logged and put in the report, and the rest go on.
core::Result<ReloadReport, PluginError> PluginHost::load_dir(const fs::path& dir) {
  std::error_code ec;
  std::vector<fs::path> scripts = scripts_in(dir, ec);
  if (ec) return core::fail(PluginError::io(display(dir), ec.message()));
  {
    std::lock_guard lock(folders_mutex_);
    if (std::find(folders_.begin(), folders_.end(), dir) == folders_.end()) folders_.push_back(dir);
  }
  ReloadReport report;
  for (const fs::path& path : scripts) {
    auto loaded = load_file(path);
    if (loaded) {
      report.loaded.push_back(std::move(*loaded));
    } else {
      spdlog::warn("[quarnel_plugins::host] plugin {} not loaded: {}", display(path), loaded.error().to_string());
      report.failed.emplace_back(path, std::move(loaded).error());
    }
  }
  return report;
}

core::Result<PluginInfo, PluginError> PluginHost::load_file(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec) return core::fail(PluginError::io(display(path), ec.message()));
  // Read before the contents on purpose: if the file is edited in between, the stored time is the
  // older one and the next reload sees a difference and loads it again.
  const auto modified = fs::last_write_time(path, ec);
  if (ec) return core::fail(PluginError::io(display(path), ec.message()));
  if (size > limits_.max_script_bytes) {
    return core::fail(PluginError::too_large(display(path), size, limits_.max_script_bytes));
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  if (in) text << in.rdbuf();
  // The test is on the input stream, not on `text`: inserting an empty file's buffer sets the fail
  // bit of `text` alone, so an empty file passes on as empty source.
  if (!in || in.bad()) return core::fail(PluginError::io(display(path), "cannot read the file"));
  const std::string source = text.str();
  if (!core::is_valid_utf8(source)) return core::fail(PluginError::io(display(path), "stream did not contain valid UTF-8"));
  auto loaded = load_source(source, path, modified);
  // Remembers the time of the version that failed, so that reload leaves it alone until the file
  // changes; a success clears the entry. The earlier returns for size, reading and encoding record
  // nothing, so reload tries such files again.
  std::lock_guard lock(failed_mutex_);
  if (loaded) {
    failed_loads_.erase(display(path));
  } else {
    failed_loads_[display(path)] = modified;
  }
  return loaded;
}

// Every failure returns before the registry is changed, so a broken new version leaves the old one
// registered and in use.
core::Result<PluginInfo, PluginError> PluginHost::load_source(std::string_view text, const std::optional<fs::path>& path,
                                                              std::optional<fs::file_time_type> modified) {
  LoadRequest request{limits_, [this](const Manifest& m) { return state_for(m); },
                      [listener = listener_](const std::string& id, const std::string& reason) {
                        AutoDisableListener call;
                        {
                          std::lock_guard lock(listener->mutex);
                          call = listener->call;
                        }
                        if (call) call(id, reason);
                      }};
  auto loaded = load_plugin(text, path, modified, request);
  if (!loaded) return core::fail(std::move(loaded).error());
  std::shared_ptr<LoadedPlugin> plugin = std::move(*loaded);
  const std::string& id = plugin->manifest.id;
  {
    // Checked before on_load, so that a script whose id belongs to another origin is refused
    // without its hook being run.
    std::shared_lock lock(registry_mutex_);
    for (const Entry& e : registry_) {
      if (e.id == id && !same_path(e.plugin->path, plugin->path)) {
        return core::fail(PluginError::already_loaded(id, origin_of(*e.plugin)));
      }
    }
  }
  {
    std::lock_guard lock(disabled_mutex_);
    if (disabled_.count(id)) plugin->enabled.store(false);
  }
  if (plugin->has_hook("on_load") && plugin->enabled.load()) {
    auto ran = call_hook_on_load(*plugin);
    if (!ran) return core::fail(PluginError::hook(std::move(ran).error()));
    plugin->state->save(true);
  }
  // Must be taken here, because `plugin` is moved into the registry below.
  PluginInfo info = info_of(*plugin);
  std::unique_lock lock(registry_mutex_);
  // Drops the entry of a file that now declares another id: with a, b and mem loaded, changing
  // a.rhai to id a2 leaves b, mem, a2. The path test is essential, since same_path holds for two
  // absent paths and a text from memory would otherwise remove every other plug-in loaded from
  // memory.
  if (plugin->path) {
    std::erase_if(registry_, [&](const Entry& e) { return e.id != id && same_path(e.plugin->path, plugin->path); });
  }
  auto existing = std::find_if(registry_.begin(), registry_.end(), [&](const Entry& e) { return e.id == id; });
  if (existing != registry_.end()) {
    // The same id is replaced in place and so keeps its position in the order of hooks, columns
    // and results.
    existing->plugin = std::move(plugin);
  } else {
    registry_.push_back({id, std::move(plugin)});
  }
  return info;
}

core::Result<void, PluginError> PluginHost::unload(const std::string& id) {
  std::shared_ptr<LoadedPlugin> removed;
  {
    std::unique_lock lock(registry_mutex_);
    auto it = std::find_if(registry_.begin(), registry_.end(), [&](const Entry& e) { return e.id == id; });
    if (it == registry_.end()) return core::fail(PluginError::not_loaded(id));
    // Moved out so that the store is saved after the registry lock is released.
    removed = std::move(it->plugin);
    registry_.erase(it);
  }
  removed->state->save(true);
  return {};
}

// Works in two steps: files behind registered plug-ins first, then the remembered folders for
// scripts not yet seen. The registry is copied first because load_file and unload take its lock
// themselves.
ReloadReport PluginHost::reload() {
  struct Known {
    std::string id;
    fs::path path;
    std::optional<fs::file_time_type> modified;
  };
  std::vector<Known> known;
  {
    std::shared_lock lock(registry_mutex_);
    for (const Entry& e : registry_) {
      if (e.plugin->path) known.push_back({e.id, *e.plugin->path, e.plugin->modified});
    }
  }
  ReloadReport report;
  std::set<fs::path> seen;
  auto failed_before = [&](const fs::path& path, fs::file_time_type now) {
    std::lock_guard lock(failed_mutex_);
    auto it = failed_loads_.find(display(path));
    return it != failed_loads_.end() && it->second == now;
  };
  auto load = [&](const fs::path& path) {
    auto loaded = load_file(path);
    if (loaded) {
      report.loaded.push_back(std::move(*loaded));
    } else {
      report.failed.emplace_back(path, std::move(loaded).error());
    }
  };
  for (const Known& k : known) {
    // Noted even when the file is unchanged or gone, so that the folder scan below does not handle
    // the same path a second time.
    seen.insert(k.path);
    std::error_code ec;
    const auto now = fs::last_write_time(k.path, ec);
    if (ec) {
      if (!fs::exists(k.path) && unload(k.id)) report.removed.push_back(k.id);
      continue;
    }
    // Tests for a different time, not a later one, so restoring an older copy of a script also
    // reloads it.
    if (k.modified && *k.modified == now) continue;
    // After a broken edit the registry still holds the old version's time. Loaded at time 1 and
    // broken at time 2, the file differs from the entry on each reload; the recorded failure at
    // time 2 is what stops the retries.
    if (failed_before(k.path, now)) continue;
    load(k.path);
  }
  std::vector<fs::path> folders;
  {
    std::lock_guard lock(folders_mutex_);
    folders = folders_;
  }
  for (const fs::path& dir : folders) {
    std::error_code ec;
    for (const fs::path& path : scripts_in(dir, ec)) {
      if (seen.count(path)) continue;
      const auto now = fs::last_write_time(path, ec);
      // When the time cannot be read the load is still attempted, so that load_file's error
      // reaches the report.
      if (!ec && failed_before(path, now)) continue;
      load(path);
    }
  }
  return report;
}

core::Result<std::shared_ptr<LoadedPlugin>, PluginError> PluginHost::get(const std::string& id) const {
  std::shared_lock lock(registry_mutex_);
  for (const Entry& e : registry_) {
    if (e.id == id) return e.plugin;
  }
  return core::fail(PluginError::not_loaded(id));
}

core::Result<void, PluginError> PluginHost::set_enabled(const std::string& id, bool enabled) {
  auto found = get(id);
  if (!found) return core::fail(std::move(found).error());
  LoadedPlugin& plugin = **found;
  // Runs before the switch is turned on, so no pass can choose the plug-in while its on_load is
  // still pending or has failed.
  if (enabled && plugin.has_hook("on_load") && !plugin.loaded_hook_ran.load()) {
    auto ran = call_hook_on_load(plugin);
    if (!ran) return core::fail(PluginError::hook(std::move(ran).error()));
    plugin.state->save(true);
  }
  plugin.enabled.store(enabled);
  if (enabled) {
    std::lock_guard lock(plugin.stats_mutex);
    plugin.stats.consecutive_errors = 0;
    plugin.stats.disabled_reason.reset();
  }
  {
    // Keeps the set in step with the switch, because a reload builds a new LoadedPlugin and
    // load_source takes its switch from this set. Without it, an edited script that was switched
    // off would come back on.
    std::lock_guard lock(disabled_mutex_);
    if (enabled) {
      disabled_.erase(id);
    } else {
      disabled_.insert(id);
    }
  }
  return {};
}

PluginInfo PluginHost::info_of(const LoadedPlugin& p) const {
  PluginInfo info;
  info.id = p.manifest.id;
  info.name = p.manifest.name;
  info.version = p.manifest.version;
  info.description = p.manifest.description;
  info.author = p.manifest.author;
  info.columns = p.manifest.columns;
  info.settings = p.manifest.settings;
  info.setting_values = p.state->settings();
  info.hooks = p.hooks;
  info.tab_title = p.manifest.tab_title;
  if (p.path) info.path = display(*p.path);
  info.enabled = p.enabled.load();
  info.stats = p.stats_snapshot();
  return info;
}

std::vector<PluginInfo> PluginHost::list() const {
  // The pointers are copied first so that the summaries, which read each plug-in's store and
  // statistics, are built without the registry lock.
  std::vector<std::shared_ptr<LoadedPlugin>> plugins;
  {
    std::shared_lock lock(registry_mutex_);
    for (const Entry& e : registry_) plugins.push_back(e.plugin);
  }
  std::vector<PluginInfo> out;
  for (const auto& p : plugins) out.push_back(info_of(*p));
  return out;
}

std::vector<std::string> PluginHost::ids() const {
  std::shared_lock lock(registry_mutex_);
  std::vector<std::string> out;
  for (const Entry& e : registry_) out.push_back(e.id);
  return out;
}

std::vector<PluginColumn> PluginHost::columns() const {
  std::shared_lock lock(registry_mutex_);
  std::vector<PluginColumn> out;
  for (const Entry& e : registry_) {
    if (!e.plugin->enabled.load()) continue;
    for (const ColumnSpec& c : e.plugin->manifest.columns) out.push_back({e.id, c.id, c.label, c.type});
  }
  return out;
}

void PluginHost::record_failure(const HookFailure& failure) {
  spdlog::warn("[quarnel_plugins::host] {}", failure.to_string());
  std::lock_guard lock(failures_mutex_);
  // Makes room before adding, so the list never exceeds the limit: after failures 0 to 1000 it
  // holds 1 to 1000.
  if (failures_.size() >= kRecentFailures) failures_.pop_front();
  failures_.push_back(failure);
}

std::vector<HookFailure> PluginHost::recent_failures() const {
  std::lock_guard lock(failures_mutex_);
  return {failures_.begin(), failures_.end()};
}

void PluginHost::flush_states() {
  std::vector<std::shared_ptr<LoadedPlugin>> plugins;
  {
    std::shared_lock lock(registry_mutex_);
    for (const Entry& e : registry_) plugins.push_back(e.plugin);
  }
  for (const auto& p : plugins) p->state->save(true);
}

// Reusing the loaded plug-in's store lets its values and log survive a reload, and keeps the old
// and new versions on one object instead of two competing for the same id. The manifest is applied
// in both cases, as a new version may declare other settings.
std::shared_ptr<PluginState> PluginHost::state_for(const Manifest& manifest) {
  const std::optional<fs::path> dir = state_dir();
  std::shared_ptr<PluginState> state;
  {
    std::shared_lock lock(registry_mutex_);
    for (const Entry& e : registry_) {
      if (e.id == manifest.id) state = e.plugin->state;
    }
  }
  if (!state) state = PluginState::open(manifest.id, limits_, dir);
  state->apply_manifest(manifest);
  return state;
}

std::vector<std::shared_ptr<LoadedPlugin>> PluginHost::chosen(std::string_view hook) const {
  std::shared_lock lock(registry_mutex_);
  std::vector<std::shared_ptr<LoadedPlugin>> out;
  for (const Entry& e : registry_) {
    if (e.plugin->enabled.load() && e.plugin->has_hook(hook)) out.push_back(e.plugin);
  }
  return out;
}

// Calls the plug-ins one after another on the caller's thread, in registry order, all from one
// view of the page. A plug-in that returns neither columns nor issues gets no entry, so results
// cannot be matched to plug-ins by position.
std::vector<PageHookResult> PluginHost::page_pass(const core::PageRecord& page, const core::CrawlConfig& config) {
  std::vector<PageHookResult> out;
  const auto plugins = chosen("on_page");
  if (plugins.empty()) return out;
  const LazyPageView view(page, config, limits_.page_text_bytes);
  for (const auto& plugin : plugins) {
    auto result = call_hook_on_page(*plugin, view.value(), page.url);
    if (result) {
      if (!result->columns.empty() || !result->issues.empty()) {
        out.push_back({plugin->manifest.id, page.url, std::move(result->columns), std::move(result->issues), std::nullopt});
      }
    } else {
      out.push_back({plugin->manifest.id, page.url, {}, {}, result.error().message});
      record_failure(result.error());
    }
    plugin->state->save(false);
  }
  return out;
}

std::vector<CrawlHookResult> PluginHost::crawl_complete_pass(store::CrawlReader& crawl, const StoredColumns* columns,
                                                             std::stop_token stop) {
  // Every plug-in has its own interpreter and state, and the crawl's reads
  // take connections of their own, so the hooks run at the same time on a
  // few threads, each taking the next hook when its own ends; the results
  // keep the registry order. Their page walks share one read, decoded on
  // the cores the hooks leave free.
  const auto plugins = chosen("on_crawl_complete");
  // Sized once and never resized: each hook writes only its own slot, so the threads need no lock
  // and the order does not depend on which hook ends first.
  std::vector<CrawlHookResult> out(plugins.size());
  const unsigned cores = std::max(std::thread::hardware_concurrency(), 1u);
  const std::size_t threads = crawl_hook_threads(plugins.size(), cores);
  // Counts the hook threads plus one, capped at the cores so that the subtraction below cannot
  // wrap. With 20 hooks, 16 cores give 8 threads, 9 busy and 7 decoders; 4 cores give 4 threads, 4
  // busy and, after the clamp, 1 decoder.
  const unsigned busy = static_cast<unsigned>(std::min<std::size_t>(threads + 1, cores));
  SharedPageWalk pages(crawl.stored_file(), plugins.size(), std::clamp(cores - busy, 1u, 16u));
  auto run = [&](std::size_t i) {
    LoadedPlugin& plugin = *plugins[i];
    if (stop.stop_requested()) {
      // Each hook must leave the walk on every path, even if it never ran, because the shared read
      // waits for hooks that have not begun walking.
      pages.leave(i);
      out[i] = {plugin.manifest.id, {}, std::string(kHookStopped)};
      return;
    }
    auto result = call_hook_on_crawl_complete(plugin, crawl, SiteExtras{&pages, i, columns, nullptr}, stop);
    pages.leave(i);
    if (result) {
      out[i] = {plugin.manifest.id, std::move(*result), std::nullopt};
    } else if (stop.stop_requested()) {
      // Cut off, not failed: its plug-in is not charged with it.
      out[i] = {plugin.manifest.id, {}, std::string(kHookStopped)};
    } else {
      out[i] = {plugin.manifest.id, {}, result.error().message};
      record_failure(result.error());
    }
    plugin.state->save(true);
  };
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    // The atomic counter gives each index to exactly one thread. A thread ends at its first index
    // past the last hook, so the counter may finish above the number of hooks.
    for (std::size_t i = next.fetch_add(1); i < plugins.size(); i = next.fetch_add(1)) run(i);
  };
  std::vector<std::thread> others;
  // With no hooks, 0 - 1 would wrap to a huge size and reserve would throw.
  others.reserve(threads > 0 ? threads - 1 : 0);
  // Starts at 1 because the caller's thread is the first worker; with one hook or none no thread
  // is started.
  for (std::size_t t = 1; t < threads; ++t) {
    auto started = core::async::start_thread("the crawl-end hooks", work);
    if (!started) {
      // The threads already started, this one among them, take the rest.
      spdlog::warn("crawl-end hooks run on {} thread(s): {}", others.size() + 1, started.error());
      break;
    }
    others.push_back(std::move(*started));
  }
  work();
  // The threads use this function's locals by reference, so all of them must end before it
  // returns.
  for (std::thread& t : others) t.join();
  return out;
}

core::Result<PluginTab, PluginError> PluginHost::tab_call(const std::string& id, store::CrawlReader& crawl) {
  auto found = get(id);
  if (!found) return core::fail(std::move(found).error());
  LoadedPlugin& plugin = **found;
  if (!plugin.enabled.load()) return core::fail(PluginError::disabled(id));
  if (!plugin.has_hook("on_tab_activate")) return core::fail(PluginError::no_hook(id, "on_tab_activate"));
  auto result = call_hook_on_tab_activate(plugin, crawl);
  // Saved before the result is looked at, so what the script stored before failing is kept too.
  plugin.state->save(true);
  if (!result) {
    // Recorded before the error is moved into the return value on the next line.
    record_failure(result.error());
    return core::fail(PluginError::hook(std::move(result).error()));
  }
  return std::move(*result);
}

}  // namespace quarnel::plugins
