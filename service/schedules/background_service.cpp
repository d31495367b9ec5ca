/*
 * Registers the command-line scheduler to start with the user's session, tells whether it is
 * installed and running, and takes the registration away again. Planning and doing are kept apart:
 * background_scheduler_plan builds the entry text and two lists of steps without touching the
 * system, and apply_background_steps carries out one list in order, ending at the first failure.
 * The Service methods join the two, with autostart_plan choosing the program, the data directory
 * and the systemd form. Whether a scheduler runs is read from a lock and an owner file in the data
 * directory, not from systemd.
 */
#include "service/schedules/background_service.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <sstream>

#include <spdlog/spdlog.h>

#include "core/encoding/utf8.h"
#include "core/text/unicode.h"
#include "service/data_dir/atomic_file.h"
#include "service/data_dir/data_dir.h"
#include "service/service.h"
#include "service/service_state.h"

// POSIX leaves this declaration to the program. Both spawn functions pass it on, so children get
// this process's environment.
extern char** environ;

namespace quarnel::service {

namespace fs = std::filesystem;

namespace {

// Serves both as the file name of the unit and as the name given to systemctl, so the two cannot
// drift apart.
constexpr const char* kUnitName = "quarnel-scheduler.service";
constexpr const char* kCliName = "quarnel-cli";

// Replaces bytes that are not valid UTF-8, so the result suits entry texts and messages. The steps
// that write and remove files keep the fs::path itself.
std::string path_text(const fs::path& p) {
  std::string out;
  core::append_utf8_with_replacement(p.string(), out);
  return out;
}

// Adds no quoting: a caller that needs the parts to stay apart has to quote them first, as the
// plans do for their command lines.
std::string join(const std::vector<std::string>& parts, char separator) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += separator;
    out += p;
  }
  return out;
}

// `status` is the raw value from waitpid, to be read with the W macros, and `errors` holds the
// bytes of standard error as they came.
struct Finished {
  int status = 0;
  std::string errors;
};

// Starts `arguments` with standard input from /dev/null, standard output
// discarded and standard error captured, and waits for it.
core::Result<Finished, int> run_and_wait(const std::vector<std::string>& arguments) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return core::fail(errno);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // The copy at descriptor 2 stays open across exec, while both pipe ends themselves are
  // close-on-exec and vanish in the child.
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
  // argv wants writable char pointers, hence the copy. `raw` points into these strings, so `args`
  // must stay unchanged until the spawn has returned.
  std::vector<std::string> args = arguments;
  std::vector<char*> raw;
  for (auto& a : args) raw.push_back(a.data());
  raw.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, raw[0], &actions, nullptr, raw.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  // posix_spawnp returns the error number instead of setting errno, so `rc` is what the caller
  // gets to format.
  if (rc != 0) {
    ::close(pipe_fds[0]);
    return core::fail(rc);
  }
  Finished out;
  char buffer[4096];
  // read returns 0 once no process holds the write end, which is why the parent's own copy is
  // closed before this loop; with it open the loop would not end. Reading comes before waitpid
  // because a child that fills the pipe would block and never exit.
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    out.errors.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);
  while (::waitpid(pid, &out.status, 0) < 0 && errno == EINTR) {
  }
  return out;
}

// Puts a wait status into words for the error message. On Linux an exit with code 3 arrives as 768
// and gives "exit code: 3"; a process ended by SIGTERM gives "signal: 15".
std::string exit_text(int status) {
  if (WIFEXITED(status)) return "exit code: " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal: " + std::to_string(WTERMSIG(status));
  return "exit status: " + std::to_string(status);
}

// Success is a normal exit with code 0. `ignore_failure` covers both a program that could not be
// started and one that ended badly, which suits clean-up steps whose target may not exist.
// Otherwise the error carries the command, how it ended and its trimmed standard error, if there
// was any.
ServiceResult<void> run_step(const step::Run& run) {
  auto finished = run_and_wait(run.arguments);
  if (!finished) {
    if (run.ignore_failure) return {};
    return core::fail(ServiceError::internal("cannot run " + run.arguments.front() + ": " +
                                             std::strerror(finished.error())));
  }
  if (WIFEXITED(finished->status) && WEXITSTATUS(finished->status) == 0) return {};
  if (run.ignore_failure) return {};
  std::string detail;
  core::append_utf8_with_replacement(finished->errors, detail);
  const std::string trimmed(core::text::trim_white_space(detail));
  return core::fail(ServiceError::internal("`" + join(run.arguments, ' ') + "` failed (" +
                                           exit_text(finished->status) + ")" +
                                           (trimmed.empty() ? "" : ": " + trimmed)));
}

