// What a download job's row derives from its record: the folder with a
// leading "~" expanded, the address that opens a finished copy in the
// browser, the percentage text and the state's label and colour role.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/backend/mirror_records.h"

namespace quarnel::app::screens {

enum class JobState : std::uint8_t { queued = 0, running = 1, finished = 2, cancelled = 3, failed = 4 };
JobState job_state(const MirrorJobRow& job);
bool job_ended(const MirrorJobRow& job);
std::string_view job_state_key(JobState state);

// "~" alone or a leading "~/" with HOME's value; anything else unchanged.
std::string job_folder_text(std::string_view folder, const std::optional<std::string>& home);
// "file://" and the entry page when known, else the folder, "/", the start
// address after its "//" and "/index.html".
std::string offline_entry_url(const MirrorJobRow& job, const std::optional<std::string>& home);
// Rounded half to even, then "%".
std::string percent_text(float percent);
// A failed file as a person reads it: its address in its IRI form, a dash,
// the error.
std::string failed_file_line(const MirrorFailedFile& file);

}  // namespace quarnel::app::screens
