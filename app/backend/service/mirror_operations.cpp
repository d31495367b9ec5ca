// Website downloads from the desktop: the request checked in front of the
// service's start, the job list the screen reads without waiting, and
// cancel and remove, whose failures become notices.
#include <algorithm>

#include "app/backend/service/mirror_rows.h"
#include "app/backend/service/service_backend_impl.h"
#include "app/i18n/translate.h"
#include "core/text/unicode.h"
#include "service/mirror/mirror_paths.h"
#include "service/runtime/blocking.h"

namespace quarnel::app {
namespace {

namespace fs = std::filesystem;

// Reads the state file of an interrupted job off the UI thread; the list
// shows the figures from its next read on.
service::Awaitable<void> read_stored_figures(std::weak_ptr<ServiceBackend::Impl> weak, service::Service service,
                                             std::string id, fs::path folder) {
  auto read = [folder]() -> service::ServiceResult<std::optional<service::MirrorProgress>> {
    return stored_mirror_figures(folder);
  };
  auto figures = co_await service::on_blocking_pool(service.blocking(), std::move(read));
  auto impl = weak.lock();
  if (!impl || !figures) co_return;  // a pool that takes no work leaves the record's figures
  std::lock_guard lock(impl->figures_mutex);
  impl->stored_figures.insert_or_assign(id, *figures);
}

void refresh_mirror_table(ServiceBackend::Impl& s) {
  auto jobs = s.service.mirror_jobs();
  std::lock_guard lock(s.shared->mutex);
  s.shared->download_list = std::move(jobs);
}

}  // namespace

Failable<std::string> ServiceBackend::start_mirror(MirrorOptions options) {
  Impl& s = *impl_;
  std::erase_if(options.urls, [](const std::string& url) { return core::text::trim_white_space(url).empty(); });
  if (options.urls.empty()) return core::fail(translate("backend.error.no_url").str());
  for (const std::string& url : options.urls) {
    if (!url.starts_with("http://") && !url.starts_with("https://")) {
      return core::fail(translate("backend.error.url_scheme").str());
    }
  }
  // The folder and the cookies file as typed: the service reads a leading
  // "~" as the home folder where it makes them full (make_mirror_paths_absolute).
  options.directory_prefix = std::string(core::text::trim_white_space(options.directory_prefix.string()));
  if (options.load_cookies) {
    const std::string cookies(core::text::trim_white_space(options.load_cookies->string()));
    options.load_cookies = cookies.empty() ? std::nullopt : std::optional<fs::path>(cookies);
  }
  auto id = s.run(s.service.start_mirror_job(std::move(options)));
  if (!id) return core::fail(service_error_text(id.error()));
  refresh_mirror_table(s);
  return std::move(*id);
}

void ServiceBackend::cancel_mirror(const std::string& job_id) {
  if (auto done = impl_->service.cancel_mirror_job(job_id); !done) {
    impl_->push_notice(true, impl_->error_text(done.error()));
  }
}

std::vector<MirrorJobRow> ServiceBackend::list_mirrors() {
  std::vector<service::MirrorJob> jobs;
  {
    std::lock_guard lock(impl_->shared->mutex);
    jobs = impl_->shared->download_list;
  }
  std::map<std::string, std::string> activity;
  {
    std::lock_guard lock(impl_->activity_mutex);
    activity = impl_->mirror_activity;
  }
  // Newest start first, as the service lists its jobs.
  std::stable_sort(jobs.begin(), jobs.end(),
                   [](const service::MirrorJob& a, const service::MirrorJob& b) { return a.started_at > b.started_at; });
  std::vector<MirrorJobRow> rows;
  rows.reserve(jobs.size());
  std::lock_guard figures_lock(impl_->figures_mutex);
  for (const service::MirrorJob& job : jobs) {
    ExtraMirrorFigures extra;
    if (job.status == service::MirrorJobStatus::interrupted) {
      const auto [stored, asked_now] = impl_->stored_figures.try_emplace(job.id);
      if (asked_now) {
        impl_->spawn(read_stored_figures(impl_, impl_->service, job.id, job.options.directory_prefix));
      }
      extra.stored = stored->second;
    }
    if (const auto carried = impl_->carried_figures.find(job.id); carried != impl_->carried_figures.end()) {
      extra.carried = carried->second;
    }
    const auto found = activity.find(job.id);
    rows.push_back(build_mirror_job_row(job, found == activity.end() ? std::string() : found->second, extra));
  }
  return rows;
}

Failable<std::string> ServiceBackend::resume_mirror(const std::string& job_id) {
  Impl& s = *impl_;
  auto job = s.service.get_mirror_job(job_id);
  if (!job) return core::fail(service_error_text(job.error()));
  // What the job had saved: the row shows it, and the new run counts on from it.
  MirrorJobRow before;
  for (const MirrorJobRow& row : list_mirrors()) {
    if (row.id == job_id) before = row;
  }
  if (!before.resumable || s.service.is_mirror_job_running(job_id)) {
    return core::fail(translate("backend.error.not_resumable").str());
  }
  // The registry's options name the job's folder: the engine there goes on
  // from its state file, as a second console run into the folder does. A
  // folder kept relative would be this window's folder's, not the job's.
  if (auto kept = service::refuse_relative_mirror_paths(job->options, "start the download again from its folder");
      !kept) {
    return core::fail(service_error_text(kept.error()));
  }
  auto resumed = start_mirror(job->options);
  if (!resumed) return resumed;
  {
    std::lock_guard lock(s.figures_mutex);
    service::MirrorProgress carried;
    carried.files = before.files;
    carried.bytes = before.bytes;
    s.carried_figures.insert_or_assign(*resumed, carried);
    s.stored_figures.erase(job_id);
  }
  // The new job stands in the old one's place.
  (void)s.service.remove_mirror_job(job_id);
  refresh_mirror_table(s);
  return resumed;
}

void ServiceBackend::remove_mirror(const std::string& job_id) {
  if (auto done = impl_->service.remove_mirror_job(job_id); !done) {
    impl_->push_notice(true, impl_->error_text(done.error()));
  }
  refresh_mirror_table(*impl_);
}

void ServiceBackend::clear_finished_mirrors() {
  // Running jobs are refused by the service and stay.
  for (const service::MirrorJob& job : impl_->service.list_mirror_jobs()) (void)impl_->service.remove_mirror_job(job.id);
  refresh_mirror_table(*impl_);
}

}  // namespace quarnel::app
