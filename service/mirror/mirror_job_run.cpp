// Mirror jobs: the start that registers a job and spawns its task, the task
// that runs the engine and records the outcome, the event path from the
// engine to the job's record and the service's broadcast, and the registry
// operations. The job list and the handle table have a lock each, never
// held together and never across a wait or file work; mirrors.json is
// written from a copy.
//
// A job's task holds the service only weakly, like the crawl's finishing
// task: the runtime it runs on is what it keeps alive.
#include <spdlog/spdlog.h>

#include <set>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <cmath>

#include "core/async/blocking_pool.h"
#include "core/text/unicode.h"
#include "core/url_utils/url_utils.h"
#include "crawler/runtime.h"
#include "mirror/engine.h"
#include "mirror/option_bounds.h"
#include "mirror/wget_options.h"
#include "core/fs/folder_lock.h"
#include "service/data_dir/atomic_file.h"
#include "service/data_dir/data_files.h"
#include "service/runtime/blocking.h"
#include "service/exports/held_output.h"
#include "service/imports/import_file.h"
#include "service/data_dir/saved_data_dir.h"
#include "service/mirror/mirror_paths.h"
#include "core/os_random.h"
#include "service/service.h"
#include "service/service_state.h"

namespace quarnel::service {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kJobEventCapacity = 4096;
constexpr auto kWaitPoll = std::chrono::milliseconds(50);

std::string job_not_found(const std::string& id) { return "mirror job '" + id + "' does not exist"; }

// "{host}-{first 6 digits of the id}", the host's colons as underscores, or
// "site" when the first URL has no host.
std::string default_folder_name(const std::vector<std::string>& urls, const std::string& id) {
  std::string host = "site";
  if (!urls.empty()) {
    auto typed = core::url_utils::start_url_as_typed(urls.front());
    auto url = core::Url::parse(typed ? *typed : urls.front());
    if (url && !url->hostname().empty()) {
      host = std::string(url->hostname());
      for (char& c : host) {
        if (c == ':') c = '_';
      }
    }
  }
  return host + "-" + id.substr(0, 6);
}

class JobSink final : public mirror::MirrorEventSink {
 public:
  JobSink(std::string id, std::weak_ptr<Service::Inner> service, std::shared_ptr<MirrorEventChannel> channel)
      : id_(std::move(id)), service_(std::move(service)), channel_(std::move(channel)) {}
  void emit(mirror::MirrorEvent event) override {
    if (auto service = Service::lock(service_)) service->emit_mirror_event(id_, *channel_, std::move(event));
  }

