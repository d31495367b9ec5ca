// Service: the single face of the engine. Each program opens one on its data
// directory and keeps it until it exits. A Service value is a cheap handle on
// one shared inner state: copies handed to tasks, blocking closures, the MCP
// server and the scheduler all see the same settings, open crawls, jobs and
// events. There is no close: when the last copy goes, a service that started
// its own runtime waits for the steps of its own tasks under way and stops
// the runtime, which waits for the jobs on its pool, on the thread that let
// the copy go; on a runtime handed in, its tasks end at their next step.
// The handles its own tasks hold (lock() of weak()) do not count as copies:
// they keep the state alive but never delay that end or take it over.
//
// Every member of the state has its own lock, held only for a copy, a swap or
// a map operation, never across a suspension or around file or network work.
#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "analysis/site/keyword_grade.h"
#include "analysis/site/ngrams.h"
#include "core/config/page_read_limit.h"
#include "crawler/engine.h"
#include "mirror/cancel_signal.h"
#include "mirror/events.h"
#include "mirror/options.h"
#include "service/schedules/background_service.h"
#include "service/browser/browser_support.h"
#include "service/browser/install_reporter.h"
#include "service/cards/card_records.h"
#include "service/clock.h"
#include "service/crawls/crawl_records.h"
#include "service/imports/import_records.h"
#include "service/mirror/mirror_jobs.h"
#include "service/crawls/issue_exclude.h"
#include "service/plugins/plugin_host.h"
#include "service/settings/profiles.h"
#include "service/service_error.h"
#include "service/service_event.h"
#include "service/settings/settings.h"
#include "service/settings/settings_patch.h"
#include "service/status/system_status.h"
#include "store/crawl_file.h"
#include "store/accepted.h"
#include "store/crawl_file_io.h"
#include "store/side_files.h"

namespace quarnel::core::async {
class BlockingPool;
}
namespace quarnel::crawler {
class Runtime;
}

namespace quarnel::store {
class CrawlReadView;
class RunLock;
struct RunLockHolder;
}

namespace quarnel::service {

template <class T>
using Awaitable = boost::asio::awaitable<T>;

struct ServiceOptions {
  std::filesystem::path data_dir;  // created when missing
  // When this opening creates the plugins folder, write the example plug-ins.
  bool install_example_plugins = true;
  // Threads of the blocking pool; both programs pass 30.
  std::size_t blocking_threads = 30;
  // The runtime operations run on; none: the service starts its own.
  std::shared_ptr<crawler::Runtime> runtime;
  // The plug-in host and the browser support; none: the host that runs the
  // plug-in scripts, and no rendering.
  PluginHostFactory plugin_host;
  BrowserSupportFactory browser;
  // The pause between two checks of the scheduler loop; 0 counts as 1.
  std::uint64_t scheduler_interval_secs = 30;
  // The most of a page a crawl reads, whatever its max_page_bytes
  // (core/config/page_read_limit.h); only tests make it smaller.
  std::uint64_t page_read_cap = core::kMaxPageReadBytes;
};

// How long an open crawl stays in memory once its work is done. A local
// user's crawl (the console's, the desktop's) stays until it is closed. One
// opened or started for others (the MCP tools) or by the scheduler, once
// its run has ended and no operation holds it, is let go: its files are
// closed and all it held is freed, while its id stays open to callers and
// the next operation that names it opens it again (dormant_crawls.h).
enum class CrawlKeeping : std::uint8_t { until_closed, while_used };

// One open crawl and what lives with it while it is open. Shared: the
// registry holds one reference and every operation that looked it up holds
// another while it works, so a crawl closed meanwhile stays usable to it.
struct OpenCrawl {
  ~OpenCrawl();
  // Whether `path` still names the crawl's file: false once it was moved
  // away, deleted or replaced by another file. A crawl that does not holds
  // nothing under that name: the name, and whatever file it names now, are
  // not this crawl's to list, open, lock, rename or delete.
  bool holds_its_path() const;
  // A crawl file that has no name left (deleted, or replaced by a rename
  // over it) takes its plug-in store with it: nothing of it stays under its
  // name; one moved away gets its store's log into the store wherever that
  // is now, and leaves no log under the old name. Closing the crawl does it,
  // and so does its end when it was never closed. A store that is no longer
  // the crawl's own is left alone.
  void remove_side_files_if_lost() const;
  // The crawl's key of a URL a caller names, store::typed_page_key's: as the
  // crawl normalised the URLs it stored, so that every lookup by URL finds
  // the page however the URL is spelt, and a query typed in UTF-8 finds the
  // URL a legacy page's link keyed in its own encoding. Such a query is
  // looked up in the crawl: call it where reads may run (the blocking pool).
  // A read that fails is the error, not a key that finds nothing.
  ServiceResult<std::string> url_key(std::string_view url) const;

  std::string id;
  std::filesystem::path path;  // canonical when that could be obtained
  std::shared_ptr<store::CrawlFile> file;
  std::shared_ptr<store::CrawlFileIo> io;  // the file's reader and writer
  std::shared_ptr<PluginData> plugin_data;
  // The plug-in store's file and its log as they were when the crawl opened.
  std::optional<store::FileIdentity> plugin_store_identity;
  store::LogIdentity plugin_log_identity;
  core::async::Broadcast<crawler::CrawlEvent> events{kCrawlEventCapacity};

