#include "app/backend/service/mirror_rows.h"

#include <algorithm>

#include "app/i18n/translate.h"

namespace quarnel::app {

MirrorJobRow build_mirror_job_row(const service::MirrorJob& job, const std::string& activity) {
  using service::MirrorJobStatus;
  MirrorJobRow row;
  row.id = job.id;
  const auto& urls = job.options.urls;
  if (urls.size() == 1) {
    row.target = urls.front();
  } else if (urls.size() > 1) {
    row.target = urls.front() + " (+" + std::to_string(urls.size() - 1) + " more)";
  }
  row.folder = job.options.directory_prefix.string();
  row.activity = activity;
  row.error = job.error;
  if (!row.error && job.status == MirrorJobStatus::interrupted) row.error = std::string(kInterruptedDownload);
  if (job.report && job.report->root_index_path) row.offline_index = job.report->root_index_path->string();
  if (job.report) {
    for (const mirror::FailureRecord& failure : job.report->failures) row.failed_files.push_back({failure.url, failure.error});
  }
  row.files = job.progress.files;
  row.bytes = job.progress.bytes;
  const std::uint64_t planned = job.progress.files + job.progress.queued;
  const float share = planned == 0 ? 0.0f
                                   : static_cast<float>(job.progress.files) * 100.0f / static_cast<float>(planned);
  switch (job.status) {
    case MirrorJobStatus::running:
      row.percent = std::min(share, 99.0f);
      row.state = 1;
      break;
    case MirrorJobStatus::completed:
      row.percent = 100.0f;
      row.state = 2;
      break;
    case MirrorJobStatus::cancelled:
    case MirrorJobStatus::interrupted:
      row.percent = share;
      row.state = 3;
      break;
    case MirrorJobStatus::failed:
      row.percent = share;
      row.state = 4;
      break;
  }
  return row;
}

std::string retry_activity_text(const mirror::event::Retrying& retry) {
  const std::string attempt = std::to_string(retry.attempt);
  if (retry.tries == 0) {
    const TextArg args[] = {arg("url", retry.url), arg("attempt", attempt), arg("error", retry.error)};
    return translate("download.job.retrying_unlimited", std::nullopt, args).str();
  }
  const TextArg args[] = {arg("url", retry.url), arg("attempt", attempt), arg("tries", std::to_string(retry.tries)),
                          arg("error", retry.error)};
  return translate("download.job.retrying", std::nullopt, args).str();
}

}  // namespace quarnel::app
