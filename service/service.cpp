#include "service/service.h"

#include <unistd.h>

#include <algorithm>
#include <utility>

#include <spdlog/spdlog.h>

#include "core/encoding/utf8.h"
#include "core/text/unicode.h"
#include "core/url_utils/url_utils.h"
#include "crawler/runtime.h"
#include "service/data_dir/atomic_file.h"
#include "service/data_dir/data_files.h"
#include "service/plugins/plugin_examples.h"
#include "service/crawls/crawl_handle.h"
#include "service/crawls/dormant_crawls.h"
#include "service/schedules/unsaved_runs.h"
#include "service/service_state.h"
#include "service/settings/settings_file.h"
#include "store/crawl_file.h"
#include "store/run_lock.h"
#include "store/typed_page_key.h"
#include "store/url_grid.h"

namespace quarnel::service {

namespace fs = std::filesystem;
namespace json = core::json;

std::string crawl_not_open_message(const std::string& id) {
  return "crawl '" + id + "' is not open (use open_crawl with its path)";
}

std::string crawl_running_message(const std::string& id) {
  return "crawl '" + id + "' is running; stop it first";
}

OpenCrawl::~OpenCrawl() { remove_side_files_if_lost(); }

ServiceResult<std::string> OpenCrawl::url_key(std::string_view url) const {
  if (!file) return std::string(core::text::trim_white_space(url));
  if (!io) return core::url_utils::url_key(url, *file->shared_config());
  auto key = store::typed_page_key(*io, url);
  if (!key) return core::fail(ServiceError::from_core(key.error()));
  return std::move(*key);
}

bool OpenCrawl::holds_its_path() const { return !file || file->whereabouts().fate == store::FileFate::named; }

void OpenCrawl::remove_side_files_if_lost() const {
  if (!file) return;
  const store::FileWhereabouts where = file->whereabouts();
  if (where.fate == store::FileFate::named) return;
  const fs::path store_file = store::side_file(path, "-plugins.db");
  if (!where.unlinked) {
    // The file lives on under another name. The plug-in store's log goes
    // into the file its connection holds, moved with the crawl or not: under
    // the old name it would be no store's, or another's. Emptied, it leaves
    // the old name when the store left it too.
    auto folded = plugin_data ? plugin_data->fold_log() : core::Result<bool, core::CoreError>(true);
    if (!folded || !*folded) {
      spdlog::warn("plug-in store of {}: its log was not written into it: {}", path.string(),
                   folded ? std::string("another program reads it") : folded.error().to_string());
    } else if (plugin_store_identity && !store::names_file(store_file, *plugin_store_identity)) {
      store::remove_own_log(store_file, plugin_log_identity);
    }
    return;
  }
  // Unlinked while still open is fine: whoever holds them writes on into
  // files no name leads to.
  if (!plugin_store_identity || !store::names_file(store_file, *plugin_store_identity)) return;
  store::remove_own_log(store_file, plugin_log_identity);
  store::remove_if_named(store_file, plugin_store_identity);
}

std::optional<crawler::Crawler> OpenCrawl::current_engine() const {
  std::lock_guard lock(engine_mutex);
  return engine;
}

bool OpenCrawl::busy() const {
  std::lock_guard lock(engine_mutex);
  if (starting) return true;
  if (!engine) return false;
  const CrawlState state = engine->state();
  return state == CrawlState::running || state == CrawlState::paused || state == CrawlState::analysing;
}

std::optional<std::string> OpenCrawl::current_error() const {
  std::lock_guard lock(last_error_mutex);
  return last_error;
}

crawler::Failure OpenCrawl::current_failure() const {
  std::lock_guard lock(last_error_mutex);
  return last_failure;
}

void OpenCrawl::set_error(std::optional<std::string> message, crawler::Failure why) {
  std::lock_guard lock(last_error_mutex);
  last_error = std::move(message);
  last_failure = why;
}

std::string running_elsewhere_message(const std::string& subject, const store::RunLockHolder& holder) {
  std::string text = subject + " is running in another process";
  if (holder.pid > 0) text += " (pid " + std::to_string(holder.pid) + ")";
  return text;
}

ServiceResult<std::shared_ptr<store::RunLock>> OpenCrawl::take_run_lock() {
  std::lock_guard lock(engine_mutex);
  if (run_lock) return run_lock;
  auto taken = store::RunLock::acquire(path, file ? file->uid() : std::optional<std::string>());
  if (!taken) return core::fail(ServiceError::from_core(taken.error()));
  if (const auto* holder = std::get_if<store::RunLockHolder>(&*taken)) {
    return core::fail(ServiceError::conflict(running_elsewhere_message("crawl '" + id + "'", *holder)));
  }
  run_lock = std::move(std::get<std::unique_ptr<store::RunLock>>(*taken));
  return run_lock;
}

void OpenCrawl::release_run_lock_if_idle() {
  std::lock_guard lock(engine_mutex);
  const CrawlState state = engine ? engine->state() : CrawlState::idle;
  if (starting.load() || state == CrawlState::running || state == CrawlState::paused ||
      state == CrawlState::analysing) {
    return;
  }
  // Let go under the mutex: a start that comes in meanwhile finds either
  // this lock in the slot or none held at all, never a lock on its way out,
  // which it would take for another run's.
  run_lock.reset();
}

bool OpenCrawl::holds_run_lock() const {
  std::lock_guard lock(engine_mutex);
  return run_lock != nullptr;
}

void Service::Inner::release() {
  // Only a runtime of our own is sure to run the steps to their end, and
  // waiting on one of its threads could need that very thread. A step that
  // hangs (a browser that does not close) is cut off after a while.
  constexpr std::chrono::seconds kStepWait{30};
  const auto current = crawler::Runtime::current();
  if (!owns_runtime || (current && current == runtime)) {
    work->close();
  } else if (!work->close_and_wait(kStepWait)) {
    spdlog::warn("service closed before its background work ended");
  }
  if (owns_runtime && runtime) runtime->shutdown();
}

Service::Inner::~Inner() {
  if (scheduler_lock_fd >= 0) ::close(scheduler_lock_fd);  // the lock goes with it
  // A runtime the service started itself ends with it.
  if (owns_runtime && runtime) runtime->shutdown();
}

namespace {

ServiceResult<void> create_folder(const fs::path& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  if (ec) return core::fail(ServiceError::from_io(ec));
  return {};
}

// A file moved aside while the program runs is told by the front end
// that takes it, not only logged.
void keep_set_aside(Service::Inner& inner, std::vector<std::string> sentences) {
  if (sentences.empty()) return;
  std::lock_guard lock(inner.set_aside_mutex);
  for (std::string& sentence : sentences) inner.set_aside_since_open.push_back(std::move(sentence));
}

// A settings.json that cannot be read at all (its permissions, a folder in
// its place) while the program runs: the settings in use stay, and the
// front end tells it once for each version of the file.
void tell_settings_unreadable(Service::Inner& inner, const core::fs::FileStamp& version, const std::string& reason) {
  {
    std::lock_guard lock(inner.set_aside_mutex);
    if (inner.settings_unreadable == version) return;
    inner.settings_unreadable = version;
  }
  // Logged by note_settings_problem, which follows the same reading.
  keep_set_aside(inner, {reason + "; the settings in use are kept"});
}

std::string crawl_id_base(const fs::path& path) {
  std::string stem = path.stem().string();
  if (path.filename().empty() || stem.empty() || !core::is_valid_utf8(stem)) return "crawl";
  return stem;
}

}  // namespace

ServiceResult<Service> Service::open(ServiceOptions options, std::shared_ptr<const Clock> clock) {
  // Every folder of the data directory is named from here, and a path an
  // operation builds under it is read beneath one of its folders again (the
  // exports folder holds an export's default path): a relative data
  // directory would be joined to itself.
  std::error_code absolute_error;
  fs::path data_dir = fs::absolute(options.data_dir, absolute_error).lexically_normal();
  if (absolute_error) data_dir = options.data_dir;
  if (data_dir.has_relative_path() && !data_dir.has_filename()) data_dir = data_dir.parent_path();
  QUARNEL_TRY_SERVICE(create_folder(data_dir));
  for (const char* folder : {"crawls", "profiles", "logs"}) QUARNEL_TRY_SERVICE(create_folder(data_dir / folder));

  auto inner = std::make_shared<Inner>();
  inner->data_dir = data_dir;
  inner->settings = load_settings(data_dir, &inner->set_aside_at_open, &inner->settings_time);
  inner->clock = clock ? std::move(clock) : std::make_shared<SystemClock>();

  const PluginLimits limits = service_plugin_limits();
  inner->plugins = options.plugin_host ? options.plugin_host(limits) : make_script_plugin_host(limits);
  const fs::path state_dir = data_dir / kPluginStateFolderName;
  // The settings' disabled_plugins is the one record of which plug-ins are
  // off; a plug-in it names loads disabled, so that its on_load does not run
  // at every start (each console command) for nothing.
  std::set<std::string> disabled(inner->settings.disabled_plugins.begin(), inner->settings.disabled_plugins.end());
  inner->plugins->set_disabled(std::move(disabled));
  inner->plugins->set_state_dir(state_dir);

  const fs::path plugins_dir = data_dir / "plugins";
  std::error_code ec;
  (void)fs::status(plugins_dir, ec);
  if (ec) {
    QUARNEL_TRY_SERVICE(create_folder(plugins_dir));
    if (options.install_example_plugins) inner->plugins->write_example_plugins(plugins_dir);
  } else if (options.install_example_plugins) {
    // One written by an earlier version keeps the examples it got, unless
    // their user never changed them: those take this version's.
    // The stamp beside the folder, not in it: the folder is the user's.
    update_example_plugins(plugins_dir, data_dir / "plugin-examples.stamp");
  }

  BrowserContext browser_context{data_dir};
  inner->browser = options.browser ? options.browser(browser_context) : make_no_rendering(browser_context);
  inner->runtime = options.runtime;
  if (!inner->runtime) {
    inner->runtime = crawler::Runtime::start(4, options.blocking_threads);
    inner->owns_runtime = true;
  }
  inner->options = std::move(options);

  // The host logs each script that fails to load.
  auto loaded = inner->plugins->load_plugins_dir(plugins_dir);
  if (!loaded) spdlog::warn("plugins directory not loaded: {}", loaded.error().message());
  inner->self = inner;
  // The copies handed out share a count of their own; the last one releases
  // the state (see release) before giving up its reference to it.
  Inner* state_ptr = inner.get();
  Service service(std::shared_ptr<Inner>(state_ptr, [state = std::move(inner)](Inner*) mutable {
    state->release();
    state.reset();
  }));
  service.apply_plugin_enable_state();
  // A plug-in switched off for failing too often stays off, in every
  // program on the data directory and after a restart, until someone
  // switches it on: the switch is kept as the user's own is.
  service.inner_->plugins->set_auto_disable_listener(
      [weak = service.weak()](const std::string& id, const std::string& reason) {
        auto service = Service::lock(weak);
        if (!service) return;
        auto saved = service->modify_settings([&](Settings& s) {
          if (std::find(s.disabled_plugins.begin(), s.disabled_plugins.end(), id) == s.disabled_plugins.end()) {
            s.disabled_plugins.push_back(id);
          }
        });
        if (!saved) {
          spdlog::warn("plugin {} is switched off ({}) but the switch could not be saved: {}", id, reason,
                       saved.error().message);
        } else {
          spdlog::warn("plugin {} is switched off: {}", id, reason);
        }
      });

  load_mirror_registry(service);
  return service;
}

std::weak_ptr<Service::Inner> Service::weak() const { return inner_->self; }

std::optional<Service> Service::lock(const std::weak_ptr<Inner>& weak) {
  auto inner = weak.lock();
  if (!inner) return std::nullopt;
  return Service(std::move(inner));
}

Settings Service::settings() const {
  std::shared_lock lock(inner_->settings_mutex);
  return inner_->settings;
}

bool Service::cli_enabled() const {
  std::shared_lock lock(inner_->settings_mutex);
  return inner_->settings.cli.enabled;
}

std::optional<std::string> Service::mcp_token() const {
  std::shared_lock lock(inner_->settings_mutex);
  return inner_->settings.mcp.token;
}

const fs::path& Service::data_dir() const { return inner_->data_dir; }
fs::path Service::crawls_dir() const { return inner_->data_dir / "crawls"; }
const ServiceOptions& Service::options() const { return inner_->options; }
const Clock& Service::clock() const { return *inner_->clock; }
PluginHost& Service::plugins() const { return *inner_->plugins; }
const std::shared_ptr<PluginHost>& Service::plugin_host() const { return inner_->plugins; }
BrowserSupport& Service::browser() const { return *inner_->browser; }
crawler::Runtime& Service::runtime() const { return *inner_->runtime; }
const std::shared_ptr<crawler::Runtime>& Service::runtime_handle() const { return inner_->runtime; }
core::async::BlockingPool& Service::blocking() const { return inner_->runtime->blocking(); }

ServiceResult<std::shared_ptr<OpenCrawl>> Service::get_crawl(const std::string& id) const {
  if (auto crawl = resident_crawl(*inner_, id)) return crawl;
  return wake_dormant_crawl(*this, id);
}

std::vector<std::string> Service::open_crawl_ids() const {
  std::vector<std::string> ids;
  {
    std::lock_guard lock(inner_->crawls_mutex);
    for (const auto& [id, crawl] : inner_->crawls) ids.push_back(id);
    for (const auto& [id, dormant] : inner_->dormant) ids.push_back(id);
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::vector<std::shared_ptr<OpenCrawl>> Service::open_crawls() const {
  std::lock_guard lock(inner_->crawls_mutex);
  std::vector<std::shared_ptr<OpenCrawl>> out;
  for (const auto& [id, crawl] : inner_->crawls) out.push_back(crawl);
  return out;
}

ServiceResult<std::shared_ptr<OpenCrawl>> build_open_crawl(PluginHost& plugins, const fs::path& path,
                                                           std::shared_ptr<store::CrawlFile> file) {
  // A file opened for reading gets its plug-in store for reading too.
  // Known by the crawl's id, not by its name alone: a crawl file put in
  // another's place does not get that crawl's columns.
  auto plugin_data = file->read_only() ? plugins.open_plugin_data_read_only(path, file->uid())
                                       : plugins.open_plugin_data(path, file->uid());
  if (!plugin_data) {
    (void)file->close();
    return core::fail(ServiceError::from_core(plugin_data.error()));
  }
  auto crawl = std::make_shared<OpenCrawl>();
  std::error_code ec;
  fs::path canonical = fs::canonical(path, ec);
  crawl->path = ec ? path : canonical;
  crawl->file = file;
  crawl->io = std::make_shared<store::CrawlFileIo>(std::move(file));
  crawl->plugin_data = std::move(*plugin_data);
  if (!crawl->file->read_only()) {
    const fs::path store_file = store::side_file(crawl->path, "-plugins.db");
    crawl->plugin_store_identity = store::file_identity(store_file);
    crawl->plugin_log_identity = store::log_identity(store_file);
  }
  crawl->caches = std::make_shared<OpenCrawl::QueryCaches>();
  return crawl;
}

ServiceResult<std::shared_ptr<OpenCrawl>> Service::register_open_crawl(const fs::path& path,
                                                                       std::shared_ptr<store::CrawlFile> file,
                                                                       CrawlKeeping keeping) const {
  auto built = build_open_crawl(*inner_->plugins, path, std::move(file));
  if (!built) return built;
  std::shared_ptr<OpenCrawl> crawl = std::move(*built);
  crawl->keeps = keeping == CrawlKeeping::until_closed ? 1 : 0;
  const std::string base = crawl_id_base(path);
  {
    std::lock_guard lock(inner_->crawls_mutex);
    // A dormant crawl's id is still taken: its callers name it.
    auto taken = [&](const std::string& id) { return inner_->crawls.count(id) || inner_->dormant.count(id); };
    std::string id = base;
    for (int n = 2; taken(id); ++n) id = base + "-" + std::to_string(n);
    crawl->id = id;
    crawl->last_used = ++inner_->crawl_uses;
    inner_->crawls.emplace(id, crawl);
  }
  rest_idle_crawls();
  return crawl;
}

bool Service::unregister_open_crawl(const std::shared_ptr<OpenCrawl>& crawl) const {
  std::lock_guard lock(inner_->crawls_mutex);
  auto found = inner_->crawls.find(crawl->id);
  if (found == inner_->crawls.end() || found->second != crawl) return false;
  inner_->crawls.erase(found);
  return true;
}

void Service::reinsert_open_crawl(const std::shared_ptr<OpenCrawl>& crawl) const {
  std::lock_guard lock(inner_->crawls_mutex);
  inner_->crawls.emplace(crawl->id, crawl);
}

void Service::emit(ServiceEvent event) const { inner_->events.send(std::move(event)); }

ServiceEventReceiver Service::subscribe() const { return inner_->events.subscribe(); }

ServiceResult<CrawlEventReceiver> Service::subscribe_crawl_events(const std::string& crawl_id) const {
  auto crawl = get_crawl(crawl_id);
  if (!crawl) return core::fail(std::move(crawl).error());
  return (*crawl)->events.subscribe();
}

void Service::report_download(DownloadThrottle& throttle, const DownloadStatus& status,
                              const std::shared_ptr<OpenCrawl>& crawl) const {
  {
    std::lock_guard lock(inner_->download_mutex);
    inner_->download_status = status;
  }
  if (!throttle.should_send(status)) return;
  emit(event::BrowserDownload{status});
  if (crawl) crawl->events.send(crawler::event::Log{"info", install_log_line(status)});
}

std::optional<DownloadStatus> Service::download_status() const {
  std::lock_guard lock(inner_->download_mutex);
  return inner_->download_status;
}

ServiceResult<Settings> Service::modify_settings(const std::function<void(Settings&)>& change) const {
  return transact_settings([&](Settings& s) -> ServiceResult<void> {
    change(s);
    return {};
  });
}

ServiceResult<Settings> Service::transact_settings(const std::function<ServiceResult<void>(Settings&)>& change,
                                                   PluginSwitches switches) const {
  bool plugins_switched = false;
  auto saved = [&]() -> ServiceResult<Settings> {
    std::lock_guard update(inner_->settings_update_mutex);
    auto file_lock = lock_settings(inner_->data_dir);
    if (!file_lock) return core::fail(std::move(file_lock).error());
    // Re-read under the file lock so a change the other program saved is kept.
    // A file that does not read is moved aside first, so that this save does
    // not replace the only copy of what it held; one that cannot be read at
    // all stops the change.
    std::vector<std::string> set_aside;
    auto read = read_settings_file(inner_->data_dir, *file_lock ? core::fs::LockHeld::yes : core::fs::LockHeld::no,
                                   nullptr, &set_aside);
    keep_set_aside(*inner_, std::move(set_aside));
    if (!read) {
      // Told to the caller; kept so that a later refresh knows the file
      // was last seen unreadable, not read.
      std::lock_guard lock(inner_->settings_time_mutex);
      inner_->settings_problem = read.error().message;
      return core::fail(std::move(read).error());
    }
    std::optional<Settings> record = std::move(*read);
    if (record) {
      if (settings_warnings_changed(settings(), *record)) report_settings_warnings(inner_->data_dir, *record);
    } else {
      record = settings();
    }
    QUARNEL_TRY_SERVICE(change(*record));
    record->data_dir = inner_->data_dir.string();
    // Every save carries the schedule runs' records an earlier one could not write.
    const UnsavedScheduleRuns carried = carry_unsaved_schedule_runs(*inner_, *record);
    QUARNEL_TRY_SERVICE(save_settings(inner_->data_dir, *record));
    forget_saved_schedule_runs(*inner_, carried);
    {
      std::unique_lock lock(inner_->settings_mutex);
      plugins_switched = inner_->settings.disabled_plugins != record->disabled_plugins;
      inner_->settings = *record;
    }
    {
      // Still under the file lock: the version this save wrote.
      std::lock_guard lock(inner_->settings_time_mutex);
      inner_->settings_time = settings_stamp(inner_->data_dir);
      inner_->settings_problem.reset();
    }
    return std::move(*record);
  }();
  // Another program may have switched a plug-in off or on meanwhile. A
  // plug-in switched on runs its on_load script: with no lock of the
  // settings held, so that a slow script holds up no program's settings.
  if (saved && plugins_switched && switches == PluginSwitches::follow) apply_plugin_enable_state();
  return saved;
}

namespace {

// Logged when it first shows; the copy in memory stays in use meanwhile.
void note_settings_problem(Service::Inner& inner, std::optional<std::string> problem) {
  std::lock_guard lock(inner.settings_time_mutex);
  if (problem && problem != inner.settings_problem) {
    spdlog::warn("{}; the settings in use stay as they were until it can be read", *problem);
  }
  inner.settings_problem = std::move(problem);
}

}  // namespace

bool Service::refresh_settings() const {
  bool plugins_switched = false;
  bool write_back = false;
  // The record taken, with the version it came from.
  const auto adopt = [&](Settings record, std::optional<core::fs::FileStamp> version) {
    if (settings_warnings_changed(settings(), record)) report_settings_warnings(inner_->data_dir, record);
    {
      std::unique_lock lock(inner_->settings_mutex);
      plugins_switched = inner_->settings.disabled_plugins != record.disabled_plugins;
      inner_->settings = std::move(record);
    }
    std::lock_guard lock(inner_->settings_time_mutex);
    inner_->settings_time = version;
    inner_->settings_problem.reset();
  };
  {
    std::lock_guard update(inner_->settings_update_mutex);
    const auto stamp = settings_stamp(inner_->data_dir);
    if (!stamp) {
      std::error_code ec;
      if (fs::exists(fs::symlink_status(settings_path(inner_->data_dir), ec))) {
        // A link that leads nowhere: there, but it cannot be read.
        note_settings_problem(*inner_, settings_file_problem(inner_->data_dir));
        return false;
      }
      {
        std::lock_guard lock(inner_->settings_time_mutex);
        // Gone after it could not be read (a folder or a link taken away):
        // that was never the settings, and the copy in use stays, to be
        // written at the next save.
        const bool was_unreadable = std::exchange(inner_->settings_problem, std::nullopt).has_value();
        if (was_unreadable) inner_->settings_time.reset();
        if (!inner_->settings_time) return false;
      }
      // Removed since it was read: the defaults, as an opening without the
      // file takes them.
      Settings defaults;
      defaults.data_dir = inner_->data_dir.string();
      adopt(std::move(defaults), std::nullopt);
    } else {
      {
        std::lock_guard lock(inner_->settings_time_mutex);
        if (inner_->settings_time == stamp) {
          inner_->settings_problem.reset();
          return false;
        }
      }
      std::optional<core::fs::FileStamp> read_stamp;
      std::vector<std::string> set_aside;
      auto read = read_settings_file(inner_->data_dir, core::fs::LockHeld::no, &read_stamp, &set_aside);
      if (!read) {
        tell_settings_unreadable(*inner_, *stamp, read.error().message);
        note_settings_problem(*inner_, std::move(read).error().message);
        return false;
      }
      // Kept aside as it did not read: until the copy this program holds is
      // written again, every other program reads the defaults.
      write_back = !*read && !set_aside.empty();
      keep_set_aside(*inner_, std::move(set_aside));
      if (!*read) {
        if (!write_back) return false;
      } else {
        adopt(std::move(**read), read_stamp);
      }
    }
  }
  if (write_back) {
    // The locked read-change-write: a file another program saved meanwhile
    // is taken as it is, none is written over it.
    auto saved = transact_settings([](Settings&) -> ServiceResult<void> { return {}; });
    if (!saved) spdlog::warn("could not write settings.json again: {}", saved.error().message);
    return false;
  }
  // Which plug-ins are off is one record, whichever program changed it: the
  // hooks this program runs follow it (outside the update mutex, as above).
  if (plugins_switched) apply_plugin_enable_state();
  return true;
}

std::optional<std::string> Service::settings_problem() const {
  std::lock_guard lock(inner_->settings_time_mutex);
  return inner_->settings_problem;
}

std::vector<std::string> Service::take_files_set_aside() const {
  std::lock_guard lock(inner_->set_aside_mutex);
  return std::exchange(inner_->set_aside_since_open, {});
}

std::vector<std::string> Service::data_file_warnings() const {
  std::vector<std::string> out = inner_->set_aside_at_open;
  for (std::string& warning : settings_warnings(inner_->data_dir, settings())) out.push_back(std::move(warning));
  for (std::string& warning : mirror_job_warnings()) {
    if (std::find(out.begin(), out.end(), warning) == out.end()) out.push_back(std::move(warning));
  }
  return out;
}

void Service::with_mirror_jobs(const std::function<void(std::vector<MirrorJob>&)>& change) const {
  std::lock_guard lock(inner_->mirror_mutex);
  change(inner_->mirror_jobs);
}

}  // namespace quarnel::service