 private:
  std::string id_;
  std::weak_ptr<Service::Inner> service_;
  std::shared_ptr<MirrorEventChannel> channel_;
};

fs::path registry_path(const Service& service) { return service.data_dir() / kMirrorJobsFileName; }

// The folders and files a record keeps inside the data directory it was
// saved in are read inside the one that holds the file (saved_data_dir.h).
RecordTextReader registry_reader(const Service& service, std::optional<MirrorJobList>& out) {
  return [&out, data_dir = service.data_dir()](std::string_view text) -> std::optional<std::string> {
    auto list = read_mirror_job_list(text);
    if (!list) return std::move(list).error();
    // A file written by hand or by an older version may hold passwords:
    // they never enter the registry, so no save writes them back.
    for (MirrorJob& job : list->records) {
      job.options = registry_options(job.options);
      const std::optional<core::fs::DataDirPlace> saved_in = take_saved_data_dir(job.unknown_keys);
      const auto read = [&](const fs::path& path) { return read_saved_path(path, saved_in, data_dir); };
      convert_mirror_paths(job.options, read);
      if (job.report) convert_mirror_report_paths(*job.report, read);
    }
    out = std::move(*list);
    return std::nullopt;
  };
}

void report_unread_jobs(const fs::path& path, const MirrorJobList& list) {
  for (const std::string& warning : mirror_job_list_warnings(path, list)) spdlog::warn("{}", warning);
}

// Whether a job another process started still runs there: its engine holds
// the job's output folder locked for as long as it runs.
bool runs_elsewhere(const MirrorJob& job) { return core::fs::FolderLock::holder_of(job.options.directory_prefix) != 0; }

std::vector<MirrorJob> memory_jobs(const Service::Inner& inner);
std::set<std::string> own_jobs(const Service::Inner& inner);

// Whether a job this process runs writes into the output folder of `job`.
bool folder_of_own_job(const Service::Inner& inner, const MirrorJob& job) {
  const std::set<std::string> own = own_jobs(inner);
  const fs::path folder = job.options.directory_prefix.lexically_normal();
  for (const MirrorJob& mine : memory_jobs(inner)) {
    if (mine.id != job.id && own.contains(mine.id) && mine.options.directory_prefix.lexically_normal() == folder) {
      return true;
    }
  }
  return false;
}

std::vector<MirrorJob> memory_jobs(const Service::Inner& inner) {
  std::lock_guard lock(inner.mirror_mutex);
  return inner.mirror_jobs;
}

// The jobs this process runs, from their start up to the save that records
// their end.
std::set<std::string> own_jobs(const Service::Inner& inner) {
  std::lock_guard lock(inner.mirror_mutex);
  return inner.own_mirror_jobs;
}

// The file's jobs as this process sees them: the records of the jobs it runs
// itself come from memory (their progress is newer, and only this process
// changes them), running jobs no process runs any more read as interrupted.
void adopt_own_jobs(const Service& service, std::vector<MirrorJob>& jobs) {
  const std::set<std::string> own = own_jobs(*service.inner());
  for (const MirrorJob& mine : memory_jobs(*service.inner())) {
    if (!own.contains(mine.id)) continue;
    auto found = std::find_if(jobs.begin(), jobs.end(), [&](const MirrorJob& job) { return job.id == mine.id; });
    if (found == jobs.end()) {
      jobs.push_back(mine);  // the file lost it (removed by hand): it is still this process's
    } else {
      *found = mine;
    }
  }
  mark_running_jobs_interrupted(jobs, [&](const MirrorJob& job) { return own.contains(job.id) || runs_elsewhere(job); });
}

// The locked read-change-write of mirrors.json: the file is read again under
// its lock, so the jobs other processes added, ended or removed meanwhile
// stay as they are; `change` is applied to that list and only then to the
// list in memory, which becomes the file's: whoever sees the change in
// memory finds it in the file too. The oldest finished jobs beyond the kept
// number leave both. A file that cannot be read is not saved over; a save
// that fails leaves memory as it was and says why.
ServiceResult<void> save_registry_with(const Service& service,
                                       const std::function<void(std::vector<MirrorJob>&)>& change) {
  Service::Inner& inner = *service.inner();
  std::lock_guard saving(inner.mirror_save_mutex);
  const fs::path path = registry_path(service);
  std::optional<MirrorJobList> read;
  std::vector<MirrorJob> jobs;
  auto saved = update_data_file(path, registry_reader(service, read), [&](const RecordFileRead&)
                                    -> ServiceResult<std::optional<std::string>> {
    MirrorJobList list;
    if (read) {
      list = std::move(*read);
      report_unread_jobs(path, list);
      adopt_own_jobs(service, list.records);
    } else {
      // No file (or one moved aside): the list this process holds.
      list.records = memory_jobs(inner);
    }
    change(list.records);
    prune_finished_mirror_jobs(list.records, kKeptFinishedMirrorJobs);
    MirrorJobList stored = list;
    const core::fs::DataDirPlace place = core::fs::data_dir_place(service.data_dir());
    const auto kept = [&](const fs::path& path) { return core::fs::stored_in_data_dir(path, place); };
    for (MirrorJob& job : stored.records) {
      if (put_saved_data_dir(job.unknown_keys, place)) continue;
      convert_mirror_paths(job.options, kept);
      if (job.report) convert_mirror_report_paths(*job.report, kept);
    }
    auto text = mirror_job_list_json(stored);
    if (!text) return core::fail(ServiceError::invalid_input(text.error()));
    jobs = std::move(list.records);
    return std::optional<std::string>(std::move(*text));
  });
  if (!saved) return core::fail(std::move(saved).error());
  inner.mirror_file_stamp = saved->stamp;
  std::lock_guard lock(inner.mirror_mutex);
  inner.mirror_jobs = std::move(jobs);
  return {};
}

// A job's end is recorded in memory also when the file cannot take it: the
// job has ended, whatever the file says, and a record left running could
// never be removed.
void save_ending(const Service& service, const std::function<void(std::vector<MirrorJob>&)>& change) {
  auto saved = save_registry_with(service, change);
  if (saved) return;
  spdlog::warn("could not save mirrors.json: {}", saved.error().message);
  Service::Inner& inner = *service.inner();
  std::lock_guard lock(inner.mirror_mutex);
  change(inner.mirror_jobs);
  prune_finished_mirror_jobs(inner.mirror_jobs, kKeptFinishedMirrorJobs);
}

// Takes in the file when another process changed it since this one last
// read or wrote it (each save is a new file, which its stamp tells), so that
// every program on the data directory lists the same jobs. A save under way
// is left to bring the list up to date.
void refresh_registry(const Service& service) {
  Service::Inner& inner = *service.inner();
  std::unique_lock saving(inner.mirror_save_mutex, std::try_to_lock);
  if (!saving) return;
  const fs::path path = registry_path(service);
  const auto stamp = core::fs::file_stamp(path);
  if (!stamp || stamp == inner.mirror_file_stamp) return;
  std::optional<MirrorJobList> read;
  auto got = read_data_file(path, registry_reader(service, read));
  if (!got || !read) return;
  inner.mirror_file_stamp = got->stamp;
  adopt_own_jobs(service, read->records);
  std::lock_guard lock(inner.mirror_mutex);
  inner.mirror_jobs = std::move(read->records);
}

struct RunContext {
  std::unique_ptr<mirror::MirrorEngine> engine;
  std::string id;
  std::weak_ptr<Service::Inner> service;
  std::shared_ptr<crawler::Runtime> runtime;
  std::shared_ptr<MirrorEventChannel> events;
  std::shared_ptr<mirror::CancelSignal> cancel;
  std::shared_ptr<BrowserSupport> browser;
  std::shared_ptr<RunningRenderer> renderer;
};

boost::asio::awaitable<void> run_mirror_job(std::shared_ptr<RunContext> ctx) {
  JobSink sink(ctx->id, ctx->service, ctx->events);
  auto outcome = co_await mirror::run_mirror(*ctx->engine, sink, ctx->cancel, ctx->runtime->blocking());
  // The output folder is free before the record says the job ended: the
  // next mirror into it may start as soon as anyone sees this one end.
  ctx->engine->output_lock.reset();
  if (ctx->renderer) co_await ctx->browser->close_renderer(std::move(ctx->renderer));
  auto service = Service::lock(ctx->service);
  if (!service) co_return;
  const core::Result<mirror::MirrorReport, core::CoreError>& ended = outcome;
  // The handle goes first: once the record shows the job ended, a cancel
  // must be refused as for any job that is not running.
  {
    std::lock_guard lock(service->inner()->mirror_handles_mutex);
    service->inner()->mirror_handles.erase(ctx->id);
  }
  const core::Timestamp now = service->clock().now();
  // The file has the outcome before the record shows it: a caller that
  // leaves once the job has ended (the console program) cannot cut the
  // write short.
  save_ending(*service, [&](std::vector<MirrorJob>& jobs) {
    for (MirrorJob& job : jobs) {
      if (job.id != ctx->id) continue;
      finish_mirror_job(job, now, ended);
      break;
    }
  });
  {
    // Ended and recorded: from now on the file's record is the one.
    std::lock_guard lock(service->inner()->mirror_mutex);
    service->inner()->own_mirror_jobs.erase(ctx->id);
  }
  if (auto job = service->get_mirror_job(ctx->id)) {
    service->emit(event::MirrorFinished{ctx->id, std::make_shared<const MirrorJob>(std::move(*job))});
  }
}

}  // namespace

