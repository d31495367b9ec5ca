/*
 * Checks the autostart plans as plain data, then carries out steps against real files and
 * processes. The plan tests compare whole argument lists and entry texts, so a changed byte in a
 * unit, property list or Run value shows at once. The tests that open a service build a Home
 * first, because the default data directory and the unit's folder both follow from HOME. The later
 * tests use real tools: flock holds the scheduler lock, a forked child runs under a file size
 * limit, and a small systemctl script records its calls.
 */
#include "service/schedules/background_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "service/service.h"
#include "service/service_testing.h"
#include "testing/oracle.h"
#include "testing/program_run.h"

namespace quarnel::service {
namespace {

namespace fs = std::filesystem;
using quarnel::testing::TempDir;
using testing::ScopedEnv;
using testing::open_or_die;
using testing::slurp;
using testing::small_options;

// The expected values are escaped twice, once for C++ and once for the unit: a\b comes out as a\\b
// inside double quotes. An empty argument must still give a pair of quotes, or it would vanish
// from the command line and shift the ones after it.
TEST(Autostart, SystemdQuoting) {
  EXPECT_EQ(quote_systemd_arguments({"50%", "a\\b", "say \"hi\"", "--background", "", "$HOME"}),
            (std::vector<std::string>{"\"50%%\"", "\"a\\\\b\"", "\"say \\\"hi\\\"\"", "\"--background\"", "\"\"",
                                      "\"$$HOME\""}));
  EXPECT_TRUE(quote_systemd_arguments({}).empty());
}

// The program path holds a blank and the data directory a blank and a percent sign, so quoting and
// percent doubling both show in the unit text.
TEST(Autostart, TheLinuxPlan) {
  const auto planned = background_scheduler_plan("/opt/Quar nel/quarnel-cli", "/data 50%", true, "/home/u/.config");
  ASSERT_TRUE(planned);
  const AutostartPlan& plan = *planned;
  EXPECT_EQ(plan.arguments, (std::vector<std::string>{"/opt/Quar nel/quarnel-cli", "--data-dir", "/data 50%",
                                                      "serve", "--background"}));
  EXPECT_EQ(plan.location, "/home/u/.config/systemd/user/quarnel-scheduler.service");
  // The percent sign is doubled in the two log lines as well as in ExecStart, since systemd
  // expands specifiers in both places. The log path stands without quotes there, although it holds
  // a blank.
  EXPECT_EQ(plan.entry_text,
            "[Unit]\n"
            "Description=Quarnel scheduler (runs scheduled crawls while Quarnel is closed)\n"
            "\n"
            "[Service]\n"
            "Type=simple\n"
            "ExecStart=\"/opt/Quar nel/quarnel-cli\" \"--data-dir\" \"/data 50%%\" \"serve\" \"--background\"\n"
            "Restart=on-failure\n"
            "RestartSec=30\n"
            "StandardOutput=append:/data 50%%/logs/scheduler.log\n"
            "StandardError=append:/data 50%%/logs/scheduler.log\n"
            "\n"
            "[Install]\n"
            "WantedBy=default.target\n");
  EXPECT_EQ(plan.install.size(), 4u);
  // The last step is a restart and not a start, so that a scheduler already running takes up the
  // rewritten unit.
  EXPECT_EQ(std::get<step::Run>(plan.install[3]).arguments,
            (std::vector<std::string>{"systemctl", "--user", "restart", "quarnel-scheduler.service"}));
  // Removing must also work when the unit is not known to systemd, so a failure of the first step
  // does not stop the rest.
  EXPECT_TRUE(std::get<step::Run>(plan.uninstall[0]).ignore_failure);
  EXPECT_EQ(background_scheduler_plan("cli", "/d", false, "/c")->arguments,
            (std::vector<std::string>{"cli", "serve", "--background"}));
  // The line break would end a line of the unit and let the rest of the path read as a section
  // header. The plan is refused even though the data directory is not passed as an argument,
  // because the log path is built from it.
  EXPECT_FALSE(background_scheduler_plan("cli", "/d\n[Service]", false, "/c"));
}

TEST(Autostart, WindowsQuotingAndPropertyListLines) {
  EXPECT_EQ(quote_windows_arguments({"--background", "C:\\Program Files\\X\\cli.exe", "", "a\"b", "C:\\My Data\\",
                                     "tab\there", "line\nbreak", "two\\\\ x\\\\", "x\\\"y"}),
            (std::vector<std::string>{"--background", "\"C:\\Program Files\\X\\cli.exe\"", "\"\"", "\"a\\\"b\"",
                                      "\"C:\\My Data\\\\\"", "\"tab\there\"", "line\nbreak",
                                      "\"two\\\\ x\\\\\\\\\"", "\"x\\\\\\\"y\""}));
  EXPECT_TRUE(quote_windows_arguments({}).empty());
  std::string lines = "head\n";
  // The ampersand has to be replaced first, or the entities made for the other characters would be
  // escaped again. Text that already looks like an entity is escaped like any other: &lt; becomes
  // &amp;lt;. The apostrophe stays as it is.
  plist_argument_lines({"a&b", "&lt;", "it's \"q\" <x>"}, lines);
  EXPECT_EQ(lines, "head\n    <string>a&amp;b</string>\n    <string>&amp;lt;</string>\n"
                   "    <string>it's &quot;q&quot; &lt;x&gt;</string>\n");
  std::string none;
  plist_argument_lines({}, none);
  EXPECT_TRUE(none.empty());
}

// The plans of the two platforms this build does not install, as text.
TEST(Autostart, TheWindowsAndMacPlans) {
  BackgroundPlanInput input;
  input.program = "C:\\Program Files\\Quarnel\\quarnel-cli.exe";
  // In the Run key's value the ampersand and angle brackets stay as typed; in the property list
  // below such characters must become entities.
  input.data_dir = "D:\\Data & <More>";
  input.pass_data_dir = true;
  auto windows = background_scheduler_plan(AutostartKind::RunKey, input);
  ASSERT_TRUE(windows);
  EXPECT_EQ(windows->entry_text,
            "\"C:\\Program Files\\Quarnel\\quarnel-cli.exe\" --data-dir \"D:\\Data & <More>\" serve --background");
  EXPECT_EQ(windows->location, "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\Quarnel Scheduler");
  EXPECT_FALSE(windows->entry_file);
  ASSERT_EQ(windows->install.size(), 3u);
  // The running scheduler is stopped before the new entry is registered and started, since the old
  // process would still hold the scheduler lock.
  EXPECT_TRUE(std::holds_alternative<step::StopBackgroundScheduler>(windows->install[0]));
  // The whole quoted command goes to reg as one argument after /d. The /f makes reg overwrite an
  // existing value without asking, as nobody is there to answer.
  EXPECT_EQ(std::get<step::Run>(windows->install[1]).arguments,
            (std::vector<std::string>{"reg", "add", "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "/v",
                                      "Quarnel Scheduler", "/t", "REG_SZ", "/d", windows->entry_text, "/f"}));
  // Windows reads the Run key at sign-in, so the scheduler is also started directly for the
  // current session. Spawn gets the plain argument list and not the quoted text.
  EXPECT_EQ(std::get<step::Spawn>(windows->install[2]).arguments, windows->arguments);
  ASSERT_EQ(windows->uninstall.size(), 2u);
  EXPECT_TRUE(std::get<step::Run>(windows->uninstall[0]).ignore_failure);

  input.program = "/Applications/Q&A <1>.app/quarnel-cli";
  input.data_dir = "/Users/u/it's & data";
  input.home = "/Users/u";
  // launchctl addresses the user's domain as gui/ and the user id, so without an id there is no
  // plan to make.
  EXPECT_EQ(background_scheduler_plan(AutostartKind::LaunchAgent, input).error().message, "cannot read the user id");
  input.user_id = 501;
  auto mac = background_scheduler_plan(AutostartKind::LaunchAgent, input);
  ASSERT_TRUE(mac);
  // KeepAlive with SuccessfulExit false starts the program again only after a failed exit, and
  // ThrottleInterval spaces the starts by 30 seconds. This matches Restart=on-failure and
  // RestartSec=30 in the Linux unit.
  EXPECT_EQ(mac->entry_text,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
            "<plist version=\"1.0\">\n"
            "<dict>\n"
            "  <key>Label</key>\n"
            "  <string>com.quarnel.scheduler</string>\n"
            "  <key>ProgramArguments</key>\n"
            "  <array>\n"
            "    <string>/Applications/Q&amp;A &lt;1&gt;.app/quarnel-cli</string>\n"
            "    <string>--data-dir</string>\n"
            "    <string>/Users/u/it's &amp; data</string>\n"
            "    <string>serve</string>\n"
            "    <string>--background</string>\n"
            "  </array>\n"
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
            "  <string>/Users/u/it's &amp; data/logs/scheduler.log</string>\n"
            "  <key>StandardErrorPath</key>\n"
            "  <string>/Users/u/it's &amp; data/logs/scheduler.log</string>\n"
            "</dict>\n"
            "</plist>\n");
  EXPECT_EQ(mac->location, "/Users/u/Library/LaunchAgents/com.quarnel.scheduler.plist");
  ASSERT_EQ(mac->install.size(), 3u);
  EXPECT_EQ(std::get<step::Run>(mac->install[0]).arguments,
            (std::vector<std::string>{"launchctl", "bootout", "gui/501/com.quarnel.scheduler"}));
  // On a first install nothing is loaded, so bootout may fail. The bootstrap at the end may not,
  // since without it the agent is not running.
  EXPECT_TRUE(std::get<step::Run>(mac->install[0]).ignore_failure);
  EXPECT_EQ(std::get<step::Run>(mac->install[2]).arguments,
            (std::vector<std::string>{"launchctl", "bootstrap", "gui/501", mac->location}));
  EXPECT_FALSE(std::get<step::Run>(mac->install[2]).ignore_failure);
  ASSERT_EQ(mac->uninstall.size(), 2u);
  EXPECT_EQ(std::get<step::RemoveFile>(mac->uninstall[1]).path, *mac->entry_file);
}

// systemd itself reads the unit back with awkward characters in the
// arguments and the log path. (systemd refuses quotes, backslashes and "$"
// in the program's own path whatever the quoting.)
TEST(Autostart, SystemdAcceptsTheUnitForAwkwardPaths) {
  QUARNEL_NEEDS_ORACLE(quarnel::testing::program_available("systemd-analyze"), "systemd-analyze",
                       quarnel::testing::apt_install("systemd"));
  TempDir dir("quarnel-unit");
  const fs::path program = dir / "Quar nel 50%" / "quarnel-cli";
  fs::create_directories(program.parent_path());
  // The verification also looks at the program that ExecStart names, so it has to exist and be
  // executable.
  std::ofstream(program) << "#!/bin/sh\n";
  fs::permissions(program, fs::perms::owner_all);
  const fs::path data = dir / "data 100% $HOME \"q\" \\b 'a'";
  fs::create_directories(data / "logs");
  // The same unit is checked for the system manager and for the user manager, each with its own
  // unit folder and its own empty runtime directory.
  for (const bool user : {false, true}) {
    auto plan = background_scheduler_plan(program, data, true, dir / (user ? "user" : "system"));
    ASSERT_TRUE(plan) << plan.error().message;
    // Making the plan touches nothing on disk, so the unit's folder has to be created here.
    fs::create_directories(plan->entry_file->parent_path());
    std::ofstream(*plan->entry_file) << plan->entry_text;
    const fs::path runtime = dir / (user ? "run-user" : "run-system");
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    const std::string env = "XDG_RUNTIME_DIR=" + runtime.string();
    std::vector<std::string> argv = {"/usr/bin/env", env, "systemd-analyze", "verify"};
    if (user) argv.push_back("--user");
    argv.push_back(plan->entry_file->string());
    auto run = quarnel::testing::run_program(argv);
    ASSERT_TRUE(run) << run.error();
    EXPECT_EQ(run->exit_code, 0) << run->output;
    // The exit code alone could let a warning about the unit pass, so the output must not hold a
    // message that begins with the unit's name either.
    EXPECT_THAT(run->output, ::testing::Not(::testing::HasSubstr("quarnel-scheduler.service:"))) << run->output;
  }
}

// The order of the members matters: dir comes first because home is initialised from its path, and
// members are destroyed in reverse, so the folder goes last. With XDG_CONFIG_HOME unset the
// configuration falls under .config in this home.
struct Home {
  TempDir dir{"quarnel-bg"};
  ScopedEnv home{"HOME", dir.path().string()};
  ScopedEnv xdg{"XDG_CONFIG_HOME", std::nullopt};
  ScopedEnv env{"QUARNEL_DATA_DIR", std::nullopt};
};

TEST(Autostart, TheEntryNamesTheDataDirectoryOnlyWhenItIsNotTheDefault) {
  Home h;
  // The default directory has to be recognised with and without a trailing slash; a plain text
  // comparison would take the second spelling for another directory.
  for (std::string spelling : {(h.dir / ".config" / "Quarnel").string(), (h.dir / ".config" / "Quarnel/").string()}) {
    Service at_default = open_or_die(small_options(spelling));
    EXPECT_THAT(at_default.autostart_plan()->arguments, ::testing::Not(::testing::Contains("--data-dir")));
  }
  Service elsewhere = open_or_die(small_options(h.dir / "other"));
  EXPECT_THAT(elsewhere.autostart_plan()->arguments, ::testing::Contains("--data-dir"));
}

// An autostart entry that cannot be written whole (the disk fills, a file
// size limit) leaves the entry that was there, not a cut one.
TEST(BackgroundSteps, AnEntryThatCannotBeWrittenWholeLeavesTheOneBefore) {
  Home h;
  const fs::path unit = h.dir / "systemd" / "quarnel-scheduler.service";
  fs::create_directories(unit.parent_path());
  std::ofstream(unit) << "[Unit]\nDescription=the entry before\n";
  // The size limit and the ignored signal hold for a whole process, so they are set in a child and
  // end with it.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The service is opened before the limit is set, so that its own files can still be written
    // whole.
    Service service = open_or_die(small_options(h.dir / "data"));
    ::signal(SIGXFSZ, SIG_IGN);
    // A write past 16 bytes now fails with an error. Without the ignored SIGXFSZ the signal would
    // kill the child before it could report anything.
    const struct rlimit small{16, 16};
    ::setrlimit(RLIMIT_FSIZE, &small);
    // The new text is 220 bytes long, far over the limit. The child exits with 1 when the write
    // was reported as done, 2 when the old text is gone and 0 when it is intact; _exit keeps it
    // from running the test program's own shutdown.
    const bool written = static_cast<bool>(
        apply_background_steps(service, {step::WriteFile{unit, "[Unit]\nDescription=" + std::string(200, 'x') + "\n"}}));
    ::_exit(written ? 1 : slurp(unit) == "[Unit]\nDescription=the entry before\n" ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << (WEXITSTATUS(status) == 1 ? "a write the limit cut was told as done" : "the entry was cut");
  // The failed write must not leave its temporary file beside the unit either.
  for (const auto& e : fs::directory_iterator(unit.parent_path())) {
    EXPECT_FALSE(e.path().filename().string().ends_with(".tmp")) << e.path();
  }
}

TEST(BackgroundSteps, FilesAndToolsWithTheirFailures) {
  Home h;
  Service service = open_or_die(small_options(h.dir / "data"));
  // The parents a and b do not exist yet, so writing has to create them. Removing a file that is
  // not there counts as done.
  ASSERT_TRUE(apply_background_steps(service, {step::WriteFile{h.dir / "a" / "b" / "unit", "x"},
                                               step::RemoveFile{h.dir / "missing"}}));
  EXPECT_EQ(slurp(h.dir / "a" / "b" / "unit"), "x");

  auto missing = apply_background_steps(service, {step::Run{{"quarnel-no-such-tool"}, false}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, ServiceErrorKind::Internal);
  EXPECT_THAT(missing.error().message, ::testing::StartsWith("cannot run quarnel-no-such-tool: "));
  // Ignoring failures covers a tool that cannot be started at all, not just one that exits with an
  // error.
  EXPECT_TRUE(apply_background_steps(service, {step::Run{{"quarnel-no-such-tool"}, true}}));

  auto failing = apply_background_steps(service, {step::Run{{"sh", "-c", "echo word >&2; exit 1"}, false}});
  ASSERT_FALSE(failing);
  // The message holds the command joined with blanks, the exit code and the tool's error output
  // without its line end. The quiet command below shows that the colon goes too when nothing was
  // printed.
  EXPECT_EQ(failing.error().message, "`sh -c echo word >&2; exit 1` failed (exit code: 1): word");
  auto quiet = apply_background_steps(service, {step::Run{{"sh", "-c", "exit 3"}, false}});
  EXPECT_EQ(quiet.error().message, "`sh -c exit 3` failed (exit code: 3)");
  // A failing step stops the list.
  auto stopped = apply_background_steps(
      service, {step::Run{{"false"}, false}, step::WriteFile{h.dir / "never", "x"}});
  EXPECT_FALSE(stopped);
  EXPECT_FALSE(std::filesystem::exists(h.dir / "never"));
}

TEST(SchedulerOwner, FromTheLockAndTheOwnerFile) {
  Home h;
  Service service = open_or_die(small_options(h.dir / "data"));
  EXPECT_FALSE(scheduler_owner(service));  // the lock is free
  // Holds the lock from another process. The owner file is written first, because the wait ends as
  // soon as an owner is seen, at the latest after 200 rounds of 10 ms, about two seconds.
  auto hold = [&](const std::string& owner_text) {
    h.dir.write("data/scheduler.owner", owner_text);
    auto pid = quarnel::testing::spawn_logged(
        {"/usr/bin/flock", (h.dir / "data" / "scheduler.lock").string(), "sleep", "30"}, (h.dir / "flock.log").string(),
        false);
    EXPECT_TRUE(pid);
    for (int i = 0; i < 200 && !scheduler_owner(service); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return *pid;
  };
  pid_t holder = hold("background 4242\n");
  // 4242 is not the id of the flock process, which shows that the id comes from the file and not
  // from the lock.
  EXPECT_EQ(scheduler_owner(service), (SchedulerOwner{true, 4242}));
  EXPECT_TRUE(service.background_service_status()->running);
  // The same process still holds the lock, so a changed answer means that the file is read afresh.
  // An interactive owner does not count as the background service running.
  h.dir.write("data/scheduler.owner", "interactive 7");
  EXPECT_EQ(scheduler_owner(service), (SchedulerOwner{false, 7}));
  EXPECT_FALSE(service.background_service_status()->running);
  // Held, but the file does not name the holder.
  h.dir.write("data/scheduler.owner", "");
  // Process id 0 means that the lock is held by an unknown process; this differs from no owner at
  // all.
  EXPECT_EQ(scheduler_owner(service), (SchedulerOwner{false, 0}));
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
}

TEST(BackgroundService, StatusInstallAndRemoveThroughTheUnitTools) {
  Home h;
  // A systemctl of our own first on the PATH records what it was asked.
  h.dir.write("bin/systemctl", "#!/bin/sh\necho \"$@\" >> \"" + (h.dir / "calls").string() + "\"\n");
  std::filesystem::permissions(h.dir / "bin" / "systemctl", std::filesystem::perms::owner_all);
  ScopedEnv path("PATH", (h.dir / "bin").string() + ":" + std::getenv("PATH"));
  Service service = open_or_die(small_options(h.dir / "data"));

  // No cli_path is set and no program is found, so the install is refused before a step runs; the
  // recorded calls at the end hold no trace of it.
  auto refused = service.install_background_service();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ServiceErrorKind::NotFound);
  EXPECT_THAT(refused.error().message, ::testing::HasSubstr("; reinstall Quarnel or set its path in the settings"));

  // An empty file is enough here, since the install checks for the program but the recording
  // systemctl never starts it.
  h.dir.write("bin/quarnel-cli", "");
  ASSERT_TRUE(service.modify_settings([&](Settings& s) { s.cli_path = (h.dir / "bin" / "quarnel-cli").string(); }));
  auto installed = service.install_background_service();
  ASSERT_TRUE(installed) << installed.error().message;
  EXPECT_TRUE(installed->installed);
  // Nothing holds the scheduler lock, so the entry is installed but not running.
  EXPECT_FALSE(installed->running);
  EXPECT_EQ(installed->registered_in, (h.dir / ".config" / "systemd" / "user" / "quarnel-scheduler.service").string());
  EXPECT_EQ(installed->log_path, h.dir / "data" / "logs" / "scheduler.log");
  EXPECT_THAT(slurp(installed->registered_in), ::testing::HasSubstr("\"serve\" \"--background\""));

  auto removed = service.uninstall_background_service();
  ASSERT_TRUE(removed);
  EXPECT_FALSE(removed->installed);
  // The order matters: systemd must reload before it can enable a unit just written, and the unit
  // is disabled and stopped while its file still exists, with another reload after it is gone.
  EXPECT_EQ(slurp(h.dir / "calls"),
            "--user daemon-reload\n--user enable quarnel-scheduler.service\n--user restart quarnel-scheduler.service\n"
            "--user disable --now quarnel-scheduler.service\n--user daemon-reload\n");
}

}  // namespace
}  // namespace quarnel::service
