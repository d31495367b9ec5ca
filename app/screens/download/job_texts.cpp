/*
 * Turns a job's record into the state, texts and addresses its row shows, keeping nothing between
 * calls. The address of the offline copy builds on the expanded folder, so both name the same
 * place.
 */
#include "app/screens/download/job_texts.h"

#include <cmath>

#include "core/url/iri_form.h"

namespace quarnel::app::screens {

// The record holds the state as a plain number. Anything above 4 is lowered to it, so an unknown 9
// reads as failed.
JobState job_state(const MirrorJobRow& job) { return static_cast<JobState>(std::min<std::uint8_t>(job.state, 4)); }

bool job_ended(const MirrorJobRow& job) {
  const JobState state = job_state(job);
  return state == JobState::finished || state == JobState::cancelled || state == JobState::failed;
}

std::string_view job_state_key(JobState state) {
  switch (state) {
    case JobState::queued: return "download.job.queued";
    case JobState::running: return "download.job.running";
    case JobState::finished: return "download.job.finished";
    case JobState::cancelled: return "download.job.cancelled";
    case JobState::failed: return "download.job.failed";
  }
  return {};
}

std::string job_folder_text(std::string_view folder, const std::optional<std::string>& home) {
  // Only the "~" is dropped, so "~/sites" with a home of /home/me becomes /home/me/sites. A form
  // such as "~other/x" is not the user's own home and stays as it is.
  if (home && (folder == "~" || folder.starts_with("~/"))) return *home + std::string(folder.substr(1));
  return std::string(folder);
}

std::string offline_entry_url(const MirrorJobRow& job, const std::optional<std::string>& home) {
  if (job.offline_index) return "file://" + *job.offline_index;
  std::string_view start = job.target;
  // Only the part before the first space counts as the start address.
  if (const std::size_t space = start.find(' '); space != std::string_view::npos) start = start.substr(0, space);
  std::string_view piece;
  if (const std::size_t at = start.find("//"); at != std::string_view::npos) {
    piece = start.substr(at + 2);
    if (const std::size_t next = piece.find("//"); next != std::string_view::npos) piece = piece.substr(0, next);
  }
  while (!piece.empty() && piece.back() == '/') piece.remove_suffix(1);
  std::string folder = job_folder_text(job.folder, home);
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  return "file://" + folder + "/" + std::string(piece) + "/index.html";
}

std::string percent_text(float percent) {
  // nearbyint keeps the default rounding: halves go to the even neighbour.
  return std::to_string(static_cast<long long>(std::nearbyint(static_cast<double>(percent)))) + "%";
}

std::string failed_file_line(const MirrorFailedFile& file) {
  return core::iri_form(file.url) + " \u2014 " + file.error;
}

}  // namespace quarnel::app::screens