// Starts a program that is to go on running and returns without waiting for it. Success means that
// it was started, not that it does its work.
ServiceResult<void> spawn_step(const step::Spawn& spawn) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptor 0 is opened for reading, 1 and 2 for writing, so the child holds on to none of the
  // caller's standard streams.
  for (int fd = 0; fd < 3; ++fd) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd ? O_WRONLY : O_RDONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A session of its own detaches the child from the caller's terminal, so closing that terminal
  // or pressing Ctrl-C there does not reach it.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  std::vector<std::string> args = spawn.arguments;
  std::vector<char*> raw;
  for (auto& a : args) raw.push_back(a.data());
  raw.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, raw[0], &actions, &attributes, raw.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) {
    return core::fail(ServiceError::internal("cannot start " + spawn.arguments.front() + ": " + std::strerror(rc)));
  }
  return {};
}

}  // namespace

// Quotes by the rules with which Windows programs commonly split their command line: backslashes
// are literal unless they run up to a double quote. An argument with no blank, tab or quote goes
// through unchanged, but an empty one must become "" or it would vanish from the line.
std::vector<std::string> quote_windows_arguments(const std::vector<std::string>& arguments) {
  std::vector<std::string> out;
  for (const std::string& a : arguments) {
    if (!a.empty() && a.find_first_of(" \t\"") == std::string::npos) {
      out.push_back(a);
      continue;
    }
    std::string q = "\"";
    // Backslashes are counted and held back, since how many to write depends on what follows the
    // run.
    std::size_t backslashes = 0;
    for (char c : a) {
      if (c == '\\') {
        ++backslashes;
      } else if (c == '"') {
        // Each held backslash is doubled and one more escapes the quote: one backslash before a
        // quote gives 2 * 1 + 1 = 3.
        q.append(2 * backslashes + 1, '\\');
        q += c;
        backslashes = 0;
      } else {
        q.append(backslashes, '\\');
        q += c;
        backslashes = 0;
      }
    }
    q.append(2 * backslashes, '\\');
    q += '"';
    out.push_back(std::move(q));
  }
  return out;
}