  mutable std::mutex engine_mutex;
  std::optional<crawler::Crawler> engine;
  mutable std::mutex renderer_mutex;
  std::shared_ptr<RunningRenderer> renderer;
  mutable std::mutex last_error_mutex;
  std::optional<std::string> last_error;
  crawler::Failure last_failure;
  std::atomic<bool> starting{false};
  // The crawl time stored before the current run began: a resumed crawl's
  // elapsed time is this plus its engine's own.
  std::atomic<std::uint64_t> elapsed_before_run{0};
  // The crawl file's run lock (store/run_lock.h) while a run of this process
  // starts or is active; under engine_mutex.
  std::shared_ptr<store::RunLock> run_lock;

  // The query caches of the URL and filter queries; opaque here.
  struct QueryCaches;
  std::shared_ptr<QueryCaches> caches;

  // The local users and scheduled runs that keep it open (CrawlKeeping);
  // with none it is let go once idle.
  std::atomic<std::uint32_t> keeps{0};
  // When an operation last looked it up, on the service's own count: the
  // crawls used last are the ones left open.
  std::atomic<std::uint64_t> last_used{0};
  // The last run's figures, for a crawl opened again after it was let go
  // (its engine went with it); under engine_mutex.
  std::optional<CrawlProgress> last_run_progress;
  // The file's error pages as last counted, and at which page count: the
  // count is read again only once pages were added (the window polls it).
  // The mutex guards the start problem found below too.
  std::mutex error_pages_mutex;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> error_pages;  // (pages, errors)
  // The page count at which they could not be counted, once said.
  std::optional<std::uint64_t> error_pages_unread;
  // Why its start reached no page, as read from its pages at that count.
  std::optional<std::pair<std::uint64_t, std::optional<core::StartProblem>>> start_problem_found;

  std::optional<crawler::Crawler> current_engine() const;
  // Being started, or its engine running, paused or analysing: what may
  // write into the crawl file at any moment.
  bool busy() const;
  std::optional<std::string> current_error() const;
  // Why the last error failed the crawl, as a code (unspecified for none).
  crawler::Failure current_failure() const;
  void set_error(std::optional<std::string> message, crawler::Failure why = {});
  // For a run about to start, with the starting flag set: the run lock,
  // kept when this process holds it already; a conflict when another
  // process runs the crawl. Answers the lock, for a caller that must keep
  // it past the run's end.
  ServiceResult<std::shared_ptr<store::RunLock>> take_run_lock();
  // Lets the run lock go once no run of this process starts or is active.
  void release_run_lock_if_idle();
  bool holds_run_lock() const;
};

std::string crawl_not_open_message(const std::string& id);
// The refusal of an operation that must not meet a busy crawl.
std::string crawl_running_message(const std::string& id);
// "{subject} is running in another process (pid N)": why a crawl another
// process runs is not resumed, paused, stopped, renamed or deleted here.
std::string running_elsewhere_message(const std::string& subject, const store::RunLockHolder& holder);

// Who asks: the local user (console, desktop) or someone else on their
// behalf (the MCP tools), whose paths are confined.
enum class Caller : std::uint8_t { local_user, remote };

// A local user keeps what it opens or starts until closed; what a remote
// caller opens or starts is kept while used.
inline CrawlKeeping default_keeping(Caller caller) {
  return caller == Caller::remote ? CrawlKeeping::while_used : CrawlKeeping::until_closed;
}

// The most crawls remote callers (MCP) may have running, paused or
// analysing at once; each holds its fetcher, frontier and caches.
inline constexpr std::size_t kMaxRemoteCrawls = 8;
using MirrorCaller = Caller;

using MirrorEventChannel = core::async::Broadcast<mirror::MirrorEvent>;

// The live side of a running job: its cancel signal and its own channel.
struct MirrorJobHandle {
  std::shared_ptr<mirror::CancelSignal> cancel;
  std::shared_ptr<MirrorEventChannel> events;
};

// What a reload of the plug-ins did; failures as (file, message).
struct PluginReload {
  std::vector<plugins::PluginInfo> loaded;
  std::vector<std::pair<std::string, std::string>> failed;
  std::vector<std::string> removed;
};

class Service {
 public:
  struct Inner;

  // Creates the data directory and its crawls, profiles, logs and plugins
  // folders, loads the settings, plug-ins and mirror jobs. Does its file work
  // on the calling thread and starts no task.
  static ServiceResult<Service> open(ServiceOptions options, std::shared_ptr<const Clock> clock);

  // A copy of the current settings.
  Settings settings() const;
  // Whether the settings switch the console on (`cli.enabled`), without a copy.
  bool cli_enabled() const;
  // The MCP bearer token of the current settings (none before one is made).
  std::optional<std::string> mcp_token() const;
  const std::filesystem::path& data_dir() const;
  std::filesystem::path crawls_dir() const;
  const ServiceOptions& options() const;
  const Clock& clock() const;
  PluginHost& plugins() const;
  BrowserSupport& browser() const;
  crawler::Runtime& runtime() const;
  const std::shared_ptr<crawler::Runtime>& runtime_handle() const;
  core::async::BlockingPool& blocking() const;

  // --- Open crawls ---------------------------------------------------------

