// `schedule os-task`: the operating system's own task for a schedule (a
// launchd agent, a crontab line, a Task Scheduler task) that starts
// `run-schedule ID` at the schedule's times; printed, or installed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/args.h"
#include "cli/commands/cli_context.h"
#include "cli/commands/cli_error.h"
#include "core/json/json.h"
#include "service/schedules/schedule.h"
#include "service/service.h"

namespace quarnel::cli {

enum class OsPlatform : std::uint8_t { mac_os, windows, linux };
std::string_view os_platform_label(OsPlatform platform);

struct OsTask {
  OsPlatform platform = OsPlatform::linux;
  std::string definition;
  std::optional<std::filesystem::path> file_path;
  std::vector<std::string> install_commands;
  std::vector<std::string> remove_commands;
  std::vector<std::string> notes;
  // Why the entry would not run at the schedule's own times (not in JSON):
  // such an entry is printed with its note but never installed.
  std::optional<std::string> inexact;
};

// "'...'" with each "'" written "'\''".
std::string shell_single_quote(std::string_view text);

core::Result<OsTask, CliError> build_os_task(OsPlatform platform, const service::Schedule& schedule,
                                             const std::string& executable, const std::string& data_dir,
                                             bool custom_data_dir, const std::optional<std::filesystem::path>& home);
// What the command prints without --install (no final line break).
std::string os_task_listing(const OsTask& task, const std::string& id);
core::Result<OsTask, CliError> os_task_for_schedule(const service::Service& service, const std::string& id,
                                                    OsPlatform platform);
Answer cmd_os_task(const OsTaskArgs& args, const service::Service& service, const CliContext& context);

}  // namespace quarnel::cli

namespace quarnel::core::json {
template <>
struct JsonEnum<cli::OsPlatform> {
  static constexpr std::array<std::string_view, 3> names = {"mac_os", "windows", "linux"};
};
template <> struct JsonRecord<cli::OsTask> { static RecordDesc<cli::OsTask> describe(); };
}  // namespace quarnel::core::json
