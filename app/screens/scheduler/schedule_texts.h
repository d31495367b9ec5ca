// The texts of a schedule row: how often it runs, when it runs next, what it
// exports, the pair of crawls its compare button opens, and the change
// summary's reason labels.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "service/schedules/schedule_rows.h"

namespace quarnel::app::screens {

std::string cadence_text(const service::ScheduleSpec& spec);
// What the run starts from: "Profile: <name>" in the window's language for a
// crawl of a saved profile, else the row's start address.
std::string target_text(const service::ScheduleRow& row);
std::string next_run_text(const service::NextRun& next);
// "None" for no export, else "<FORMAT>: <what>" joined with ", ".
std::string exports_text(const std::vector<service::ScheduleExportLabel>& exports);
std::vector<std::string> export_entry_texts(const std::vector<service::ScheduleExportLabel>& exports);
// The crawl of the run before, then the crawl of the last run; none when
// either is missing or both are the same crawl.
std::optional<std::pair<std::string, std::string>> schedule_compare_pair(const service::ScheduleRow& row);
// The label of a regression reason; an unknown id unchanged.
std::string change_reason_label(std::string_view reason);
// The change summary's verdict (the summary's own rule) and its text.
using analysis::ChangeVerdict;
using analysis::change_verdict;
std::string_view change_verdict_key(ChangeVerdict verdict);
// A run's result as the window's language says it, from what the result
// records (whether it ended and well, its crawl or download, the files it
// wrote), never from the scheduler's own English sentence, which stays for
// the console and the settings file: "Running", "Crawl <id> finished, <n>
// export files", "Download <id> completed", "Failed"; a failed run, or one
// whose imports failed, adds the scheduler's words of why.
std::string run_result_text(const service::ScheduleResult& result);

}  // namespace quarnel::app::screens