  // The open crawl of the id, a dormant one (let go while idle) opened
  // again on the blocking pool first: how every operation on a crawl
  // begins. Not found "crawl '{}' is not open (use open_crawl with its path)".
  Awaitable<ServiceResult<std::shared_ptr<OpenCrawl>>> find_crawl(std::string id) const;
  // The same, blocking: a dormant crawl is opened again on the calling thread.
  ServiceResult<std::shared_ptr<OpenCrawl>> get_crawl(const std::string& id) const;
  // The ids of every open crawl, dormant ones included, in byte order.
  std::vector<std::string> open_crawl_ids() const;
  // Handles of every open crawl in memory (a dormant one has none), copied
  // under the registry lock.
  std::vector<std::shared_ptr<OpenCrawl>> open_crawls() const;
  // Blocking: opens the crawl's plug-in store and enters the crawl under a
  // free id (the file stem, then "-2", "-3" ...). On failure the file is closed.
  ServiceResult<std::shared_ptr<OpenCrawl>> register_open_crawl(
      const std::filesystem::path& path, std::shared_ptr<store::CrawlFile> file,
      CrawlKeeping keeping = CrawlKeeping::until_closed) const;
  // Takes the crawl out of the registry when it is still the entry for its id.
  bool unregister_open_crawl(const std::shared_ptr<OpenCrawl>& crawl) const;
  void reinsert_open_crawl(const std::shared_ptr<OpenCrawl>& crawl) const;

  // --- Letting go of idle crawls (service/crawls/dormant_crawls.h) -------------

  // One keeping more of an open crawl (a local user opened it again), a
  // dormant crawl opened again for it.
  Awaitable<ServiceResult<void>> keep_crawl_open(std::string id) const;
  // One keeping less (a scheduled run is done with its crawl): without
  // another the crawl is let go once idle. Never fails.
  void release_crawl(const std::string& id) const;
  // The id of the open crawl of this file (canonical path), dormant or not;
  // a dormant one only while the name holds the file it had (`held`, the
  // file the caller found there, else the one the name leads to now).
  std::optional<std::string> open_crawl_id_at(const std::filesystem::path& canonical,
                                              const std::optional<store::FileIdentity>& held = std::nullopt) const;
  // The file of an open crawl, dormant or not, without opening it again.
  std::optional<std::filesystem::path> open_crawl_file_path(const std::string& id) const;
  // Lets go of the crawls kept while used that are idle, beyond the ones
  // used last; false when one of them was held by an operation and left
  // for a later look. The awaitable does it now; rest_idle_crawls hands it
  // to a task of its own, which looks again a while later for those left.
  Awaitable<bool> let_go_idle_crawls() const;
  void rest_idle_crawls() const;

  // --- Events ----------------------------------------------------------------

  // Never waits, never fails; without receivers the event is dropped.
  void emit(ServiceEvent event) const;
  ServiceEventReceiver subscribe() const;
  ServiceResult<CrawlEventReceiver> subscribe_crawl_events(const std::string& crawl_id) const;
  // Keeps the status as the current download status; when the throttle
  // lets it through, emits it and, for a crawl waiting for the download,
  // sends its line to the crawl's log.
  void report_download(DownloadThrottle& throttle, const DownloadStatus& status,
                       const std::shared_ptr<OpenCrawl>& crawl = nullptr) const;
  std::optional<DownloadStatus> download_status() const;

  // --- The browser ----------------------------------------------------------------

  // Where the managed build is installed: the settings' chromium_dir when it
  // is set, else the data directory's "chromium" folder; read at each call.
  std::filesystem::path chromium_install_root() const;
  // The browser status under the current install root; never waits.
  BrowserStatus chromium_status() const;
  // The managed build's executable, installing it when it is missing. An
  // installed build answers at once; an installation takes the install lock
  // (one at a time) and tests again under it. The download's progress goes
  // to the service's events and, given a crawl, to the crawl's log.
  Awaitable<ServiceResult<std::filesystem::path>> ensure_managed_browser(
      std::optional<std::string> proxy, std::shared_ptr<OpenCrawl> crawl) const;
  // The desktop's install action: the managed build, no proxy, no crawl.
  Awaitable<ServiceResult<void>> install_managed_browser() const;
  // The browser to render a crawl or a download with: the managed build, else
  // a system browser (with a warning, also in the crawl's log), else the
  // managed build's failure.
  Awaitable<ServiceResult<std::filesystem::path>> ensure_browser(std::optional<std::string> proxy,
                                                                 std::shared_ptr<OpenCrawl> crawl) const;

  // --- Settings --------------------------------------------------------------

  // One read-modify-write under the update mutex and settings.lock: the file
  // is re-read, changed, saved and adopted. Returns the saved record.
  ServiceResult<Settings> modify_settings(const std::function<void(Settings&)>& change) const;
  // Whether a transaction brings the plug-ins in line with a list of
  // plug-ins switched off that it found changed (another program's change
  // included), after it has let go of its locks; `leave` for a caller that
  // switches them itself.
  enum class PluginSwitches : bool { follow, leave };
  // The same transaction for a change that can refuse: its error is returned
  // and nothing is written.
  ServiceResult<Settings> transact_settings(const std::function<ServiceResult<void>(Settings&)>& change,
                                            PluginSwitches switches = PluginSwitches::follow) const;
  // Adopts settings.json when it changed on disk since last seen; a file
  // removed since it was read gives the defaults, as at opening. One that
  // is there but cannot be read keeps the copy in use, is logged once and
  // is named by settings_problem() until it reads again or is gone.
  bool refresh_settings() const;
  // Why settings.json could not be read at the last refresh; none when it
  // read, did not change or is not there.
  std::optional<std::string> settings_problem() const;
  // What the files of records of the data directory said when this program
  // read them: each file kept aside as NAME.broken at the start, each
  // schedule, mirror job or value that did not read but is kept in its
  // file. One sentence each, naming the file, for the front ends to show.
  std::vector<std::string> data_file_warnings() const;
  // The same for mirrors.json alone, as it is now.
  std::vector<std::string> mirror_job_warnings() const;
  // The sentences of settings.json moved aside since the last call (a
  // change or a refresh met it broken while the program ran), or found
  // unreadable by a refresh (once for each version of it), oldest first.
  std::vector<std::string> take_files_set_aside() const;

