/*
 * Builds the row the download list shows for a job and words the causes of failures in the user's
 * language. Figures can come from three places: the job's own record, the state file in its
 * folder, and what an earlier run had saved before a resume. The reading of the state file is kept
 * apart from the row building, because list_mirrors builds rows while it holds the figures lock
 * and leaves the disk to the blocking pool. The wording functions return no text when a cause
 * can't be worded, and their callers then fall back to the stored message.
 */
#include "app/backend/service/mirror_rows.h"

#include <algorithm>

#include "app/backend/service/service_error_text.h"
#include "app/i18n/translate.h"
#include "core/fs/confined_folder.h"
#include "mirror/run_state.h"

namespace quarnel::app {

// Gives no figures when the folder can't be opened or its state can't be read; the row then keeps
// the record's figures.
std::optional<service::MirrorProgress> stored_mirror_figures(const std::filesystem::path& folder) {
  auto opened = core::fs::ConfinedFolder::open(folder);
  if (!opened) return std::nullopt;
  const std::optional<mirror::State> state = mirror::read_state_json(*opened);
  if (!state) return std::nullopt;
  service::MirrorProgress figures;
  figures.files = state->files.size();
  for (const mirror::FileEntry& file : state->files) figures.bytes += file.size;
  // The queue of a finished state is not counted as work still to do.
  if (!state->finished) figures.queued = state->queue.size();
  return figures;
}

MirrorJobRow build_mirror_job_row(const service::MirrorJob& job, const std::string& activity,
                                  const ExtraMirrorFigures& extra) {
  using service::MirrorJobStatus;
  MirrorJobRow row;
  row.id = job.id;
  const auto& urls = job.options.urls;
  if (urls.size() == 1) {
    row.target = urls.front();
  } else if (urls.size() > 1) {
    // With three addresses the row names the first and counts 2 more; the same number picks the
    // plural form.
    const std::size_t more = urls.size() - 1;
    const TextArg args[] = {arg("url", urls.front()), arg("n", std::to_string(more))};
    row.target = translate_plural("download.job.more_addresses", more, args).str();
  }
  row.folder = job.options.directory_prefix.string();
  row.activity = activity;
  // The order decides which text wins: the job's recorded error, then the interrupted notice, and
  // only at the end the verdict's text.
  row.error = mirror_job_error_text(job);
  if (!row.error && job.status == MirrorJobStatus::interrupted) row.error = translate(kInterruptedDownload).str();
  if (job.report && job.report->root_index_path) row.offline_index = job.report->root_index_path->string();
  if (job.report) {
    for (const mirror::FailureRecord& failure : job.report->failures) {
      row.failed_files.push_back({failure.url, failed_file_reason(failure)});
    }
    for (const mirror::FailureRecord& cut : job.report->links_cut) row.links_cut.push_back({cut.url, cut.error});
  }
  service::MirrorProgress progress = job.progress;
  // The state file replaces the record's figures, queue included, only when it holds more files.
  // With 10 in the record, a stored 25 is taken, while a stored 10 changes nothing.
  if (job.status == MirrorJobStatus::interrupted && extra.stored && extra.stored->files > progress.files) {
    progress = *extra.stored;
  }
  // Added after the choice above, so the earlier run's files count whichever source won, and
  // before the share is worked out. With 30 carried, 10 fetched and 10 queued, 40 of 50 gives 80
  // percent.
  if (extra.carried) {
    progress.files += extra.carried->files;
    progress.bytes += extra.carried->bytes;
  }
  row.files = progress.files;
  row.bytes = progress.bytes;
  const std::uint64_t planned = progress.files + progress.queued;
  // A job with nothing fetched or queued yet shows 0 rather than dividing by zero.
  const float share = planned == 0 ? 0.0f
                                   : static_cast<float>(progress.files) * 100.0f / static_cast<float>(planned);
  // The state the job is told in (service/mirror/mirror_outcome.h), as
  // the console and MCP give it: a job none of whose downloads came, or
  // that reached nothing, shows failed, saying why; one stopped at its
  // quota, as asked, finished. One with some failed shows finished, its
  // failed files listed.
  const service::MirrorVerdict verdict = service::mirror_verdict(job);
  switch (service::mirror_told_status(verdict.outcome)) {
    case MirrorJobStatus::running:
      // An empty queue makes the share 100 while the job still runs; the cap keeps the bar short
      // of full until the job is told completed.
      row.percent = std::min(share, 99.0f);
      row.state = 1;
      break;
    case MirrorJobStatus::completed:
      // Set outright, since a run stopped at its quota may still have a queue and a lower share.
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
  // Whether it can go on is the record's, not the told state's: a run
  // stopped at its quota is told finished, and its queue is left for a
  // resume, as the console's -c goes on with it.
  row.resumable = job.status == MirrorJobStatus::cancelled || job.status == MirrorJobStatus::interrupted;
  if (!row.error) row.error = mirror_verdict_text(verdict);
  return row;
}

std::optional<std::string> mirror_verdict_text(const service::MirrorVerdict& verdict) {
  if (verdict.outcome == service::MirrorOutcome::every_download_failed) return downloads_failed_text(verdict);
  // The text needs the skipped address and its reason, so without that record there is no text.
  if (verdict.outcome == service::MirrorOutcome::nothing_reached && verdict.first_start_skip) {
    const TextArg args[] = {arg("url", verdict.first_start_skip->url),
                            arg("reason", failed_file_reason(*verdict.first_start_skip))};
    return translate("download.job.nothing_reached", std::nullopt, args).str();
  }
  return std::nullopt;
}

std::string downloads_failed_text(const service::MirrorVerdict& verdict) {
  const TextArg args[] = {arg("n", std::to_string(verdict.failed)), arg("total", std::to_string(verdict.reached))};
  return translate("download.job.downloads_failed", std::nullopt, args).str();
}

// Words a cause only when it has the detail its text needs: a status for http_status, a system
// reason for the two file causes.
std::optional<std::string> mirror_cause_text(const std::optional<std::string>& cause,
                                             std::optional<std::uint32_t> status,
                                             std::optional<std::int64_t> system_error) {
  if (!cause) return std::nullopt;
  const auto system_reason = [&] { return stored_system_cause_text(system_error); };
  if (*cause == "http_status") {
    if (!status) return std::nullopt;
    const TextArg args[] = {arg("status", std::to_string(*status))};
    return translate("download.job.cause.http_status", std::nullopt, args).str();
  }
  if (*cause == "file_error" || *cause == "output_unwritable") {
    const std::optional<std::string> reason = system_reason();
    if (!reason) return std::nullopt;
    const TextArg args[] = {arg("cause", *reason)};
    return translate("download.job.cause." + *cause, std::nullopt, args).str();
  }
  // Every other cause the tables word takes no argument.
  const std::string key = "download.job.cause." + *cause;
  // Looked up in English whatever the current language, so whether a cause counts as known doesn't
  // change with the locale.
  if (resolve_locale("en", key)) return translate(key).str();
  return std::nullopt;
}

std::string failed_file_reason(const mirror::FailureRecord& failure) {
  std::optional<std::string> worded = mirror_cause_text(failure.cause, failure.status, failure.system_error);
  // The stored message says the kept page itself.
  if (!worded) return failure.error;
  if (!failure.content_saved) return std::move(*worded);
  const TextArg args[] = {arg("reason", *worded)};
  return translate("download.job.content_saved", std::nullopt, args).str();
}

// No HTTP status is passed on, so a job whose cause is http_status shows its stored error.
std::optional<std::string> mirror_job_error_text(const service::MirrorJob& job) {
  if (!job.error) return std::nullopt;
  return mirror_cause_text(job.error_cause, std::nullopt, job.error_system_error).value_or(*job.error);
}

std::string retry_activity_text(const mirror::event::Retrying& retry) {
  const std::string attempt = std::to_string(retry.attempt);
  const std::string error = mirror_cause_text(retry.cause, retry.status, retry.system_error).value_or(retry.error);
  // Zero tries means no limit, so that text leaves out the total.
  if (retry.tries == 0) {
    const TextArg args[] = {arg("url", retry.url), arg("attempt", attempt), arg("error", error)};
    return translate("download.job.retrying_unlimited", std::nullopt, args).str();
  }
  const TextArg args[] = {arg("url", retry.url), arg("attempt", attempt), arg("tries", std::to_string(retry.tries)),
                          arg("error", error)};
  return translate("download.job.retrying", std::nullopt, args).str();
}

}  // namespace quarnel::app
