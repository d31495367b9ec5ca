// `schedule list|add|remove|run|os-task` and `run-schedule`: schedules kept
// in the settings, fired by the scheduler loop or at once from here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "cli/args.h"
#include "cli/commands/cli_context.h"
#include "cli/commands/cli_error.h"
#include "service/schedules/schedule.h"

namespace quarnel::cli {

// "daily HH:MM" | "weekly DAY HH:MM" | "every Nh" | "once YYYY-MM-DDTHH:MM",
// checked as the service checks a schedule.
core::Result<service::ScheduleSpec, CliError> parse_schedule_when(std::string_view text);
std::string format_schedule_when(const service::ScheduleSpec& spec);
// "crawl (profile P)", "crawl" or "mirror URL".
std::string format_schedule_action(const service::ScheduleAction& action);
// The schedule as listings show it: credentials masked.
service::Schedule redact_schedule(const service::Schedule& schedule);
// The change summary as the console prints it, its verdict last.
std::vector<std::string> change_summary_lines(const service::ChangeSummary& summary);
Done print_change_summary(const service::ChangeSummary& summary);

boost::asio::awaitable<Answer> cmd_schedule_group(const ScheduleCommand& command, const CliContext& context);
boost::asio::awaitable<Answer> cmd_run_schedule(const std::string& id, const CliContext& context);

}  // namespace quarnel::cli