  // Checks the patch (port, exclude patterns), saves it, moves the
  // data-directory pointer when asked, brings the plug-in switches in line and
  // announces the change. The returned record names a new data directory.
  ServiceResult<Settings> update_settings(const SettingsPatch& patch) const;
  // The MCP bearer token, made and saved on first need.
  ServiceResult<std::string> ensure_mcp_token() const;
  ServiceResult<std::string> regenerate_mcp_token() const;
  // --- Plug-ins ---------------------------------------------------------------

  // The data directory's "plugins" folder (not created here).
  std::filesystem::path plugins_dir() const;
  std::vector<plugins::PluginInfo> list_plugins() const;
  // Every loaded plug-in enabled exactly when the settings do not disable it.
  void apply_plugin_enable_state() const;
  // Switches the plug-in (not found when it is not loaded; settings then
  // unchanged) and records the choice in settings.json.
  ServiceResult<void> set_plugin_enabled(const std::string& name, bool enabled) const;
  ServiceResult<void> enable_plugin(const std::string& name) const;
  ServiceResult<void> disable_plugin(const std::string& name) const;
  // Loads new and changed script files, unloads deleted ones, then applies
  // the settings' switches again.
  PluginReload reload_plugins() const;
  const std::shared_ptr<PluginHost>& plugin_host() const;

  // --- Profiles ----------------------------------------------------------------

  // A profile is a file of records (data_files.h), changed under its lock
  // (profiles/NAME.lock) and read again under it; the keys a newer version
  // wrote into it stay, and a configuration a crawl would refuse to start
  // (crawl_limits.h) is refused with the start's message.
  //
  // Replaces the profile with `config`; a stored one that does not read is
  // kept as NAME.json.broken.
  ServiceResult<void> save_profile(const std::string& name, const core::CrawlConfig& config) const;
  // Changes the stored profile (none: no such file yet) into what `change`
  // gives, which is saved. A stored one that does not read is refused
  // ("json: {}") and left as it is, byte for byte: a change would
  // otherwise start from the defaults and write them over it.
  using ProfileChange = std::function<ServiceResult<core::CrawlConfig>(const std::optional<core::CrawlConfig>& stored)>;
  ServiceResult<core::CrawlConfig> change_profile(const std::string& name, const ProfileChange& change) const;
  // Saved profiles by name (case-folded), then the four built-in ones.
  ServiceResult<std::vector<ProfileInfo>> list_profiles() const;
  ServiceResult<void> delete_profile(const std::string& name) const;
  ServiceResult<core::CrawlConfig> load_profile(const std::string& name) const;

  // --- Mirror jobs -------------------------------------------------------------

  // The records in registry order.
  std::vector<MirrorJob> mirror_jobs() const;
  // Runs `change` on the job list under its lock.
  void with_mirror_jobs(const std::function<void(std::vector<MirrorJob>&)>& change) const;

  // Registers the job, writes mirrors.json and runs the engine in a task of
  // its own; returns the job id (12 hexadecimal digits) at once. Without an
  // output folder ("." or empty) the job writes into the data directory's
  // mirrors folder. A remote caller is held to the mirrors folder for its
  // output and to mcp.import_dir for its cookies file.
  Awaitable<ServiceResult<std::string>> start_mirror_job(mirror::MirrorOptions options,
                                                         MirrorCaller caller = MirrorCaller::local_user) const;
  // Not found "mirror job '{}' does not exist".
  ServiceResult<MirrorJob> get_mirror_job(const std::string& id) const;
  // Newest first.
  std::vector<MirrorJob> list_mirror_jobs() const;
  // Raises the job's cancel signal; conflict "mirror job '{}' is not running"
  // once it has ended.
  ServiceResult<void> cancel_mirror_job(const std::string& id) const;
  // Conflict "the job is running; cancel it first" while it runs; the files
  // stay.
  ServiceResult<void> remove_mirror_job(const std::string& id) const;
  // The record once it is no longer running (looked at every 50 ms).
  Awaitable<ServiceResult<MirrorJob>> wait_mirror_job(std::string id) const;
  // Whether the job's task still runs (it has a handle).
  bool is_mirror_job_running(const std::string& id) const;
  bool any_mirror_job_running() const;
  // Failures are logged.
  void save_mirror_registry() const;
  void record_mirror_progress(const std::string& id, MirrorProgress progress) const;
  // The job's event path: progress into its record, the job-level events to
  // the service's broadcast, every event to the job's own channel.
  void emit_mirror_event(const std::string& id, MirrorEventChannel& channel, mirror::MirrorEvent event) const;

  // --- Schedules ----------------------------------------------------------------