void load_mirror_registry(const Service& service) {
  Service::Inner& inner = *service.inner();
  std::lock_guard saving(inner.mirror_save_mutex);
  const fs::path path = registry_path(service);
  std::optional<MirrorJobList> read;
  auto got = read_data_file(path, registry_reader(service, read));
  if (!got) spdlog::warn("{}; no mirror job is listed", got.error().message);
  if (got) {
    inner.set_aside_at_open.insert(inner.set_aside_at_open.end(), got->set_aside.begin(), got->set_aside.end());
  }
  if (!read) return;
  report_unread_jobs(path, *read);
  // Running in no process any more: the change reaches the file with the
  // next save, which decides again.
  mark_running_jobs_interrupted(read->records, runs_elsewhere);
  inner.mirror_file_stamp = got->stamp;
  std::lock_guard lock(inner.mirror_mutex);
  inner.mirror_jobs = std::move(read->records);
}

void Service::emit_mirror_event(const std::string& id, MirrorEventChannel& channel,
                                mirror::MirrorEvent event) const {
  if (const auto* progress = std::get_if<mirror::event::Progress>(&event)) {
    record_mirror_progress(id, MirrorProgress{progress->files, progress->bytes, progress->queued});
  }
  if (std::holds_alternative<mirror::event::Started>(event) ||
      std::holds_alternative<mirror::event::Progress>(event) ||
      std::holds_alternative<mirror::event::Retrying>(event) ||
      std::holds_alternative<mirror::event::Finished>(event)) {
    emit(event::Mirror{id, event});
  }
  channel.send(std::move(event));
}

