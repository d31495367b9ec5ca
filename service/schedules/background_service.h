// The background scheduler's autostart entry: the console program started as
// `serve --background` by the user's autostart, so that schedules run while the
// desktop program is closed. On Linux the entry is a systemd user unit. This
// file holds the plan of what is registered and how, the small steps that
// carry it out, the owner of the scheduler lock, and the entry's status.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "service/service_error.h"

namespace quarnel::service {

class Service;

enum class AutostartKind : std::uint8_t { LaunchAgent, RunKey, SystemdUserUnit };

namespace step {
struct WriteFile {
  std::filesystem::path path;
  std::string contents;
};
struct RemoveFile {
  std::filesystem::path path;
};
struct Run {
  std::vector<std::string> arguments;  // the program first
  bool ignore_failure = false;
};
struct Spawn {
  std::vector<std::string> arguments;
};
struct StopBackgroundScheduler {};
}  // namespace step
using BackgroundStep =
    std::variant<step::WriteFile, step::RemoveFile, step::Run, step::Spawn, step::StopBackgroundScheduler>;

struct AutostartPlan {
  std::vector<std::string> arguments;  // the command the entry runs
  std::string entry_text;              // the unit file
  std::string location;                // where it is registered
  std::filesystem::path log_path;
  std::optional<std::filesystem::path> entry_file;
  AutostartKind platform = AutostartKind::SystemdUserUnit;
  std::vector<BackgroundStep> install;
  std::vector<BackgroundStep> uninstall;
};

// Each argument quoted for a Windows command line (the Run key's value is
// them joined with blanks): unchanged when not empty and free of blanks, tabs
// and double quotes; else in double quotes with the backslashes before a quote
// or the closing quote doubled.
std::vector<std::string> quote_windows_arguments(const std::vector<std::string>& arguments);

// "&", "<", ">" and the double quote as XML entities, in this order.
std::string xml_escape_text(std::string_view text);
// One "    <string>...</string>" line per argument, appended to `buffer`.
void plist_argument_lines(const std::vector<std::string>& arguments, std::string& buffer);

// Each argument quoted for a unit's ExecStart line: backslashes doubled, double
// quotes escaped, percent and dollar signs doubled, the whole in double quotes.
std::vector<std::string> quote_systemd_arguments(const std::vector<std::string>& arguments);

// The Linux plan: the unit quarnel-scheduler.service in `config_base`/systemd/user.
// Fails for a path that holds a control character.
ServiceResult<AutostartPlan> background_scheduler_plan(const std::filesystem::path& program,
                                        const std::filesystem::path& data_dir, bool pass_data_dir,
                                        const std::filesystem::path& config_base);

struct BackgroundPlanInput {
  std::optional<std::uint32_t> user_id;  // macOS only
  std::filesystem::path program;
  std::vector<std::string> leading_arguments;
  std::filesystem::path data_dir;
  std::filesystem::path home;         // macOS
  std::filesystem::path config_base;  // Linux
  bool pass_data_dir = false;
};

// The plan of any of the three platforms, as text and steps; nothing is
// touched. Only the plan of the platform this program runs on is carried out.
ServiceResult<AutostartPlan> background_scheduler_plan(AutostartKind platform, const BackgroundPlanInput& input);

// Runs the steps in order and stops at the first failure.
ServiceResult<void> apply_background_steps(const Service& service, const std::vector<BackgroundStep>& steps);

struct SchedulerOwner {
  bool background = false;
  std::uint32_t pid = 0;
  friend bool operator==(const SchedulerOwner&, const SchedulerOwner&) = default;
};
// This process when it owns the scheduler; otherwise whoever holds
// scheduler.lock, as scheduler.owner names it ("background" or another word,
// then the process id); none when nobody does or anything fails.
std::optional<SchedulerOwner> scheduler_owner(const Service& service);

struct BackgroundServiceStatus {
  std::filesystem::path program;
  std::string registered_in;
  std::filesystem::path log_path;
  bool installed = false;
  bool running = false;
  AutostartKind platform = AutostartKind::SystemdUserUnit;
};

// The settings' cli_path, else quarnel-cli beside the running program when it
// is there, else the bare name.
std::filesystem::path cli_executable_path(const Service& service);

}  // namespace quarnel::service