  // Readers use the in-memory settings; every change is one settings
  // transaction, so the other program's changes are kept.
  // By its id, else by its name where one schedule has it: for a text a
  // person typed; a caller holding an id asks get_schedule.
  ServiceResult<Schedule> find_schedule(const std::string& id_or_name) const;
  std::vector<Schedule> list_schedules() const;
  ServiceResult<Schedule> get_schedule(const std::string& id) const;
  // Checks the timing (`spec`), the name and what a crawl action needs, and
  // adds it as a new schedule: a new id and the creation time.
  ServiceResult<Schedule> add_schedule(Schedule schedule) const;
  // The change an edit made from `base` (the schedule as this program read
  // it) to `changed`, and only that, applied key by key to the schedule as
  // stored now, so that what another program changed in it meanwhile
  // stays; checked as add_schedule checks. Not found when it is gone.
  ServiceResult<Schedule> edit_schedule(const Schedule& base, Schedule changed) const;
  ServiceResult<void> remove_schedule(const std::string& id) const;
  ServiceResult<Schedule> set_schedule_enabled(const std::string& id, bool enabled) const;
  // These two log their failures and go on: what was not saved is kept in
  // memory, shown by the readers above and written by the next save of the
  // settings that succeeds (schedules/unsaved_runs.h).
  // The baseline is kept by its id and by the creation time its file holds.
  void set_schedule_baseline(const std::string& id, const std::string& crawl_id,
                             std::optional<std::string> created_at = std::nullopt) const;
  void record_schedule_result(const std::string& id, std::optional<core::Timestamp> last_run,
                              const ScheduleResult& result) const;
  // Tries again to write the runs' records that a save could not take
  // (each check of the scheduler does); true when none is left unsaved.
  bool save_unsaved_schedule_runs() const;
  // Completes the result (finish time, outcome), records it, takes the id out
  // of the running set and announces the end.
  void finish_schedule_run(const std::string& id, ScheduleResult& result,
                           const ServiceResult<RunOutcome>& outcome) const;
  bool is_schedule_running(const std::string& id) const;
  void set_schedule_running(const std::string& id, bool running) const;
  // Adds the id unless it is there already; false then.
  bool try_mark_schedule_running(const std::string& id) const;
  std::set<std::string> running_schedule_ids() const;
  // Records as interrupted every run still marked running whose process is
  // gone (its schedule lock is free); returns their schedule ids. A run is
  // returned by the one program whose save recorded it, so that of two
  // programs recovering at once only one tells of it.
  std::vector<std::string> recover_interrupted_schedule_runs() const;
  struct RecoveredRun {
    Schedule schedule;
    ScheduleResult result;
  };
  // The same, with each run's schedule and the record saved for it (the
  // scheduler alerts from it: scheduler.h, recover_interrupted_runs).
  std::vector<RecoveredRun> recover_interrupted_schedule_run_records() const;

  // --- The scheduler's owner lock and stop --------------------------------------

  // Whether this process may start schedules now: it holds scheduler.lock
  // (taking it when free), or the lock cannot be used at all.
  bool acquire_scheduler_lock() const;
  // While yielded this process leaves the lock to others (released at once).
  void yield_scheduler_lock(bool yield) const;
  // The role written in scheduler.owner: "background" or "interactive".
  void set_scheduler_background(bool background) const;
  // Sets the stop flag, then wakes the loop; for good.
  void stop_scheduler() const;
  bool scheduler_stopped() const;

  // --- Crawl outputs -------------------------------------------------------------

  // The settings' exclusion patterns merged with the crawl's, compiled.
  ServiceResult<IssueExcludeFilter> build_issue_exclude_filter(const OpenCrawl& crawl) const;
  // Blocking: the export view of an open crawl (its plug-in columns flushed).
  ServiceResult<std::shared_ptr<store::CrawlReadView>> export_view(
      const std::shared_ptr<OpenCrawl>& crawl) const;
  // Downloads/Quarnel/{host of the first start URL, or "crawl"}-{crawl id}.
  std::filesystem::path default_cards_export_dir(const std::string& crawl_id) const;
  // The tab output of a plug-in's on_tab_activate hook over an open crawl.
  Awaitable<ServiceResult<core::json::Value>> plugin_tab(std::string crawl_id, std::string plugin_id) const;

  // --- The background scheduler's autostart entry ---------------------------------

  // Fails only without a home folder ("cannot find the home directory").
  ServiceResult<AutostartPlan> autostart_plan() const;
  // Blocking (runs tools and tries a lock): call from a blocking context.
  ServiceResult<BackgroundServiceStatus> background_service_status() const;
  ServiceResult<BackgroundServiceStatus> install_background_service() const;
  ServiceResult<BackgroundServiceStatus> uninstall_background_service() const;

  // --- Crawl runs ---------------------------------------------------------------
  //
  // The operations below are coroutines on the service's runtime; the Service
  // value they are called on must outlive them (copies are cheap).