void Service::record_mirror_progress(const std::string& id, MirrorProgress progress) const {
  std::lock_guard lock(inner_->mirror_mutex);
  for (MirrorJob& job : inner_->mirror_jobs) {
    if (job.id == id) {
      job.progress = progress;
      return;
    }
  }
}

Awaitable<ServiceResult<std::string>> Service::start_mirror_job(mirror::MirrorOptions options,
                                                                MirrorCaller caller) const {
  bool any_url = false;
  for (const std::string& url : options.urls) any_url |= !core::text::trim_white_space(url).empty();
  if (!any_url) co_return core::fail(ServiceError::invalid_input("at least one URL is required"));
  // Every number within its bound, whoever gave the options: a time with no
  // written form would make mirrors.json unreadable, a wait of ages would
  // hold the job after its first file.
  if (auto refused = mirror::refuse_mirror_numbers(options)) {
    co_return core::fail(ServiceError::invalid_input(std::move(refused->message)));
  }
  const std::string id = core::random_uuid_hex().substr(0, 12);
  if (is_default_mirror_folder(options.directory_prefix)) {
    options.directory_prefix = data_dir() / "mirrors" / default_folder_name(options.urls, id);
  }
  std::optional<ImportFile> cookies_file;
  if (caller != MirrorCaller::remote) {
    // The record names the folders another program, started elsewhere,
    // finds the job by (its output folder's lock).
    if (auto made = make_mirror_paths_absolute(options); !made) co_return core::fail(std::move(made).error());
  } else {
    // Someone other than the local user: the output stays in the data
    // directory's mirrors folder, and files are read only from the import folder.
    auto output = mirror::confine_path("directory_prefix", options.directory_prefix, data_dir() / "mirrors");
    if (!output) co_return core::fail(ServiceError::from_core(output.error()));
    options.directory_prefix = *output;
    if (options.load_cookies) {
      const auto import_dir = settings().mcp.import_dir;
      if (!import_dir) {
        co_return core::fail(ServiceError::invalid_input("load_cookies: no import folder is set (mcp.import_dir)"));
      }
      auto cookies = mirror::confine_path("load_cookies", *options.load_cookies, std::filesystem::path(*import_dir));
      if (!cookies) co_return core::fail(ServiceError::from_core(cookies.error()));
      options.load_cookies = *cookies;
      // The engine reads the file through this opening, so the read sees
      // the file the checks saw.
      auto opened = open_import_file(*cookies, ImportScope::import_folder("load_cookies", import_dir), true);
      if (!opened) co_return core::fail(std::move(opened).error());
      cookies_file = std::move(*opened);
    }
  }
  std::optional<core::fs::ConfinedFolder> output_folder;
  if (caller == MirrorCaller::remote) {
    // Opened now, where it was checked: the run writes through this opening,
    // whatever is swapped in at the path before it starts.
    auto hold = [mirrors = data_dir() / "mirrors", dir = options.directory_prefix]() {
      return hold_output(mirrors, dir, true);
    };
    auto held = co_await on_blocking_pool(blocking(), std::move(hold));
    if (!held) co_return core::fail(std::move(held).error());
    output_folder.emplace(std::move(held->folder));
  }
  mirror::MirrorOptions engine_options = options;
  if (cookies_file) engine_options.load_cookies = cookies_file->read_path();
  auto built = mirror::new_mirror_engine(std::move(engine_options));
  if (!built) co_return core::fail(ServiceError::from_core(built.error()));
  built->options.load_cookies = options.load_cookies;  // the name, not the descriptor
  cookies_file.reset();
  // One mirror per output folder, from every entry point: the folder is
  // locked before the job exists, and a second start is refused at once.
  // A folder that cannot be made is left for the run to fail on.
  struct Locked {
    core::fs::ConfinedFolder folder;
    std::unique_ptr<core::fs::FolderLock> lock;
  };
  auto lock = [held = std::move(output_folder), dir = options.directory_prefix]() mutable
      -> ServiceResult<std::optional<Locked>> {
    if (!held) {
      auto made = core::fs::ConfinedFolder::create(dir);
      if (!made) return std::optional<Locked>();
      held.emplace(std::move(*made));
    }
    auto taken = mirror::take_output_lock(*held);
    if (!taken) {
      const std::int64_t pid = taken.error().pid;
      return core::fail(ServiceError::folder_in_use(dir, pid, mirror::output_in_use_message(dir, pid)));
    }
    return std::optional<Locked>(Locked{std::move(*held), std::move(*taken)});
  };
  auto locked = co_await on_blocking_pool(blocking(), std::move(lock));
  if (!locked) co_return core::fail(std::move(locked).error());
  if (*locked) {
    if ((*locked)->lock) mirror::set_output_lock(*built, std::move((*locked)->lock));
    mirror::set_output_folder(*built, std::move((*locked)->folder));
  }
  auto ctx = std::make_shared<RunContext>();
  ctx->engine = std::make_unique<mirror::MirrorEngine>(std::move(*built));
  ctx->id = id;
  ctx->service = weak();
  ctx->runtime = runtime_handle();
  ctx->browser = inner_->browser;
  if (options.use_renderer) {
    auto browser = co_await ensure_browser(options.proxy, nullptr);
    if (!browser) co_return core::fail(std::move(browser).error());
    const core::CrawlConfig defaults;
    auto started = co_await inner_->browser->start_renderer(defaults, *browser);
    if (!started) co_return core::fail(std::move(started).error());
    ctx->renderer = *started;
    mirror::set_renderer(*ctx->engine, (*started)->url_renderer(defaults));
  }
  ctx->events = std::make_shared<MirrorEventChannel>(kJobEventCapacity);
  ctx->cancel = std::make_shared<mirror::CancelSignal>();
  {
    std::lock_guard lock(inner_->mirror_handles_mutex);
    inner_->mirror_handles.insert_or_assign(id, MirrorJobHandle{ctx->cancel, ctx->events});
  }
  MirrorJob job;
  job.id = id;
  job.options = registry_options(options);
  job.status = MirrorJobStatus::running;
  job.started_at = clock().now();
  {
    std::lock_guard lock(inner_->mirror_mutex);
    inner_->own_mirror_jobs.insert(id);
  }
  // Not started unless recorded: a job the file does not hold would run
  // unseen by every other program and be lost to this one's next read.
  auto saved = save_registry_with(*this, [&](std::vector<MirrorJob>& jobs) { jobs.push_back(job); });
  if (!saved) {
    {
      std::lock_guard lock(inner_->mirror_mutex);
      inner_->own_mirror_jobs.erase(id);
    }
    {
      std::lock_guard lock(inner_->mirror_handles_mutex);
      inner_->mirror_handles.erase(id);
    }
    if (ctx->renderer) co_await ctx->browser->close_renderer(std::move(ctx->renderer));
    co_return core::fail(std::move(saved).error());
  }
  boost::asio::co_spawn(boost::asio::make_strand(runtime().executor()), run_mirror_job(std::move(ctx)),
                        boost::asio::detached);
  co_return id;
}

