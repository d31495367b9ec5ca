// One row of the website-download list, built from a mirror job of the
// service and the latest activity text of that job.
#pragma once

#include <string>

#include "app/backend/mirror_records.h"
#include "service/mirror/mirror_jobs.h"

namespace quarnel::app {

// What a job shows when the program was closed while it ran and it has no
// error of its own.
inline constexpr std::string_view kInterruptedDownload = "Interrupted: the app was closed while this download ran";

MirrorJobRow build_mirror_job_row(const service::MirrorJob& job, const std::string& activity);

// The activity line of a job whose download waits for another try: which
// address, the error, and the attempt against the limit.
std::string retry_activity_text(const mirror::event::Retrying& retry);

}  // namespace quarnel::app
