// Website downloads from the desktop: the request checked in front of the
// service's start, the job list the screen reads without waiting, and
// cancel and remove, whose failures become notices.
#include <algorithm>

#include "app/backend/service/expand_home.h"
#include "app/backend/service/mirror_rows.h"
#include "app/backend/service/service_backend_impl.h"
#include "app/i18n/translate.h"
#include "core/text/unicode.h"

namespace quarnel::app {
namespace {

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
  const std::string folder(core::text::trim_white_space(options.directory_prefix.string()));
  options.directory_prefix = expand_home(folder);
  auto id = s.run(s.service.start_mirror_job(std::move(options)));
  if (!id) return core::fail(service_error_text(id.error()));
  refresh_mirror_table(s);
  return std::move(*id);
}

void ServiceBackend::cancel_mirror(const std::string& job_id) {
  if (auto done = impl_->service.cancel_mirror_job(job_id); !done) impl_->push_notice(true, done.error().message);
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
  for (const service::MirrorJob& job : jobs) {
    const auto found = activity.find(job.id);
    rows.push_back(build_mirror_job_row(job, found == activity.end() ? std::string() : found->second));
  }
  return rows;
}

void ServiceBackend::remove_mirror(const std::string& job_id) {
  if (auto done = impl_->service.remove_mirror_job(job_id); !done) impl_->push_notice(true, done.error().message);
  refresh_mirror_table(*impl_);
}

void ServiceBackend::clear_finished_mirrors() {
  // Running jobs are refused by the service and stay.
  for (const service::MirrorJob& job : impl_->service.list_mirror_jobs()) (void)impl_->service.remove_mirror_job(job.id);
  refresh_mirror_table(*impl_);
}

}  // namespace quarnel::app