std::vector<MirrorJob> Service::mirror_jobs() const {
  refresh_registry(*this);
  return memory_jobs(*inner_);
}

ServiceResult<MirrorJob> Service::get_mirror_job(const std::string& id) const {
  refresh_registry(*this);
  std::lock_guard lock(inner_->mirror_mutex);
  for (const MirrorJob& job : inner_->mirror_jobs) {
    if (job.id == id) return job;
  }
  return core::fail(ServiceError::not_found(job_not_found(id)));
}

std::vector<MirrorJob> Service::list_mirror_jobs() const {
  std::vector<MirrorJob> jobs = mirror_jobs();
  std::stable_sort(jobs.begin(), jobs.end(),
                   [](const MirrorJob& a, const MirrorJob& b) { return a.started_at > b.started_at; });
  return jobs;
}

std::vector<std::string> Service::mirror_job_warnings() const {
  const fs::path path = registry_path(*this);
  std::optional<MirrorJobList> read;
  auto got = read_data_file(path, registry_reader(*this, read));
  if (!got) return {got.error().message};
  std::vector<std::string> out = got->set_aside;
  if (read) {
    for (std::string& warning : mirror_job_list_warnings(path, *read)) out.push_back(std::move(warning));
  }
  return out;
}

bool Service::is_mirror_job_running(const std::string& id) const {
  std::lock_guard lock(inner_->mirror_handles_mutex);
  return inner_->mirror_handles.contains(id);
}