// Goes through the text once, character by character, so the ampersand of an entity just written
// is not escaped again, as could happen with one replacement after another.
std::string xml_escape_text(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

void plist_argument_lines(const std::vector<std::string>& arguments, std::string& buffer) {
  for (const std::string& a : arguments) buffer += "    <string>" + xml_escape_text(a) + "</string>\n";
}

// Quotes every argument, even a plain one, so blanks and empty strings need no case of their own.
// Percent signs are doubled because systemd expands specifiers in the line: 100% is written as
// 100%%.
std::vector<std::string> quote_systemd_arguments(const std::vector<std::string>& arguments) {
  std::vector<std::string> out;
  for (const std::string& a : arguments) {
    std::string q = "\"";
    for (char c : a) {
      if (c == '\\') {
        q += "\\\\";
      } else if (c == '"') {
        q += "\\\"";
      } else if (c == '%') {
        q += "%%";
      } else if (c == '$') {
        q += "$$";  // ExecStart would expand $NAME
      } else {
        q += c;
      }
    }
    q += '"';
    out.push_back(std::move(q));
  }
  return out;
}

// Shorthand for the systemd form. Home, user id and leading arguments keep the defaults of
// BackgroundPlanInput, as the systemd branch has no need of the first two.
ServiceResult<AutostartPlan> background_scheduler_plan(const fs::path& program, const fs::path& data_dir,
                                                      bool pass_data_dir, const fs::path& config_base) {
  BackgroundPlanInput input;
  input.program = program;
  input.data_dir = data_dir;
  input.pass_data_dir = pass_data_dir;
  input.config_base = config_base;
  return background_scheduler_plan(AutostartKind::SystemdUserUnit, input);
}

namespace {

constexpr const char* kRunKey = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* kRunValue = "Quarnel Scheduler";
constexpr const char* kAgentLabel = "com.quarnel.scheduler";

// The entry is a registry value, so `entry_file` stays unset. The whole quoted command line is one
// argument of reg, and /f overwrites or deletes without asking, which matters because the step has
// no input to answer from. The last install step starts the scheduler at once instead of at the
// next logon.
void windows_plan(AutostartPlan& plan) {
  plan.platform = AutostartKind::RunKey;
  plan.entry_text = join(quote_windows_arguments(plan.arguments), ' ');
  plan.location = std::string(kRunKey) + "\\" + kRunValue;
  plan.install = {step::StopBackgroundScheduler{},
                  step::Run{{"reg", "add", kRunKey, "/v", kRunValue, "/t", "REG_SZ", "/d", plan.entry_text, "/f"},
                            false},
                  step::Spawn{plan.arguments}};
  plan.uninstall = {step::Run{{"reg", "delete", kRunKey, "/v", kRunValue, "/f"}, true},
                    step::StopBackgroundScheduler{}};
}

// Fills in the launchd form. The user id is required because launchctl addresses the job through
// the user's domain: id 501 gives "gui/501/" followed by the label.
ServiceResult<void> mac_plan(AutostartPlan& plan, const BackgroundPlanInput& input) {
  if (!input.user_id) return core::fail(ServiceError::internal("cannot read the user id"));
  const fs::path file = input.home / "Library" / "LaunchAgents" / (std::string(kAgentLabel) + ".plist");
  const std::string log = xml_escape_text(path_text(plan.log_path));
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                     "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                     "<plist version=\"1.0\">\n"
                     "<dict>\n"
                     "  <key>Label</key>\n"
                     "  <string>" + std::string(kAgentLabel) + "</string>\n"
                     "  <key>ProgramArguments</key>\n"
                     "  <array>\n";
  plist_argument_lines(plan.arguments, text);
  // launchd starts the job on load and restarts it after an unsuccessful exit, at most once in 30
  // seconds; an exit with code 0 is left alone. Paths are escaped before they go in, since a bare
  // ampersand would make the file invalid XML.
  text += "  </array>\n"
          "  <key>RunAtLoad</key>\n"
          "  <true/>\n"
          "  <key>KeepAlive</key>\n"
          "  <dict>\n"
          "    <key>SuccessfulExit</key>\n"
          "    <false/>\n"
          "  </dict>\n"
          "  <key>ThrottleInterval</key>\n"
          "  <integer>30</integer>\n"
          "  <key>StandardOutPath</key>\n"
          "  <string>" + log + "</string>\n"
          "  <key>StandardErrorPath</key>\n"
          "  <string>" + log + "</string>\n"
          "</dict>\n"
          "</plist>\n";
  const std::string domain = "gui/" + std::to_string(*input.user_id);
  const std::string target = domain + "/" + kAgentLabel;
  plan.platform = AutostartKind::LaunchAgent;
  plan.entry_text = std::move(text);
  plan.location = path_text(file);
  plan.entry_file = file;
  // The old job is unloaded first, as bootstrap refuses a label that is already loaded. That step
  // ignores failure because on a first install there is nothing to unload.
  plan.install = {step::Run{{"launchctl", "bootout", target}, true}, step::WriteFile{file, plan.entry_text},
                  step::Run{{"launchctl", "bootstrap", domain, path_text(file)}, false}};
  plan.uninstall = {step::Run{{"launchctl", "bootout", target}, true}, step::RemoveFile{file}};
  return {};
}

}  // namespace

// Builds the command line common to all platforms, then the entry and steps of the one asked for.
// `platform` is compared with RunKey and LaunchAgent; any other value gets the systemd form.
ServiceResult<AutostartPlan> background_scheduler_plan(AutostartKind platform, const BackgroundPlanInput& input) {
  const fs::path& program = input.program;
  const fs::path& data_dir = input.data_dir;
  const fs::path& config_base = input.config_base;
  AutostartPlan plan;
  plan.arguments = {path_text(program)};
  plan.arguments.insert(plan.arguments.end(), input.leading_arguments.begin(), input.leading_arguments.end());
  // The data directory goes before the subcommand. With /srv/q passed and no leading arguments,
  // the line is the program, then --data-dir /srv/q serve --background.
  if (input.pass_data_dir) {
    plan.arguments.push_back("--data-dir");
    plan.arguments.push_back(path_text(data_dir));
  }
  plan.arguments.push_back("serve");
  plan.arguments.push_back("--background");
  plan.log_path = data_dir / "logs" / "scheduler.log";
  if (platform == AutostartKind::RunKey) {
    windows_plan(plan);
    return plan;
  }
  if (platform == AutostartKind::LaunchAgent) {
    QUARNEL_TRY_SERVICE(mac_plan(plan, input));
    return plan;
  }
  // A line break would add lines of its own to the unit file.
  for (const fs::path* p : {&program, &data_dir, &config_base}) {
    // unsigned char matters: where char is signed, the bytes of a letter such as "é" would be
    // negative, compare below 0x20 and be refused.
    for (unsigned char c : p->string()) {
      if (c < 0x20 || c == 0x7f) {
        return core::fail(ServiceError::invalid_input("cannot write the autostart entry: " + path_text(*p) +
                                                      " holds a control character"));
      }
    }
  }
  for (const std::string& a : input.leading_arguments) {
    for (unsigned char c : a) {
      if (c < 0x20 || c == 0x7f) {
        return core::fail(ServiceError::invalid_input("cannot write the autostart entry: " + a +
                                                      " holds a control character"));
      }
    }
  }
  // The log path is read with specifiers too, where "%" is "%%".
  std::string log;
  for (char c : path_text(plan.log_path)) log += c == '%' ? std::string("%%") : std::string(1, c);
  const fs::path unit = config_base / "systemd" / "user" / kUnitName;
  plan.entry_text = "[Unit]\n"
                    "Description=Quarnel scheduler (runs scheduled crawls while Quarnel is closed)\n"
                    "\n"
                    "[Service]\n"
                    "Type=simple\n"
                    "ExecStart=" + join(quote_systemd_arguments(plan.arguments), ' ') + "\n"
                    "Restart=on-failure\n"
                    "RestartSec=30\n"
                    "StandardOutput=append:" + log + "\n"
                    "StandardError=append:" + log + "\n"
                    "\n"
                    "[Install]\n"
                    "WantedBy=default.target\n";
  plan.location = path_text(unit);
  plan.entry_file = unit;
  plan.platform = AutostartKind::SystemdUserUnit;
  // The order counts: systemd has to reread its units before it can enable a new one, and restart,
  // unlike start, also makes a scheduler that is already running take up the changed unit.
  plan.install = {step::WriteFile{unit, plan.entry_text},
                  step::Run{{"systemctl", "--user", "daemon-reload"}, false},
                  step::Run{{"systemctl", "--user", "enable", kUnitName}, false},
                  step::Run{{"systemctl", "--user", "restart", kUnitName}, false}};
  // disable comes before the removal because systemctl reads the unit's [Install] section to find
  // the links to delete. Both systemctl steps ignore failure, so a unit that is already gone does
  // not stop the uninstall.
  plan.uninstall = {step::Run{{"systemctl", "--user", "disable", "--now", kUnitName}, true},
                    step::RemoveFile{unit},
                    step::Run{{"systemctl", "--user", "daemon-reload"}, true}};
  return plan;
}

// Steps already done are not undone when a later one fails. After a failed systemctl call, for
// example, the new unit file stays in place.
ServiceResult<void> apply_background_steps(const Service& service, const std::vector<BackgroundStep>& steps) {
  for (const BackgroundStep& s : steps) {
    if (const auto* write = std::get_if<step::WriteFile>(&s)) {
      std::error_code ec;
      if (write->path.has_parent_path()) fs::create_directories(write->path.parent_path(), ec);
      if (ec) return core::fail(ServiceError::from_io(ec));
      // Replaced whole: a failed write leaves the entry that was there.
      if (auto written = write_file_atomic(write->path, write->contents); !written) {
        return core::fail(ServiceError::internal("cannot write " + write->path.string() + ": " + written.error().message));
      }
    } else if (const auto* remove = std::get_if<step::RemoveFile>(&s)) {
      std::error_code ec;
      fs::remove(remove->path, ec);
      // A file that is already gone is what the step wants, so it counts as success.
      if (ec && ec != std::errc::no_such_file_or_directory) {
        return core::fail(ServiceError::internal("cannot remove " + remove->path.string() + ": " + ec.message()));
      }
    } else if (const auto* run = std::get_if<step::Run>(&s)) {
      QUARNEL_TRY_SERVICE(run_step(*run));
    } else if (const auto* spawn = std::get_if<step::Spawn>(&s)) {
      QUARNEL_TRY_SERVICE(spawn_step(*spawn));
    } else {
      auto owner = scheduler_owner(service);
      // Signals just a known background scheduler in another process. The test for 0 matters
      // because kill with pid 0 would reach the caller's whole process group. A failed kill is
      // logged and the remaining steps go on.
      if (owner && owner->background && owner->pid != 0 && owner->pid != static_cast<std::uint32_t>(::getpid())) {
        if (::kill(static_cast<pid_t>(owner->pid), SIGTERM) != 0) {
          spdlog::warn("cannot stop the background service (pid {}): {}", owner->pid, std::strerror(errno));
        }
      }
    }
  }
  return {};
}

// Tells who holds the scheduler lock, or nothing when it is free or cannot be probed. An owner
// recorded in this process answers first; the braces release the mutex before any file is touched.
std::optional<SchedulerOwner> scheduler_owner(const Service& service) {
  {
    std::lock_guard lock(service.inner()->scheduler_mutex);
    if (service.inner()->scheduler_owner) return service.inner()->scheduler_owner;
  }
  const fs::path dir = service.data_dir();
  const int fd = ::open((dir / "scheduler.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return std::nullopt;
  // Trying the lock without waiting is the test: getting it proves that nobody held it. errno is
  // saved on the next line because close may change it.
  const int locked = ::flock(fd, LOCK_EX | LOCK_NB);
  const int error = errno;
  ::close(fd);  // releases a lock we got
  if (locked == 0 || error != EWOULDBLOCK) return std::nullopt;
  // Held: the owner file names the holder, unless it cannot be read.
  const SchedulerOwner unknown{false, 0};
  auto text = read_whole_file(dir / "scheduler.owner");
  if (!text) return unknown;
  std::istringstream words(*text);
  std::string kind, pid_word;
  if (!(words >> kind >> pid_word)) return unknown;
  std::uint32_t pid = 0;
  const auto [end, ec] = std::from_chars(pid_word.data(), pid_word.data() + pid_word.size(), pid);
  // The whole word must be a number: "background 4242" gives a background owner with pid 4242,
  // while "background 42x" stops at the x and gives the unknown owner.
  if (ec != std::errc() || end != pid_word.data() + pid_word.size()) return unknown;
  return SchedulerOwner{kind == "background", pid};
}

// Looks in the settings first, then beside the running executable, and falls back to the bare
// name. A configured path is returned unchecked; install_background_service does the checking.
fs::path cli_executable_path(const Service& service) {
  if (auto configured = service.settings().cli_path) return *configured;
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const fs::path beside = self.parent_path() / kCliName;
    if (fs::exists(beside, ec)) return beside;
  }
  return kCliName;
}

ServiceResult<AutostartPlan> Service::autostart_plan() const {
  auto home = home_dir();
  if (!home) return core::fail(std::move(home).error());
  // The base of autostart files: XDG_CONFIG_HOME, else ~/.config.
  auto config_base = user_config_base();
  const fs::path base = config_base ? *config_base : *home / ".config";
  auto default_dir = default_data_dir();
  // The directory is written into the entry unless it is known to be the default one, so the
  // scheduler started at login works on the same data as this service.
  const bool pass_data_dir = !default_dir || !same_path(*default_dir, data_dir());
  return background_scheduler_plan(cli_executable_path(*this), data_dir(), pass_data_dir, base);
}

ServiceResult<BackgroundServiceStatus> Service::background_service_status() const {
  auto plan = autostart_plan();
  if (!plan) return core::fail(std::move(plan).error());
  BackgroundServiceStatus status;
  std::error_code ec;
  // symlink_status does not follow links, so an entry that is a link counts as installed even when
  // its target is missing.
  status.installed = plan->entry_file && fs::exists(fs::symlink_status(*plan->entry_file, ec)) && !ec;
  auto owner = scheduler_owner(*this);
  // Independent of `installed`: a background scheduler started by hand shows as running too, and
  // one run by the desktop does not.
  status.running = owner && owner->background;
  status.program = cli_executable_path(*this);
  status.registered_in = plan->location;
  status.log_path = plan->log_path;
  status.platform = plan->platform;
  return status;
}

ServiceResult<BackgroundServiceStatus> Service::install_background_service() const {
  // Comes first because the program's path may be taken from the settings.
  refresh_settings();
  const fs::path program = cli_executable_path(*this);
  std::error_code ec;
  if (!fs::is_regular_file(program, ec)) {
    return core::fail(ServiceError::not_found("quarnel-cli was not found at " + program.string() +
                                              "; reinstall Quarnel or set its path in the settings"));
  }
  auto plan = autostart_plan();
  if (!plan) return core::fail(std::move(plan).error());
  // systemd creates the log file but not its directory, so this has to exist before the steps
  // start the scheduler.
  fs::create_directories(data_dir() / "logs", ec);
  if (ec) return core::fail(ServiceError::from_io(ec));
  QUARNEL_TRY_SERVICE(apply_background_steps(*this, plan->install));
  return background_service_status();
}

ServiceResult<BackgroundServiceStatus> Service::uninstall_background_service() const {
  auto plan = autostart_plan();
  if (!plan) return core::fail(std::move(plan).error());
  QUARNEL_TRY_SERVICE(apply_background_steps(*this, plan->uninstall));
  // The status is read afresh after the steps, so it shows what is really there and not what the
  // plan intended.
  return background_service_status();
}

}  // namespace quarnel::service
