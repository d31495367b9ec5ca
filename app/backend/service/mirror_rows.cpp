#include "app/backend/service/mirror_rows.h"

#include <algorithm>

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

}  // namespace quarnel::app
