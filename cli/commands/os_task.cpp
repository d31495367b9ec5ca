#include "cli/commands/os_task.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/commands/console_output.h"
#include "cli/commands/open_service.h"
#include "core/json/path_codec.h"
#include "core/text/unicode.h"
#include "service/schedules/background_service.h"
#include "service/data_dir/atomic_file.h"
#include "service/data_dir/data_dir.h"

extern char** environ;

namespace quarnel::cli {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTaskDays[] = {"MON", "TUE", "WED", "THU", "FRI", "SAT", "SUN"};

// Monday 1 ... Saturday 6, Sunday 0 (launchd and cron).
int weekday_number(std::uint8_t monday_zero) { return (monday_zero + 1) % 7; }

std::string xml_text(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else {
      out += c;
    }
  }
  return out;
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

bool has_control_character(std::string_view text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

struct TimeOfDay {
  int hour = 0;
  int minute = 0;
};

core::Result<TimeOfDay, CliError> time_of(const std::string& text) {
  const auto read = service::parse_schedule_time(core::text::trim_white_space(text));
  if (!read) return core::fail(CliError::plain("invalid time '" + text + "', expected HH:MM"));
  return TimeOfDay{static_cast<int>(read->count() / 60), static_cast<int>(read->count() % 60)};
}

std::string two_digits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }
std::string hh_mm(TimeOfDay t) { return two_digits(t.hour) + ":" + two_digits(t.minute); }

struct OnceParts {
  int year = 0, month = 0, day = 0;
  TimeOfDay time;
};

OnceParts once_parts(const service::LocalDateTime& at) {
  const std::string text = service::format_local_date_time(at, "%Y %m %d %H %M");
  OnceParts p;
  std::sscanf(text.c_str(), "%d %d %d %d %d", &p.year, &p.month, &p.day, &p.time.hour, &p.time.minute);
  return p;
}

std::string every_hours_note(std::string_view scheduler, std::uint32_t hours) {
  return std::string(scheduler) + " cannot repeat every " + std::to_string(hours) +
         " hours exactly: its run times differ from the scheduler's.";
}

// An every-hours task of cron, and Task Scheduler's task of whole days, run
// at fixed clock times (minute 0 of every `hours`th hour from midnight, or
// midnight), while the scheduler counts the hours from each run: when its
// next run is not one of those times, the note says so.
void note_fixed_hours(OsTask& task, std::string_view scheduler, const service::Schedule& s, std::uint32_t hours) {
  const std::optional<core::Timestamp> next = service::next_run(s);
  if (!next) return;
  const std::string clock = service::format_local_time(*next, "%H:%M");
  const int hour = std::stoi(clock.substr(0, 2));
  const int minute = std::stoi(clock.substr(3, 2));
  const std::uint32_t step = hours > 23 ? 24 : hours;
  if (minute == 0 && hour % static_cast<int>(step) == 0) return;
  std::string times;
  if (24 / step <= 8) {
    for (std::uint32_t h = 0; h < 24; h += step) times += (times.empty() ? "" : ", ") + two_digits(static_cast<int>(h)) + ":00";
  } else {
    times = "minute 0 of every " + std::to_string(step) + "th hour";
  }
  task.notes.push_back("inexact: " + std::string(scheduler) + " runs this at " + times + ", while the scheduler runs it " +
                       std::to_string(hours) + " hours after each run (next at " +
                       service::format_local_time(*next, "%Y-%m-%d %H:%M") +
                       "): the two run times differ until a run starts at one of those times");
}

void mark_inexact_every_hours(OsTask& task, std::string_view scheduler, std::uint32_t hours) {
  task.notes.push_back(every_hours_note(scheduler, hours));
  task.inexact = std::string(scheduler) + " cannot repeat every " + std::to_string(hours) +
                 " hours exactly; choose a number of hours that divides 24 or a whole number of days, or keep "
                 "`quarnel-cli serve` running";
}

core::Result<OsTask, CliError> windows_task(const service::Schedule& s, const std::string& executable,
                                            const std::string& data_dir, bool custom) {
  OsTask task;
  task.platform = OsPlatform::windows;
  const std::string name = "Quarnel\\" + s.id;
  std::string command = "\"" + executable + "\" run-schedule " + s.id;
  // Quoted whole, so that a "&" in the folder cannot end the set command.
  if (custom) command = "cmd /c \"set \"QUARNEL_DATA_DIR=" + data_dir + "\"&& " + command + "\"";
  std::string when;
  if (const auto* d = std::get_if<service::DailySpec>(&s.spec)) {
    auto t = time_of(d->time);
    if (!t) return core::fail(std::move(t).error());
    when = "/SC DAILY /ST " + hh_mm(*t);
  } else if (const auto* w = std::get_if<service::WeeklySpec>(&s.spec)) {
    auto t = time_of(w->time);
    if (!t) return core::fail(std::move(t).error());
    when = "/SC WEEKLY /D " + std::string(kTaskDays[w->weekday % 7]) + " /ST " + hh_mm(*t);
  } else if (const auto* e = std::get_if<service::EveryHoursSpec>(&s.spec)) {
    if (e->hours > 23) {
      when = "/SC DAILY /MO " + std::to_string(std::min<std::uint32_t>(e->hours / 24, 365)) + " /ST 00:00";
      if (e->hours % 24 != 0) mark_inexact_every_hours(task, "Task Scheduler", e->hours);
      else note_fixed_hours(task, "Task Scheduler", s, e->hours);
    } else {
      when = "/SC HOURLY /MO " + std::to_string(e->hours);
    }
  } else {
    const OnceParts p = once_parts(std::get<service::OnceSpec>(s.spec).at);
    when = "/SC ONCE /SD " + std::to_string(p.year) + "/" + two_digits(p.month) + "/" + two_digits(p.day) +
           " /ST " + hh_mm(p.time);
  }
  task.definition =
      "schtasks /Create /TN \"" + name + "\" /TR \"" + replace_all(command, "\"", "\\\"") + "\" " + when + " /F";
  task.install_commands = {task.definition};
  task.remove_commands = {"schtasks /Delete /TN \"" + name + "\" /F"};
  return task;
}

core::Result<OsTask, CliError> linux_task(const service::Schedule& s, const std::string& executable,
                                          const std::string& data_dir, bool custom, const std::string& log_file) {
  // A line break inside a crontab line would start a line of its own.
  for (const std::string* text : {&executable, &data_dir, &s.id, &log_file}) {
    if (has_control_character(*text)) {
      return core::fail(CliError::plain("cannot write a crontab line for '" + *text + "': it holds a control character"));
    }
  }
  OsTask task;
  task.platform = OsPlatform::linux;
  std::string minute, hour, rest;
  if (const auto* d = std::get_if<service::DailySpec>(&s.spec)) {
    auto t = time_of(d->time);
    if (!t) return core::fail(std::move(t).error());
    minute = std::to_string(t->minute), hour = std::to_string(t->hour), rest = "* * *";
  } else if (const auto* w = std::get_if<service::WeeklySpec>(&s.spec)) {
    auto t = time_of(w->time);
    if (!t) return core::fail(std::move(t).error());
    minute = std::to_string(t->minute), hour = std::to_string(t->hour);
    rest = "* * " + std::to_string(weekday_number(w->weekday));
  } else if (const auto* e = std::get_if<service::EveryHoursSpec>(&s.spec)) {
    if (e->hours > 23) {
      minute = "0", hour = "0", rest = "*/" + std::to_string(std::min<std::uint32_t>(e->hours / 24, 31)) + " * *";
      if (e->hours % 24 != 0 || e->hours / 24 > 31) mark_inexact_every_hours(task, "cron", e->hours);
      else note_fixed_hours(task, "cron", s, e->hours);
    } else {
      minute = "0", hour = "*/" + std::to_string(e->hours), rest = "* * *";
      if (24 % e->hours != 0) mark_inexact_every_hours(task, "cron", e->hours);
      else note_fixed_hours(task, "cron", s, e->hours);
    }
  } else {
    const OnceParts p = once_parts(std::get<service::OnceSpec>(s.spec).at);
    minute = std::to_string(p.time.minute), hour = std::to_string(p.time.hour);
    rest = std::to_string(p.day) + " " + std::to_string(p.month) + " *";
    task.notes.push_back("cron has no one-shot jobs: this line repeats yearly, remove it after the run.");
    task.inexact = "cron has no one-shot jobs: the line would run again every year";
  }
  const std::string env = custom ? "QUARNEL_DATA_DIR=" + shell_single_quote(data_dir) + " " : "";
  std::string line = minute + " " + hour + " " + rest + " " + env + shell_single_quote(executable) + " run-schedule " +
                     shell_single_quote(s.id) + " >> " + shell_single_quote(log_file) + " 2>&1";
  // cron turns an unescaped "%" of the command into a line break.
  task.definition = replace_all(std::move(line), "%", "\\%");
  // The fixed text with its closing quote and blank, so that removing "ab"
  // keeps the line of "abc".
  const std::string own_line = "grep -vF " + shell_single_quote("run-schedule " + shell_single_quote(s.id) + " ");
  // Installing again replaces the schedule's line instead of adding one.
  task.install_commands = {"(crontab -l 2>/dev/null | " + own_line + "; printf '%s\\n' " +
                           shell_single_quote(task.definition) + ") | crontab -"};
  task.remove_commands = {"crontab -l 2>/dev/null | " + own_line + " | crontab -"};
  return task;
}

OsTask mac_task(const service::Schedule& s, const std::string& executable, const std::string& data_dir, bool custom,
                const std::string& log_file, const std::string& label, const std::optional<fs::path>& home) {
  OsTask task;
  task.platform = OsPlatform::mac_os;
  if (home) task.file_path = *home / "Library" / "LaunchAgents" / (label + ".plist");
  std::string d = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                  "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                  "<plist version=\"1.0\">\n"
                  "<dict>\n";
  d += "  <key>Label</key>\n  <string>" + xml_text(label) + "</string>\n";
  d += "  <key>ProgramArguments</key>\n  <array>\n    <string>" + xml_text(executable) +
       "</string>\n    <string>run-schedule</string>\n    <string>" + xml_text(s.id) + "</string>\n  </array>\n";
  const auto calendar = [&](std::optional<OnceParts> date, std::optional<int> weekday, TimeOfDay t) {
    d += "  <key>StartCalendarInterval</key>\n  <dict>\n";
    if (date) {
      d += "    <key>Month</key><integer>" + std::to_string(date->month) + "</integer>\n";
      d += "    <key>Day</key><integer>" + std::to_string(date->day) + "</integer>\n";
    }
    if (weekday) d += "    <key>Weekday</key><integer>" + std::to_string(*weekday) + "</integer>\n";
    d += "    <key>Hour</key><integer>" + std::to_string(t.hour) + "</integer>\n";
    d += "    <key>Minute</key><integer>" + std::to_string(t.minute) + "</integer>\n  </dict>\n";
  };
  if (const auto* daily = std::get_if<service::DailySpec>(&s.spec)) {
    calendar(std::nullopt, std::nullopt, *time_of(daily->time));
  } else if (const auto* w = std::get_if<service::WeeklySpec>(&s.spec)) {
    calendar(std::nullopt, weekday_number(w->weekday), *time_of(w->time));
  } else if (const auto* e = std::get_if<service::EveryHoursSpec>(&s.spec)) {
    d += "  <key>StartInterval</key>\n  <integer>" + std::to_string(std::uint64_t{e->hours} * 3600) + "</integer>\n";
  } else {
    const OnceParts p = once_parts(std::get<service::OnceSpec>(s.spec).at);
    calendar(p, std::nullopt, p.time);
    task.notes.push_back("launchd repeats calendar intervals every year; remove the task after the run.");
    task.inexact = "launchd has no one-shot jobs: the task would run again every year";
  }
  if (custom) {
    d += "  <key>EnvironmentVariables</key>\n  <dict>\n    <key>QUARNEL_DATA_DIR</key><string>" + xml_text(data_dir) +
         "</string>\n  </dict>\n";
  }
  d += "  <key>StandardOutPath</key>\n  <string>" + xml_text(log_file) + "</string>\n";
  d += "  <key>StandardErrorPath</key>\n  <string>" + xml_text(log_file) + "</string>\n";
  d += "</dict>\n</plist>\n";
  task.definition = std::move(d);
  const std::string plist = task.file_path ? shell_single_quote(task.file_path->string()) : "<plist path>";
  task.install_commands = {"launchctl bootstrap gui/$(id -u) " + plist};
  task.remove_commands = {"launchctl bootout gui/$(id -u)/" + label, "rm " + plist};
  return task;
}

OsPlatform running_platform() { return OsPlatform::linux; }

// Through the shell; its exit status or the reason it did not start.
core::Result<int, int> run_shell(const std::string& command) {
  std::vector<std::string> args = {"/bin/sh", "-c", command};
  std::vector<char*> raw;
  for (auto& a : args) raw.push_back(a.data());
  raw.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, raw[0], nullptr, nullptr, raw.data(), environ);
  if (rc != 0) return core::fail(rc);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

std::string status_text(int status) {
  if (WIFEXITED(status)) return "exit status: " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal: " + std::to_string(WTERMSIG(status));
  return "wait status: " + std::to_string(status);
}

void write_stderr(const std::string& text) {
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace

std::string_view os_platform_label(OsPlatform platform) {
  static constexpr std::string_view kLabels[] = {"macOS (launchd)", "Windows (Task Scheduler)", "Linux (cron)"};
  return kLabels[static_cast<std::size_t>(platform)];
}

std::string shell_single_quote(std::string_view text) {
  return "'" + replace_all(std::string(text), "'", "'\\''") + "'";
}

core::Result<OsTask, CliError> build_os_task(OsPlatform platform, const service::Schedule& schedule,
                                             const std::string& executable, const std::string& data_dir,
                                             bool custom_data_dir, const std::optional<fs::path>& home) {
  if (schedule.id.empty()) return core::fail(CliError::plain("the schedule has no id yet; save it first"));
  if (auto valid = from_service(service::validate_schedule(schedule)); !valid) return core::fail(std::move(valid).error());
  const std::string log_file = (fs::path(data_dir) / "logs" / ("schedule-" + schedule.id + ".log")).string();
  const std::string label = "com.quarnel.schedule." + schedule.id;
  switch (platform) {
    case OsPlatform::windows:
      return windows_task(schedule, executable, data_dir, custom_data_dir);
    case OsPlatform::linux:
      return linux_task(schedule, executable, data_dir, custom_data_dir, log_file);
    case OsPlatform::mac_os:
      break;
  }
  return mac_task(schedule, executable, data_dir, custom_data_dir, log_file, label, home);
}

std::string os_task_listing(const OsTask& task, const std::string& id) {
  std::vector<std::string> lines;
  lines.push_back("# " + std::string(os_platform_label(task.platform)) + " task for schedule " + id);
  if (task.file_path) lines.push_back("# save as " + task.file_path->string());
  std::string definition = task.definition;
  if (definition.ends_with('\n')) definition.pop_back();
  lines.push_back(definition);
  lines.push_back("");
  lines.push_back("# to install:");
  if (task.file_path) lines.push_back("#   write the definition above to " + task.file_path->string());
  for (const auto& command : task.install_commands) lines.push_back("#   " + command);
  lines.push_back("# to remove:");
  for (const auto& command : task.remove_commands) lines.push_back("#   " + command);
  for (const auto& note : task.notes) lines.push_back("# note: " + note);
  std::string text;
  for (const auto& line : lines) text += (text.empty() ? "" : "\n") + line;
  return text;
}

core::Result<OsTask, CliError> os_task_for_schedule(const service::Service& service, const std::string& id,
                                                    OsPlatform platform) {
  auto schedule = from_service(service.find_schedule(id));
  if (!schedule) return core::fail(std::move(schedule).error());
  const auto resolved = service::resolve_data_dir();
  const bool custom = !resolved || !service::same_path(*resolved, service.data_dir());
  auto home = service::home_dir();
  // cron and launchd start in another folder than this command: a relative
  // data directory would name another one there.
  std::error_code ec;
  fs::path data_dir = fs::absolute(service.data_dir(), ec).lexically_normal();
  if (ec) data_dir = service.data_dir();
  if (data_dir.has_filename() == false && data_dir.has_parent_path()) data_dir = data_dir.parent_path();
  return build_os_task(platform, *schedule, service::cli_executable_path(service).string(),
                       data_dir.string(), custom, home ? std::optional<fs::path>(*home) : std::nullopt);
}

Answer cmd_os_task(const OsTaskArgs& args, const service::Service& service, const CliContext& context) {
  static constexpr OsPlatform kByArg[] = {OsPlatform::mac_os, OsPlatform::windows, OsPlatform::linux};
  const OsPlatform platform = args.platform ? kByArg[static_cast<std::size_t>(*args.platform)] : running_platform();
  auto task = os_task_for_schedule(service, args.id, platform);
  if (!task) return core::fail(std::move(task).error());
  if (context.json && !args.install) {
    if (auto printed = print_json(*task); !printed) return core::fail(std::move(printed).error());
    return 0;
  }
  if (args.install) {
    if (platform != running_platform()) {
      return core::fail(CliError::plain("--install only works for the platform this machine runs (" +
                                        std::string(os_platform_label(running_platform())) + "); --platform " +
                                        std::string(os_platform_label(platform)) + " can only be printed"));
    }
    if (task->inexact) return core::fail(CliError::plain("not installed: " + *task->inexact));
    std::string plan = "This will change your " + std::string(os_platform_label(running_platform())) + " configuration:\n";
    std::size_t step = 1;
    if (task->file_path) {
      plan += "  1. write " + task->file_path->string() + " with:\n";
      std::size_t start = 0;
      while (start < task->definition.size()) {
        const std::size_t end = task->definition.find('\n', start);
        plan += "       " + task->definition.substr(start, end - start) + "\n";
        if (end == std::string::npos) break;
        start = end + 1;
      }
      step = 2;
    }
    for (const auto& command : task->install_commands) plan += "  " + std::to_string(step++) + ". run: " + command + "\n";
    for (const auto& note : task->notes) plan += "  note: " + note + "\n";
    plan += "To undo it later:\n";
    for (const auto& command : task->remove_commands) plan += "  " + command + "\n";
    write_stderr(plan);
    if (!args.yes && !confirm_prompt("Install this task now?")) {
      return core::fail(CliError::plain("not installed: confirmation missing (answer y at the prompt, or pass --yes)"));
    }
    if (task->file_path) {
      std::error_code ec;
      fs::create_directories(task->file_path->parent_path(), ec);
      if (ec) return core::fail(CliError::io("cannot create " + task->file_path->parent_path().string(), ec.value()));
      // Replaced whole, like the data directory's files: a failed write
      // leaves the task that was there.
      if (auto written = service::write_file_atomic(*task->file_path, task->definition); !written) {
        const int code = written.error().system_error ? written.error().system_error.value() : EIO;
        return core::fail(CliError::io("cannot write " + task->file_path->string(), code));
      }
    }
    for (const auto& command : task->install_commands) {
      auto status = run_shell(command);
      if (!status) return core::fail(CliError::io("cannot run `" + command + "`", status.error()));
      if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
        return core::fail(CliError::plain("`" + command + "` failed (" + status_text(*status) + ")"));
      }
    }
    if (context.json) {
      if (auto printed = print_json(*task); !printed) return core::fail(std::move(printed).error());
      return 0;
    }
    if (auto printed = print_line("installed"); !printed) return core::fail(std::move(printed).error());
    return 0;
  }
  if (auto printed = print_line(os_task_listing(*task, args.id)); !printed) return core::fail(std::move(printed).error());
  write_stderr("nothing was installed; add --install to do it (it asks first)\n");
  return 0;
}

}  // namespace quarnel::cli

namespace quarnel::core::json {
RecordDesc<cli::OsTask> JsonRecord<cli::OsTask>::describe() {
  return {"OsTask",
          {field<&cli::OsTask::platform>("platform"), field<&cli::OsTask::definition>("definition"),
           field<&cli::OsTask::file_path, OptionalCodec<PathCodec>>("file_path"),
           field<&cli::OsTask::install_commands>("install_commands"),
           field<&cli::OsTask::remove_commands>("remove_commands"), field<&cli::OsTask::notes>("notes")}};
}
}  // namespace quarnel::core::json