bool Service::any_mirror_job_running() const {
  std::lock_guard lock(inner_->mirror_handles_mutex);
  return !inner_->mirror_handles.empty();
}

ServiceResult<void> Service::cancel_mirror_job(const std::string& id) const {
  {
    std::lock_guard lock(inner_->mirror_handles_mutex);
    auto handle = inner_->mirror_handles.find(id);
    if (handle != inner_->mirror_handles.end()) {
      handle->second.cancel->cancel();
      return {};
    }
  }
  auto job = get_mirror_job(id);
  if (!job) return core::fail(std::move(job).error());
  return core::fail(ServiceError::conflict("mirror job '" + id + "' is not running"));
}

ServiceResult<void> Service::remove_mirror_job(const std::string& id) const {
  if (is_mirror_job_running(id)) {
    return core::fail(ServiceError::conflict("the job is running; cancel it first"));
  }
  auto job = get_mirror_job(id);
  if (!job) return core::fail(std::move(job).error());
  // Another program runs it: removed here, its next save would only put it
  // back. A job of this program that took up its folder (a resume) does not
  // count.
  if (job->status == MirrorJobStatus::running && runs_elsewhere(*job) && !folder_of_own_job(*inner_, *job)) {
    return core::fail(ServiceError::conflict("the job is running; cancel it first"));
  }
  return save_registry_with(*this, [&](std::vector<MirrorJob>& jobs) {
    std::erase_if(jobs, [&](const MirrorJob& j) { return j.id == id; });
  });
}

Awaitable<ServiceResult<MirrorJob>> Service::wait_mirror_job(std::string id) const {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
  for (;;) {
    auto job = get_mirror_job(id);
    if (!job || job->status != MirrorJobStatus::running) co_return job;
    timer.expires_after(kWaitPoll);
    co_await timer.async_wait(boost::asio::use_awaitable);
  }
}

void Service::save_mirror_registry() const {
  save_ending(*this, [](std::vector<MirrorJob>&) {});
}

}  // namespace quarnel::service