  // Settles the start URLs, names and creates the crawl file, carries over the
  // accepted findings of the previous crawl of the site, registers, announces
  // and runs the crawl. Returns its crawl id. A remote caller's list file is
  // opened once and read through that opening, and only when it lies in the
  // import folder (mcp.import_dir) and is a regular file within the import
  // size limit. Without a keeping given, a local user's crawl is kept until
  // closed, a remote caller's while used.
  Awaitable<ServiceResult<std::string>> start_crawl(core::CrawlConfig config, std::optional<std::string> name,
                                                    std::optional<std::filesystem::path> list_file,
                                                    Caller caller = Caller::local_user,
                                                    std::optional<CrawlKeeping> keeping = std::nullopt) const;
  // Guards against a second run, prepares the engine and starts it.
  Awaitable<ServiceResult<void>> run_crawl(std::shared_ptr<OpenCrawl> crawl, bool resume) const;
  // The engine of a run, not started, with its finishing task following it.
  Awaitable<ServiceResult<crawler::Crawler>> prepare_crawl_engine(std::shared_ptr<OpenCrawl> crawl, bool resume,
                                                                  bool allow_render) const;

  Awaitable<ServiceResult<CrawlStatus>> job_snapshot(std::shared_ptr<OpenCrawl> crawl) const;
  Awaitable<ServiceResult<CrawlStatus>> crawl_status(std::string crawl_id) const;
  Awaitable<ServiceResult<void>> pause_crawl(std::string crawl_id) const;
  Awaitable<ServiceResult<void>> stop_crawl(std::string crawl_id) const;
  // Continues a paused engine, or starts a new run over the stored frontier.
  // A remote caller resumes only a crawl whose file is in the crawls folder.
  Awaitable<ServiceResult<std::string>> resume_crawl(std::string crawl_id, Caller caller = Caller::local_user) const;
  // Takes a crawl that is not busy out of the registry and releases its files
  // once no operation holds it any more; returns the crawl file's path.
  Awaitable<ServiceResult<std::filesystem::path>> close_crawl(std::string crawl_id) const;
  Awaitable<ServiceResult<CrawlState>> wait_for_crawl(std::string crawl_id) const;

  // --- Crawl files ------------------------------------------------------------------

  // Registers the crawl file (one entry per file, whatever the path's spelling).
  // A remote caller opens only a crawl file directly in the crawls folder
  // (links resolved first).
  Awaitable<ServiceResult<std::string>> open_crawl(std::filesystem::path path,
                                                   Caller caller = Caller::local_user) const;
  // For a command that only reads: the file is opened read-only (writing
  // nothing and needing no space, as on a full disk), and the recent crawls
  // are left as they are. A crawl open already keeps its own opening.
  Awaitable<ServiceResult<std::string>> open_crawl_for_reading(std::filesystem::path path) const;
  // Fails unless the file (links resolved) lies directly in the crawls folder.
  ServiceResult<void> check_remote_crawl_file(const std::filesystem::path& path) const;
  // The stored configuration with its secrets masked: a copy handed out.
  Awaitable<ServiceResult<core::CrawlConfig>> crawl_config(std::string crawl_id) const;
  // The crawls folder's files and every open crawl, newest first.
  Awaitable<ServiceResult<std::vector<CrawlSummary>>> list_crawls() const;
  Awaitable<ServiceResult<CrawlSummary>> rename_crawl(CrawlTarget target, std::string new_name) const;
  // A remote caller may name, by path or by id, only a crawl file directly
  // in the crawls folder (links resolved first).
  Awaitable<ServiceResult<void>> delete_crawl(CrawlTarget target, Caller caller = Caller::local_user) const;
  Awaitable<ServiceResult<CrawlSummary>> summarize_open_crawl(std::shared_ptr<OpenCrawl> crawl) const;

  // --- Queries over an open crawl ----------------------------------------------------

  Awaitable<ServiceResult<UrlPage>> query_urls(std::string crawl_id, UrlQuery query) const;
  Awaitable<ServiceResult<std::vector<TabFilters>>> list_filters(std::string crawl_id) const;
  Awaitable<ServiceResult<UrlDetails>> get_url_details(std::string crawl_id, std::string url) const;
  // The grid row of exactly this URL; none when the crawl has no such URL.
  Awaitable<ServiceResult<std::optional<store::PageRow>>> url_row(std::string crawl_id, std::string url) const;
  // Direction 0: links to the URL; 1: links from it.
  Awaitable<ServiceResult<LinkPage>> link_rows(std::string crawl_id, std::string url, int direction,
                                               std::uint64_t offset, std::uint64_t limit) const;
  Awaitable<ServiceResult<LinkPage>> get_inlinks(std::string crawl_id, std::string url, std::uint64_t offset,
                                                 std::uint64_t limit) const;
  Awaitable<ServiceResult<LinkPage>> get_outlinks(std::string crawl_id, std::string url, std::uint64_t offset,
                                                  std::uint64_t limit) const;
  Awaitable<ServiceResult<std::vector<UrlFinding>>> findings_of_url(std::string crawl_id, std::string url) const;
  Awaitable<ServiceResult<std::vector<ImportedValueRow>>> imported_values_of_url(std::shared_ptr<OpenCrawl> crawl,
                                                                                 std::string url) const;
  Awaitable<ServiceResult<std::vector<DirectoryNode>>> directory_tree(std::string crawl_id) const;
  Awaitable<ServiceResult<std::vector<TimeBucket>>> response_time_histogram(std::string crawl_id) const;
  // With no URLs: every internal HTML page that answered 200, in store order.
  Awaitable<ServiceResult<std::vector<analysis::NgramRow>>> ngrams(std::string crawl_id, std::vector<std::string> urls,
                                                                  analysis::NgramOptions options) const;
  // The same open crawl may stand on both sides.
  Awaitable<ServiceResult<CrawlComparison>> compare_crawls(std::string older_id, std::string newer_id) const;
  // The change summary of an open crawl against a crawl file (its baseline),
  // both read with the open crawl's exclusion patterns; `baseline` not set.
  // The baseline is only read. With `baseline_created_at`, a file that holds
  // another creation time is another crawl given the baseline's name:
  // refused (conflict baseline_replaced_message), nothing compared.
  Awaitable<ServiceResult<ChangeSummary>> summarize_changes(
      std::filesystem::path baseline_file, std::string crawl_id,
      std::optional<std::string> baseline_created_at = std::nullopt) const;
  // The creation time a crawl's file holds ("created_at"), for keeping it
  // as a baseline.
  Awaitable<ServiceResult<std::optional<std::string>>> crawl_created_at(std::string crawl_id) const;
  // The new and resolved findings of an open crawl against an open baseline,
  // read as the change summary reads them: the same two crawls give the
  // summary's figures.
  Awaitable<ServiceResult<analysis::FindingChanges>> compare_findings(std::string baseline_id,
                                                                      std::string current_id) const;
  // The keyword grade of one page (its main keyword when none is given); none
  // when the crawl has no parsed record for the URL.
  Awaitable<ServiceResult<std::optional<analysis::ContentGrade>>> content_grade(
      std::string crawl_id, std::string url, std::optional<std::string> keyword) const;
  // The post-crawl analyses over a crawl that is not running (an engine
  // without rendering and without resuming), then the health score stored
  // again; the crawl's status after it.
  Awaitable<ServiceResult<CrawlStatus>> run_analysis(std::string crawl_id) const;
  // A URL list file for a list crawl: its URLs once each, in file order.
  Awaitable<ServiceResult<std::vector<std::string>>> load_url_list(std::filesystem::path path) const;

