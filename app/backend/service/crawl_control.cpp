// Crawl control of the service backend: one crawl at a time, the mirror of
// its state and progress that the screens read without waiting, the channel
// of crawl events, and the shut-down that stops a crawl before the program
// quits.
#include <chrono>
#include <future>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>
#include <spdlog/spdlog.h>

#include "app/backend/service/form_login.h"
#include "app/backend/service/service_backend_impl.h"
#include "app/i18n/translate.h"
#include "store/writer_cache.h"

namespace quarnel::app {
namespace fs = std::filesystem;
namespace asio = boost::asio;

namespace {

constexpr auto kShutdownWait = std::chrono::seconds(5);

bool is_active(CrawlState state) {
  return state == CrawlState::running || state == CrawlState::paused || state == CrawlState::analysing;
}

using CrawlEvents = core::async::Broadcast<crawler::CrawlEvent>;

// Only analysis progress and log lines: state and progress come from the
// status task, which reads the service's crawl status.
asio::awaitable<void> forward_crawl_events(CrawlEventSender sender, service::CrawlEventReceiver receiver) {
  for (;;) {
    auto received = co_await receiver.receive();
    if (received.status == CrawlEvents::Status::closed) co_return;
    if (received.status != CrawlEvents::Status::value || !received.value) continue;
    const crawler::CrawlEvent& event = *received.value;
    if (!std::holds_alternative<crawler::event::AnalysisProgress>(event) &&
        !std::holds_alternative<crawler::event::Log>(event)) {
      continue;
    }
    if (!sender.send(event)) co_return;
  }
}

using StartResult = service::ServiceResult<std::pair<std::string, service::CrawlStatus>>;

service::Awaitable<StartResult> start_and_read_status(service::Service service, core::CrawlConfig config) {
  auto id = co_await service.start_crawl(std::move(config), std::nullopt, std::nullopt);
  if (!id) co_return core::fail(std::move(id).error());
  auto status = co_await service.crawl_status(*id);
  if (!status) co_return core::fail(std::move(status).error());
  co_return std::pair{std::move(*id), std::move(*status)};
}

enum class Control { pause, resume, stop };

// The detached step of pause, continue and stop: its failure is a notice.
service::Awaitable<void> control_crawl(service::Service service, std::shared_ptr<service::DesktopBackendState> shared,
                                       std::string id, Control control) {
  std::optional<service::ServiceError> error;
  switch (control) {
    case Control::pause:
      if (auto done = co_await service.pause_crawl(id); !done) error = done.error();
      break;
    case Control::resume:
      if (auto done = co_await service.resume_crawl(id); !done) error = done.error();
      break;
    case Control::stop:
      // A crawl that is no longer running (stopped before with URLs left)
      // has nothing to stop: that is no error to show. An analysing one
      // ends its analysis, which runs again when it is resumed.
      if (auto done = co_await service.stop_crawl(id); !done && done.error().kind != service::ServiceErrorKind::Conflict) {
        error = done.error();
      }
      break;
  }
  if (error) shared->notices.push_record(service::NoticeKind::control_failed, id, std::move(*error));
}

// The state the crawl ended in, as the window shows it (a run stopped with
// URLs left reads as paused, as the status task will show it); none when
// the wait failed.
service::Awaitable<std::optional<CrawlState>> stop_and_wait(service::Service service, std::string id) {
  (void)co_await service.stop_crawl(id);
  auto ended = co_await service.wait_for_crawl(id);
  if (!ended) co_return std::nullopt;
  if (auto status = co_await service.crawl_status(id)) co_return service::shown_state(*status);
  co_return *ended;
}

}  // namespace

// --- The mirror ---------------------------------------------------------------------

void ServiceBackend::Impl::set_mirror(CrawlState state, const CrawlProgress& progress, bool stopped,
                                      std::optional<service::ToldState> told) {
  std::lock_guard lock(shared->crawl_state.mutex);
  shared->crawl_state.state = state;
  shared->crawl_state.stopped = stopped;
  shared->crawl_state.told = told ? std::move(*told) : service::told_without_file(state, stopped);
  shared->crawl_state.progress = progress;
  shared->crawl_state.memory_bytes = progress.memory_bytes;
}

CrawlState ServiceBackend::Impl::mirrored_state() const {
  std::lock_guard lock(shared->crawl_state.mutex);
  return shared->crawl_state.state;
}

service::ToldState ServiceBackend::Impl::mirrored_told() const {
  std::lock_guard lock(shared->crawl_state.mutex);
  return shared->crawl_state.told;
}

bool ServiceBackend::Impl::mirrored_stopped() const {
  std::lock_guard lock(shared->crawl_state.mutex);
  return shared->crawl_state.stopped;
}

void ServiceBackend::Impl::send_state(CrawlState state) const {
  (void)events_tx.send(crawler::event::StateChanged{state});
}

void ServiceBackend::Impl::drop_open_store() {
  std::lock_guard lock(store_mutex);
  open_store.reset();
}

void ServiceBackend::Impl::load_crawl(const std::string& id, const service::CrawlStatus& status,
                                      std::optional<core::CrawlConfig> config) {
  if (!status.config.start_urls.empty()) {
    std::lock_guard lock(labels_mutex);
    crawl_labels.insert_or_assign(id, status.config.start_urls.front());
  }
  std::optional<store::FileIdentity> file;
  if (auto open = service.get_crawl(id); open && (*open)->file) file = (*open)->file->identity();
  {
    std::lock_guard lock(crawl_mutex);
    crawl.crawl_id = id;
    crawl.crawl_path = status.file;
    crawl.crawl_file = file;
    crawl.config = std::move(config);
  }
  {
    std::lock_guard lock(shared->mutex);
    shared->shown_crawl = id;
  }
  drop_open_store();
  const CrawlState shown = service::shown_state(status);
  set_mirror(shown, service::shown_progress(status), service::stopped_short(status), status.told);
  send_state(shown);
  auto events = service.subscribe_crawl_events(id);
  // Without a subscription the crawl shows without log and analysis lines.
  if (events) spawn(forward_crawl_events(events_tx, std::move(*events)));
}

void ServiceBackend::Impl::clear_crawl() {
  {
    std::lock_guard lock(crawl_mutex);
    crawl = CrawlSlot{};
  }
  {
    std::lock_guard lock(shared->mutex);
    shared->shown_crawl.reset();
  }
  drop_open_store();
  set_mirror(CrawlState::idle, CrawlProgress{});
  send_state(CrawlState::idle);
}

// --- Operations -------------------------------------------------------------------------

Failable<std::string> ServiceBackend::start_crawl(core::CrawlConfig config) {
  Impl& s = *impl_;
  // The login comes first, while the crawl shown so far is still shown: the
  // user may take minutes in the window.
  if (wants_form_login(config)) {
    auto login = s.login_cookies(config);
    if (login) {
      auto& cookies = std::get<core::AuthConfig::Cookies>(config.auth->method).cookies;
      cookies = merge_login_cookies(cookies, *login);
    } else {
      const TextArg args[] = {arg("reason", login.error())};
      s.push_warning(translate("app.notice.login_window_failed", std::nullopt, args).str());
    }
  }
  {
    // Held while the previous crawl stops, so two starts never overlap.
    std::lock_guard lock(s.crawl_mutex);
    if (s.crawl.crawl_id && is_active(s.mirrored_state()) && !s.mirrored_stopped()) {
      (void)s.run(s.service.stop_crawl(*s.crawl.crawl_id));
    }
  }
  // Until the new crawl is loaded the status task follows no crawl: the
  // crawl shown so far would otherwise be reported as it is (finished) over
  // the start, and its end announced a second time.
  {
    std::lock_guard lock(s.shared->mutex);
    s.shared->shown_crawl.reset();
  }
  s.set_mirror(CrawlState::running, CrawlProgress{});
  s.send_state(CrawlState::running);
  const std::string start_url = config.start_urls.empty() ? std::string() : config.start_urls.front();

  auto started = s.run(start_and_read_status(s.service, config));
  if (!started) {
    std::optional<std::string> loaded;
    {
      std::lock_guard lock(s.crawl_mutex);
      loaded = s.crawl.crawl_id;
    }
    if (loaded) {
      std::lock_guard lock(s.shared->mutex);
      s.shared->shown_crawl = loaded;
    }
    const CrawlState shown = loaded ? CrawlState::finished : CrawlState::idle;
    {
      std::lock_guard lock(s.shared->crawl_state.mutex);
      s.shared->crawl_state.state = shown;
      s.shared->crawl_state.stopped = false;
      s.shared->crawl_state.told = service::told_without_file(shown, false);
    }
    s.send_state(shown);
    return core::fail(s.error_text(started.error()));
  }
  s.load_crawl(started->first, started->second, std::move(config));
  if (!start_url.empty()) {
    std::lock_guard lock(s.gui_mutex);
    s.gui.add_recent_url(start_url);
    s.save_gui_settings_or_tell_locked();
  }
  return started->first;
}

std::uint64_t ServiceBackend::loaded_crawl_writer_cache_bytes() {
  auto id = impl_->loaded_crawl_id();
  if (!id) return 0;
  auto open = impl_->service.get_crawl(*id);
  if (!open) return 0;
  return store::writer_cache_bytes(*(*open)->file);
}

void ServiceBackend::pause_crawl() {
  auto id = impl_->loaded_crawl_id();
  if (id) impl_->spawn(control_crawl(impl_->service, impl_->shared, *id, Control::pause));
}

void ServiceBackend::unpause_crawl() {
  auto id = impl_->loaded_crawl_id();
  if (id) impl_->spawn(control_crawl(impl_->service, impl_->shared, *id, Control::resume));
}

void ServiceBackend::stop_crawl() {
  auto id = impl_->loaded_crawl_id();
  if (id) impl_->spawn(control_crawl(impl_->service, impl_->shared, *id, Control::stop));
}

CrawlState ServiceBackend::crawl_state() const { return impl_->mirrored_state(); }

bool ServiceBackend::crawl_stopped() const { return impl_->mirrored_stopped(); }

service::ToldState ServiceBackend::crawl_told() const { return impl_->mirrored_told(); }

std::optional<std::string> ServiceBackend::current_crawl_id() const {
  std::lock_guard lock(impl_->crawl_mutex);
  return impl_->crawl.crawl_id;
}

CrawlProgress ServiceBackend::crawl_progress() const {
  std::lock_guard lock(impl_->shared->crawl_state.mutex);
  CrawlProgress progress = impl_->shared->crawl_state.progress;
  // The crawl's own figure, else the program's memory use.
  progress.memory_bytes = impl_->shared->crawl_state.memory_bytes;
  return progress;
}

CrawlEventReceiver ServiceBackend::take_crawl_events() {
  std::lock_guard lock(impl_->events_rx_mutex);
  if (!impl_->events_rx) return CrawlEventReceiver();
  CrawlEventReceiver receiver = std::move(*impl_->events_rx);
  impl_->events_rx.reset();
  return receiver;
}

void ServiceBackend::clear_crawl() { impl_->clear_crawl(); }

Failable<std::vector<std::string>> ServiceBackend::load_url_list(const std::string& path) {
  auto urls = impl_->run(impl_->service.load_url_list(fs::path(path)));
  if (!urls) return core::fail(service_error_text(urls.error()));
  return std::move(*urls);
}

void ServiceBackend::shutdown() {
  Impl& s = *impl_;
  s.service.stop_scheduler();
  s.stop_mcp_server();
  const auto id = s.loaded_crawl_id();
  if (id) {
    const CrawlState state = s.mirrored_state();
    // A stopped crawl has no job to end.
    if ((state == CrawlState::running || state == CrawlState::paused) && !s.mirrored_stopped()) {
      // The wait owns its service handle: after the time limit it goes on alone.
      auto ended = asio::co_spawn(asio::make_strand(s.executor), stop_and_wait(s.service, *id), asio::use_future);
      if (ended.wait_for(kShutdownWait) == std::future_status::ready) {
        if (auto final_state = ended.get()) {
          std::lock_guard lock(s.shared->crawl_state.mutex);
          s.shared->crawl_state.state = *final_state;
        }
      }
    }
  }
  s.close_idle_crawls();
  std::lock_guard lock(s.gui_mutex);
  s.save_gui_settings_or_tell_locked();
}

void ServiceBackend::Impl::close_idle_crawls() {
  // Every crawl not running is closed before the program ends, as the
  // console closes its own: the file and its plug-in store are then whole
  // alone, with no -wal or -shm left beside them. A crawl whose file was
  // deleted, moved away or replaced under it gets its last writes into the
  // file it holds, and nothing of its own stays under a name that names
  // nothing now, or another file.
  std::vector<std::string> idle;
  for (const auto& crawl : service.open_crawls()) {
    if (!crawl->busy()) idle.push_back(crawl->id);
  }
  if (idle.empty()) return;
  drop_open_store();
  for (const std::string& id : idle) {
    if (auto closed = run(service.close_crawl(id)); !closed) {
      spdlog::warn("crawl '{}' not closed: {}", id, closed.error().message);
    }
  }
}

}  // namespace quarnel::app
