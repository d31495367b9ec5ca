#include "app/backend/service/service_backend.h"

#include "store/set_aside_notices.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <exception>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/strand.hpp>

#include "app/backend/service/crawl_message_text.h"
#include "app/backend/service/form_login.h"
#include "app/backend/service/mirror_rows.h"
#include "app/backend/service/service_backend_impl.h"
#include "app/i18n/translate.h"
#include "core/async/thread_start.h"
#include "core/url/url.h"
#include "service/browser/render_browser_support.h"
#include "service/data_dir/data_dir.h"
#include "service/data_dir/data_files.h"
#include "service/schedules/scheduler.h"
#include "service/status/system_status.h"

#include <spdlog/spdlog.h>

namespace quarnel::app {
namespace fs = std::filesystem;
namespace asio = boost::asio;

namespace {

constexpr std::size_t kRuntimeWorkers = 4;
constexpr const char* kRuntimeThreadName = "quarnel-svc";
// How long the background tear-down lets the service's last tasks end before
// it stops the runtime under them.
constexpr auto kReleaseWait = std::chrono::seconds(5);

using ServiceEvents = core::async::Broadcast<service::ServiceEvent>;

asio::awaitable<void> service_event_task(service::ServiceEventReceiver receiver,
                                         std::weak_ptr<ServiceBackend::Impl> weak) {
  for (;;) {
    auto received = co_await receiver.receive();
    if (received.status == ServiceEvents::Status::closed) co_return;
    // A lagging receiver skips what it lost; nothing is replayed.
    if (received.status != ServiceEvents::Status::value || !received.value) continue;
    auto impl = weak.lock();
    if (!impl) co_return;
    impl->handle_service_event(*received.value);
  }
}

// The host of a job's first URL, else that URL: how notices name a download.
std::string site_label(const service::MirrorJob& job) {
  if (job.options.urls.empty()) return {};
  const std::string& first = job.options.urls.front();
  if (auto url = core::Url::parse(first); url && !url->hostname().empty()) return std::string(url->hostname());
  return first;
}

std::uint64_t downloaded_files(const service::MirrorJob& job) {
  return job.report ? job.report->files_saved : job.progress.files;
}

// The time of a schedule's last result, when the result has ended: a run
// under way has written its start but not its outcome yet.
std::optional<core::Timestamp> result_time(const service::Schedule& schedule) {
  if (!schedule.last_result || !schedule.last_result->finished_at) return std::nullopt;
  return schedule.last_result->finished_at;
}

bool regression_of(const service::ScheduleResult& result) { return result.changes && result.changes->regression; }

// Stops the runtime once the service's own tasks have let it go, so that
// nothing waits on the thread that dropped the backend.
// The runtimes being retired, counted so that the program can wait for
// them as it ends: a runtime's threads still at work while the statics they
// use are destroyed (the dictionary, the loggers) can crash the exit. Never
// destroyed itself, as a retiring thread may outlive any wait.
class RetiringRuntimes {
 public:
  static RetiringRuntimes& all() {
    static auto* retiring = new RetiringRuntimes();
    return *retiring;
  }
  void begin() {
    std::lock_guard lock(mutex_);
    ++count_;
  }
  void end() {
    std::lock_guard lock(mutex_);
    --count_;
    done_.notify_all();
  }
  bool wait(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return done_.wait_for(lock, limit, [&] { return count_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  std::size_t count_ = 0;
};

void retire_runtime(std::shared_ptr<crawler::Runtime> runtime, std::weak_ptr<service::Service::Inner> service) {
  if (!runtime) return;
  RetiringRuntimes::all().begin();
  auto retire = [](std::shared_ptr<crawler::Runtime> runtime, std::weak_ptr<service::Service::Inner> service) {
    const auto deadline = std::chrono::steady_clock::now() + kReleaseWait;
    while (!service.expired() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    runtime->shutdown();
    runtime.reset();
    RetiringRuntimes::all().end();
  };
  // The runtime and the service are held by the thread only once it runs:
  // a thread that cannot start leaves them here, and they retire on this
  // one, so the count that the program's end waits on still comes down.
  auto started = core::async::start_thread(
      "the retiring service runtime", [retire, runtime, service]() mutable { retire(std::move(runtime), std::move(service)); });
  if (!started) {
    spdlog::warn("{}", started.error());
    retire(std::move(runtime), std::move(service));
    return;
  }
  started->detach();
}

}  // namespace


ServiceBackend::Impl::Impl(std::shared_ptr<crawler::Runtime> runtime_in, service::Service service_in,
                           CrawlEventSender sender, CrawlEventReceiver receiver, service::GuiSettings gui_in)
    : executor(runtime_in->executor()),
      events_tx(std::move(sender)),
      service(std::move(service_in)),
      shared(std::make_shared<service::DesktopBackendState>()),
      runtime(std::move(runtime_in)),
      gui(std::move(gui_in)),
      gui_saved(gui),
      events_rx(std::move(receiver)) {}

void ServiceBackend::Impl::spawn(service::Awaitable<void> task) const {
  asio::co_spawn(asio::make_strand(executor), std::move(task), asio::detached);
}

void ServiceBackend::Impl::push_notice(bool error, std::string text) const {
  shared->notices.push(error, std::move(text));
}

void ServiceBackend::Impl::push_warning(std::string text) const { shared->notices.push_warning(std::move(text)); }

void ServiceBackend::Impl::push_finished_job(FinishedJob job) const {
  shared->finished_jobs.push_bounded(std::move(job));
}

Failable<std::string> ServiceBackend::Impl::loaded_crawl_id() const {
  std::lock_guard lock(crawl_mutex);
  if (!crawl.crawl_id) return core::fail(no_crawl_open_text());
  return *crawl.crawl_id;
}

std::optional<fs::path> ServiceBackend::Impl::loaded_crawl_path() const {
  std::lock_guard lock(crawl_mutex);
  return crawl.crawl_path;
}

bool ServiceBackend::Impl::loaded_file_holds_its_path() const {
  std::optional<std::string> id;
  {
    std::lock_guard lock(crawl_mutex);
    id = crawl.crawl_id;
  }
  if (!id) return true;
  auto open = service.get_crawl(*id);
  return !open || (*open)->holds_its_path();
}

core::Result<void, service::ServiceError> ServiceBackend::Impl::save_gui_settings_locked() {
  // The version written is the one taken under the file's lock: a save of
  // another window a moment later is then seen as a change.
  std::optional<core::fs::FileStamp> stamp;
  auto saved = gui.save_changes(service.data_dir(), gui_saved, &stamp);
  gui_save_failing = !saved;
  if (!saved) return core::fail(std::move(saved).error());
  // What another window saved meanwhile comes in with it.
  gui = std::move(*saved);
  gui_saved = gui;
  gui_stamp = stamp;
  gui_unreadable.reset();
  return {};
}

void ServiceBackend::Impl::follow_data_files() {
  std::vector<std::string> set_aside = service.take_files_set_aside();
  std::optional<std::string> unreadable;
  {
    std::lock_guard lock(gui_mutex);
    const std::filesystem::path path = service.data_dir() / service::kGuiSettingsFileName;
    const auto stamp = core::fs::file_stamp(path);
    if (stamp && stamp != gui_stamp && stamp != gui_unreadable) {
      auto read = service::GuiSettings::read(service.data_dir(), &set_aside);
      if (!read) {
        // It cannot be read at all (its permissions, a folder in its
        // place): the window goes on with the settings it holds, the last
        // good copy, and says so once for this version of the file.
        gui_unreadable = stamp;
        unreadable = read.error().message;
      } else if (!read->found) {
        // It did not read and was kept aside: the window's settings stand
        // and are written again, nothing of them lost.
        gui_stamp.reset();
        (void)save_gui_settings_locked();
      } else {
        service::GuiSettings on_disk = std::move(read->settings);
        service::GuiSettings merged = on_disk;
        // What this program changed and could not save yet stays over it.
        service::GuiSettings::take_changes(merged, gui_saved, gui);
        gui_saved = std::move(on_disk);
        gui = std::move(merged);
        gui_stamp = read->stamp;
        gui_unreadable.reset();
      }
    }
  }
  for (const std::string& sentence : set_aside) {
    const TextArg args[] = {arg("detail", sentence)};
    push_warning(translate("backend.warning.data_file", std::nullopt, args).str());
  }
  if (unreadable) {
    const TextArg args[] = {arg("detail", *unreadable)};
    push_warning(translate("backend.warning.gui_settings_unreadable", std::nullopt, args).str());
  }
  tell_set_aside();
}

namespace {

std::string_view set_aside_key(store::SetAsideKind kind) {
  switch (kind) {
    case store::SetAsideKind::another_crawls_log:
      return "backend.warning.set_aside.another_crawls_log";
    case store::SetAsideKind::another_states_log:
      return "backend.warning.set_aside.another_states_log";
    case store::SetAsideKind::untied_log:
      return "backend.warning.set_aside.untied_log";
    case store::SetAsideKind::another_crawls_store:
      return "backend.warning.set_aside.another_crawls_store";
  }
  return "backend.warning.set_aside.untied_log";
}

}  // namespace

void ServiceBackend::Impl::tell_set_aside() const {
  // A log or a plug-in store beside a crawl that was not its own, moved
  // aside as this program opened, listed or read the crawl: told as what
  // it was, in the window's language.
  for (const store::SetAsideNotice& notice : set_aside.take()) {
    const TextArg args[] = {arg("file", notice.file.string()), arg("crawl", notice.crawl.string()),
                            arg("kept", notice.kept.string())};
    push_warning(translate(set_aside_key(notice.kind), std::nullopt, args).str());
  }
}

void ServiceBackend::Impl::save_gui_settings_or_tell_locked() {
  const bool failing_before = gui_save_failing;
  auto saved = save_gui_settings_locked();
  if (saved || failing_before) return;
  spdlog::warn("could not save gui-settings.json: {}", saved.error().message);
  const TextArg args[] = {arg("err", service_error_text(saved.error()))};
  push_notice(true, translate("backend.error.gui_settings", std::nullopt, args).str());
}

core::Result<std::shared_ptr<ServiceBackend>, std::string> ServiceBackend::create(ServiceBackendOptions options) {
  fs::path data_dir;
  if (options.data_dir) {
    data_dir = *options.data_dir;
  } else {
    auto resolved = service::resolve_data_dir();
    if (!resolved) return core::fail(service_error_text(resolved.error()));
    data_dir = std::move(*resolved);
  }

  std::shared_ptr<crawler::Runtime> runtime;
  try {
    const core::async::PoolSize pool{options.blocking_threads, options.blocking_threads};
    runtime = crawler::Runtime::start(kRuntimeWorkers, pool, kRuntimeThreadName);
  } catch (const std::exception& e) {
    return core::fail(std::string(e.what()));
  }

  service::ServiceOptions service_options;
  service_options.data_dir = data_dir;
  service_options.install_example_plugins = true;
  service_options.blocking_threads = options.blocking_threads;
  service_options.runtime = runtime;
  service_options.browser = service::make_render_browser_support;
  service_options.scheduler_interval_secs = options.scheduler_interval_secs;
  // What the service's start sets aside is told with the rest.
  const store::SetAsideNotices set_aside;
  auto opened = service::Service::open(std::move(service_options), std::make_shared<service::SystemClock>());
  if (!opened) {
    runtime->shutdown();
    return core::fail(service_error_text(opened.error()));
  }
  service::Service service = std::move(*opened);

  std::vector<std::string> file_warnings = service.data_file_warnings();
  const fs::path gui_path = service.data_dir() / service::kGuiSettingsFileName;
  auto gui_read = service::GuiSettings::read(service.data_dir(), &file_warnings);
  if (!gui_read) {
    spdlog::warn("{}; the desktop settings start from their defaults", gui_read.error().message);
    file_warnings.push_back(gui_read.error().message);
  }
  service::GuiSettings gui = gui_read ? gui_read->settings : service::GuiSettings{};
  auto [sender, receiver] = crawl_event_channel();
  auto impl = std::make_shared<Impl>(runtime, service, sender, std::move(receiver), std::move(gui));
  impl->set_aside = set_aside;
  if (gui_read) {
    impl->gui_stamp = gui_read->stamp;
  } else {
    impl->gui_unreadable = core::fs::file_stamp(gui_path);  // told once, here
  }
  // A file of records that did not read whole is kept; the user hears of
  // it here rather than finding settings gone back to their defaults.
  for (const std::string& warning : file_warnings) {
    const TextArg args[] = {arg("detail", warning)};
    impl->push_warning(translate("backend.warning.data_file", std::nullopt, args).str());
  }
  impl->login_cookies = options.login_cookies ? std::move(options.login_cookies) : browser_window_login(service);

  // The service's status task fills these; it reaches the backend only weakly.
  std::weak_ptr<Impl> weak = impl;
  service::DesktopBackendState* shared = impl->shared.get();
  shared->send_to_window = [sender, shared](service::WindowMessage message) {
    if (const auto* state = std::get_if<service::window_message::State>(&message)) {
      (void)sender.send(crawler::event::StateChanged{state->state});
    } else if (const auto* progress = std::get_if<service::window_message::Progress>(&message)) {
      crawler::CrawlProgress figures = progress->progress;
      if (figures.memory_bytes == 0) {
        std::lock_guard lock(shared->crawl_state.mutex);
        figures.memory_bytes = shared->crawl_state.memory_bytes;
      }
      (void)sender.send(crawler::event::Progress{figures});
    }
  };
  shared->sync_schedules = [weak] {
    if (auto backend = weak.lock()) backend->sync_schedules();
  };

  impl->sync_schedules();
  {
    auto jobs = service.mirror_jobs();
    std::lock_guard lock(shared->mutex);
    shared->download_list = std::move(jobs);
  }

  // With the background scheduler installed this process leaves it the lock.
  if (options.query_autostart) {
    if (auto autostart = service.background_service_status()) service.yield_scheduler_lock(autostart->installed);
  }
  (void)service::spawn_scheduler(service);
  impl->spawn(service::system_status_task(service, impl->shared));
  impl->spawn(service_event_task(service.subscribe(), weak));

  service.refresh_settings();
  if (service.settings().mcp.enabled) impl->spawn(automatic_mcp_start(impl));

  return std::shared_ptr<ServiceBackend>(new ServiceBackend(std::move(impl)));
}

ServiceBackend::ServiceBackend(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

ServiceBackend::~ServiceBackend() {
  Impl& s = *impl_;
  s.service.stop_scheduler();
  s.stop_mcp_server();
  std::shared_ptr<crawler::Runtime> runtime;
  {
    std::lock_guard lock(s.runtime_mutex);
    runtime = std::move(s.runtime);
  }
  const auto service = s.service.weak();
  impl_.reset();
  retire_runtime(std::move(runtime), service);
}

bool ServiceBackend::wait_for_retired_runtimes(std::chrono::milliseconds limit) {
  return RetiringRuntimes::all().wait(limit);
}

std::string ServiceBackend::backend_kind() const { return "service"; }

// --- Notices, finished jobs and the schedule mirror ------------------------------

std::vector<Notice> ServiceBackend::take_notices() {
  // Asked for on the window's tick: what the last operations set aside is told with the rest.
  impl_->tell_set_aside();
  std::vector<Notice> notices = impl_->shared->notices.take_all();
  // The window's notice is its text; the record it came from is worded now.
  for (Notice& notice : notices) notice = Notice(notice.error, impl_->notice_text(notice), notice.warning);
  return notices;
}

std::string ServiceBackend::Impl::notice_text(const Notice& notice) const {
  return app::notice_text(notice, [this](const std::string& id) { return crawl_label(id); });
}

std::optional<std::string> ServiceBackend::Impl::crawl_label(const std::string& id) const {
  {
    std::lock_guard lock(labels_mutex);
    if (auto found = crawl_labels.find(id); found != crawl_labels.end()) return found->second;
  }
  auto open = service.get_crawl(id);
  if (!open) return std::nullopt;
  const core::CrawlConfig config = (*open)->file->config();
  if (config.start_urls.empty()) return std::nullopt;
  return config.start_urls.front();
}

std::string ServiceBackend::Impl::window_text(std::string_view message) const {
  return crawl_message_text(message, [this](const std::string& id) { return crawl_label(id); });
}

std::string ServiceBackend::Impl::error_text(const service::ServiceError& error) const {
  return service_error_text(error, [this](const std::string& id) { return crawl_label(id); });
}

std::vector<FinishedJob> ServiceBackend::take_finished_jobs() { return impl_->shared->finished_jobs.take_all(); }

void ServiceBackend::Impl::sync_schedules() {
  service.refresh_settings();
  follow_data_files();
  const std::vector<service::Schedule> list = service.list_schedules();
  std::map<std::string, core::Timestamp> snapshot;
  for (const service::Schedule& schedule : list) {
    if (auto time = result_time(schedule)) snapshot.emplace(schedule.id, *time);
  }
  {
    std::lock_guard lock(snapshot_mutex);
    if (schedule_snapshot) {
      for (const service::Schedule& schedule : list) {
        const auto time = result_time(schedule);
        if (!time) continue;
        const auto before = schedule_snapshot->find(schedule.id);
        if (before != schedule_snapshot->end() && before->second == *time) continue;
        const service::ScheduleResult& result = *schedule.last_result;
        push_finished_job(service::finished::Schedule{schedule.name, result.ok.value_or(false), regression_of(result)});
      }
    }
    schedule_snapshot = std::move(snapshot);
  }
  std::vector<service::ScheduleRow> rows;
  rows.reserve(list.size());
  for (const service::Schedule& schedule : list) {
    service::ScheduleRow row = service::schedule_row(service, schedule);
    // Soon stands for a next run the scheduler could not compute for a
    // schedule that never ran; the screens show that as not computed.
    if (std::holds_alternative<service::next_at::Soon>(row.next)) row.next = service::next_at::Unset{};
    rows.push_back(std::move(row));
  }
  std::lock_guard lock(schedules_mutex);
  schedules = std::move(rows);
}

void ServiceBackend::Impl::handle_service_event(const service::ServiceEvent& event) {
  namespace ev = service::event;
  auto schedule_label = [this](const std::string& id) {
    auto found = service.get_schedule(id);
    return found ? found->name : id;
  };
  if (const auto* job_event = std::get_if<ev::Mirror>(&event)) {
    // A retry names itself until the download it waits for ends; with
    // several downloads at once the next end clears it, and the next retry
    // says it again.
    std::lock_guard lock(activity_mutex);
    if (const auto* retry = std::get_if<mirror::event::Retrying>(&job_event->event)) {
      mirror_activity[job_event->job_id] = retry_activity_text(*retry);
    } else if (std::holds_alternative<mirror::event::Progress>(job_event->event)) {
      mirror_activity.erase(job_event->job_id);
    }
  } else if (const auto* finished = std::get_if<ev::MirrorFinished>(&event)) {
    {
      std::lock_guard lock(activity_mutex);
      mirror_activity.erase(finished->job_id);
    }
    if (!finished->job) return;
    const service::MirrorJob& job = *finished->job;
    const service::MirrorVerdict verdict = service::mirror_verdict(job);
    // Told as every program tells it (mirror_outcome.h): a quota stop
    // finished, a run that reached nothing failed.
    const service::MirrorJobStatus told = service::mirror_told_status(verdict.outcome);
    const bool completed = told == service::MirrorJobStatus::completed;
    const std::optional<std::string> verdict_error = mirror_verdict_text(verdict);
    if (!completed && told != service::MirrorJobStatus::failed) return;
    const std::string site = site_label(job);
    if (completed) {
      const std::uint64_t files = downloaded_files(job);
      const TextArg args[] = {arg("site", site), arg("n", std::to_string(files))};
      push_notice(false, translate_plural("app.notice.download_finished", files, args).str());
    } else if (verdict_error) {
      const TextArg args[] = {arg("site", site), arg("err", *verdict_error)};
      push_notice(true, translate("app.notice.download_failed_error", std::nullopt, args).str());
    } else if (const std::optional<std::string> error = mirror_job_error_text(job)) {
      const TextArg args[] = {arg("site", site), arg("err", *error)};
      push_notice(true, translate("app.notice.download_failed_error", std::nullopt, args).str());
    } else {
      const TextArg args[] = {arg("site", site)};
      push_notice(true, translate("app.notice.download_failed", std::nullopt, args).str());
    }
    // A scheduled run's download is announced by the run's own notification.
    for (const service::Schedule& schedule : service.list_schedules()) {
      if (schedule.last_result && schedule.last_result->mirror_job == job.id) return;
    }
    push_finished_job(service::finished::Download{site, downloaded_files(job), completed});
  } else if (const auto* started = std::get_if<ev::ScheduleStarted>(&event)) {
    const TextArg args[] = {arg("name", schedule_label(started->schedule_id))};
    push_notice(false, translate("app.notice.schedule_started", std::nullopt, args).str());
    sync_schedules();
  } else if (const auto* ended = std::get_if<ev::ScheduleFinished>(&event)) {
    const std::string label = schedule_label(ended->schedule_id);
    const char* key = !ended->ok                                        ? "app.notice.schedule_failed"
                      : (ended->changes && ended->changes->regression) ? "app.notice.schedule_regression"
                                                                        : "app.notice.schedule_finished";
    const TextArg args[] = {arg("name", label)};
    push_notice(!ended->ok, translate(key, std::nullopt, args).str());
    sync_schedules();
  }
}

// --- The desktop's small readers --------------------------------------------------

std::span<const FilterDefinition> ServiceBackend::filter_definitions() const { return analysis::filter_catalogue(); }

std::uint64_t ServiceBackend::data_revision() const {
  std::lock_guard lock(impl_->shared->crawl_state.mutex);
  return impl_->shared->crawl_state.progress.crawled;
}

std::string ServiceBackend::data_dir() const { return impl_->service.data_dir().string(); }

std::vector<std::string> ServiceBackend::recent_urls() const {
  std::lock_guard lock(impl_->gui_mutex);
  return impl_->gui.recent_urls;
}

std::optional<std::pair<std::string, core::CrawlConfig>> ServiceBackend::loaded_crawl_config() const {
  std::lock_guard lock(impl_->crawl_mutex);
  if (!impl_->crawl.crawl_id || !impl_->crawl.config) return std::nullopt;
  return std::pair{*impl_->crawl.crawl_id, *impl_->crawl.config};
}

std::optional<std::pair<std::string, std::string>> ServiceBackend::take_pending_open() {
  std::lock_guard lock(impl_->pending_mutex);
  return std::exchange(impl_->pending_open, std::nullopt);
}

Failable<void> ServiceBackend::set_pending_open(const std::string& first, const std::string& second) {
  std::lock_guard lock(impl_->pending_mutex);
  impl_->pending_open = std::pair{first, second};
  return {};
}

}  // namespace quarnel::app