  // The health score is stored in the crawl file whenever it changes.
  Awaitable<ServiceResult<CrawlOverview>> crawl_overview(std::string crawl_id) const;
  Awaitable<ServiceResult<IssueSummary>> issue_counts(std::string crawl_id) const;
  Awaitable<ServiceResult<IssueSummary>> list_issues(std::string crawl_id, bool by_priority) const;
  // The URLs of one finding from `offset`, at most `limit` rows (1 to 10,000),
  // the exclusion patterns applied; an id no finding has gives no rows.
  Awaitable<ServiceResult<IssueUrlsPage>> issue_urls(std::string crawl_id, std::string issue_id,
                                                     std::uint64_t limit, std::uint64_t offset) const;

  // --- Accepted findings ----------------------------------------------------------------

  Awaitable<ServiceResult<void>> accept_finding(std::string crawl_id, std::string rule,
                                                std::optional<std::string> url, std::string note) const;
  Awaitable<ServiceResult<bool>> unaccept_finding(std::string crawl_id, std::string rule,
                                                  std::optional<std::string> url) const;
  Awaitable<ServiceResult<std::vector<store::AcceptedFinding>>> list_accepted(std::string crawl_id) const;

  // --- Data imports ---------------------------------------------------------------------
  //
  // Each looks the crawl up and runs its crawl-file work on the blocking pool.

  // Opens the file once and reads it twice through that opening (check, then
  // store); replaces the source of that name in one transaction; nothing is
  // written when it fails. A remote caller reads only inside mcp.import_dir
  // when it is set, and files of at most 256 MiB.
  Awaitable<ServiceResult<ImportReport>> import_data(std::string crawl_id, std::filesystem::path path,
                                                     std::string name, std::optional<std::size_t> url_column,
                                                     std::optional<std::size_t> priority_column,
                                                     Caller caller = Caller::local_user) const;
  Awaitable<ServiceResult<std::vector<ImportSource>>> list_import_sources(std::string crawl_id) const;
  Awaitable<ServiceResult<std::vector<ImportColumn>>> import_columns(std::string crawl_id, std::string source) const;
  Awaitable<ServiceResult<ImportCounts>> import_counts(std::string crawl_id) const;
  Awaitable<ServiceResult<ImportedRowsPage>> imported_rows(std::string crawl_id, ImportedRowsQuery query) const;
  Awaitable<ServiceResult<std::optional<core::ImportRef>>> import_priority(std::string crawl_id) const;
  // With none, clears the priority column; with (source, column), sets it.
  Awaitable<ServiceResult<void>> set_import_priority(std::string crawl_id,
                                                     std::optional<std::pair<std::string, std::string>> column) const;
  Awaitable<ServiceResult<void>> delete_import_source(std::string crawl_id, std::string name) const;
  // The URLs that have imported values, in the given order, with their values.
  Awaitable<ServiceResult<std::vector<std::pair<std::string, std::vector<UrlImportedValue>>>>>
  imported_values_of_urls(std::string crawl_id, std::vector<std::string> urls) const;

  // --- Log imports ----------------------------------------------------------------------

  // Reads the access logs and replaces the crawl's one log import as a whole,
  // then recomputes the log findings. Nothing changes when it fails or is
  // cancelled while reading. A remote caller's files (files, not folders),
  // when an import folder (mcp.import_dir) is set, are each opened once and
  // read through that opening, and only when the opened file lies there.
  // `max_unpacked_bytes` caps what the gzip files unpack to together (the
  // MCP tool's kMaxRemoteUnpackedLogBytes); a cut is in the result's
  // warnings.
  Awaitable<ServiceResult<LogImportResult>> import_logs(std::string crawl_id, std::vector<std::filesystem::path> paths,
                                                        LogFormat format, std::optional<std::string> host,
                                                        LogProgress progress, LogCancel cancel,
                                                        Caller caller = Caller::local_user,
                                                        std::optional<std::uint64_t> max_unpacked_bytes = std::nullopt) const;
  Awaitable<ServiceResult<void>> clear_log_import(std::string crawl_id) const;
  Awaitable<ServiceResult<BotHitPage>> bot_hit_rows(std::string crawl_id, BotHitsQuery query) const;
  Awaitable<ServiceResult<BotHitCounts>> bot_hit_counts(std::string crawl_id) const;
  Awaitable<ServiceResult<std::vector<BotTotal>>> list_bots(std::string crawl_id) const;
  Awaitable<ServiceResult<std::optional<LogImportSummary>>> log_import_summary(std::string crawl_id) const;

  // --- Product cards ----------------------------------------------------------------------
  //
  // Each looks the crawl up and runs its crawl-file work on the blocking pool.

  // Rebuilds every card of the crawl; "card build cancelled" (conflict) when
  // cancel_card_build is called meanwhile, with nothing written.
  Awaitable<ServiceResult<CardBuildSummary>> build_cards(std::string crawl_id) const;
  // Stops the card build or AI files export running now; never fails.
  void cancel_card_build() const;
  Awaitable<ServiceResult<CardList>> list_cards(std::string crawl_id, store::CardQuery query) const;
  // Rebuilt from the page and the stored properties; `published` keeps the
  // usable facts only.
  Awaitable<ServiceResult<core::Card>> get_card(std::string crawl_id, std::string url, bool published) const;
  Awaitable<ServiceResult<void>> decide_card_property(std::string crawl_id, std::string url, std::string key,
                                                      bool accept) const;
  // The extracted text of the URL's page record; empty when it has none.
  Awaitable<ServiceResult<std::string>> card_text(std::string crawl_id, std::string url) const;
  // The cards of every card page, in URL byte order, that meet `search`,
  // rebuilt from the stored properties: the page `search` asks for and the
  // count of all of them (service/cards/card_search.h).
  Awaitable<ServiceResult<CardSearchPage>> search_cards(std::string crawl_id, CardSearch search) const;
  // Checks each proposal against the card and its page text and stores the
  // passing ones as `proposed` agent values in one transaction; one outcome
  // per proposal in call order.
  Awaitable<ServiceResult<std::vector<ProposalOutcome>>> propose_card_properties(
      std::string crawl_id, std::string url, std::vector<ProposedProperty> proposals,
      std::optional<std::string> proposed_by) const;
  // Writes the AI files into `folder`; the number of files written.
  Awaitable<ServiceResult<std::uint64_t>> export_ai_files(std::string crawl_id, core::CardsExportOptions options,
                                                          std::filesystem::path folder) const;
  Awaitable<ServiceResult<std::optional<core::CardsExportOptions>>> last_cards_export_options(
      std::string crawl_id) const;
  // The accepted card values (re-checked) and the scenarios (as new drafts)
  // of an earlier crawl file of the same site.
  Awaitable<ServiceResult<CopySummary>> copy_cards_from_crawl(std::string crawl_id, std::string source_path) const;

  Awaitable<ServiceResult<CardScenario>> save_scenario(std::string crawl_id, ScenarioInput input) const;
  Awaitable<ServiceResult<std::vector<CardScenario>>> list_scenarios(std::string crawl_id) const;
  Awaitable<ServiceResult<void>> delete_scenario(std::string crawl_id, std::string scenario_id) const;
  // Every scenario is checked before the first is stored.
  Awaitable<ServiceResult<void>> import_scenarios(std::string crawl_id, std::vector<CardScenario> scenarios) const;
  // The scenario CSV, written under a temporary name and renamed; the count.
  Awaitable<ServiceResult<std::uint64_t>> export_scenarios(std::string crawl_id, std::filesystem::path file) const;
  Awaitable<ServiceResult<void>> submit_recommendation(std::string crawl_id, std::string scenario_id,
                                                       std::string label, std::vector<core::Recommendation> ranking,
                                                       std::vector<std::string> missing) const;
  Awaitable<ServiceResult<std::vector<CardRun>>> list_test_runs(std::string crawl_id) const;

  // --- System status and reset ----------------------------------------------------------

  // Never fails: what cannot be measured reads 0.
  Awaitable<SystemStatus> system_status() const;
  // Deletes every crawl, saved profile, download and log and resets both
  // settings files' service side; refuses while a download runs.
  Awaitable<ServiceResult<void>> reset_data() const;

  // A handle that does not keep the service alive (for detached tasks).
  std::weak_ptr<Inner> weak() const;
  // A task's handle on the state while the state lives; see the top.
  static std::optional<Service> lock(const std::weak_ptr<Inner>& weak);

  const std::shared_ptr<Inner>& inner() const { return inner_; }

 private:
  explicit Service(std::shared_ptr<Inner> inner) : inner_(std::move(inner)) {}
  Awaitable<ServiceResult<std::string>> open_crawl_file(std::filesystem::path path, Caller caller,
                                                        bool reading) const;
  std::shared_ptr<Inner> inner_;
};

}  // namespace quarnel::service
