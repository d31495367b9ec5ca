/*
 * Starts child programs with posix_spawn and gathers what they printed and used. Both runners
 * build on spawn_logged, which sends output to a file instead of a pipe, so the parent has nothing
 * to drain while it waits. run_program looks the name up, waits without a limit and reads the log
 * back. run_bounded takes a path, polls against a limit and collects resource figures before and
 * while it reaps the child. curl_parallel_fetch is a run_program call whose URLs travel in a
 * config file.
 */
#include "testing/program_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "testing/external_server.h"
#include "testing/temp_dir.h"

// The environment that children inherit and environment_with copies.
extern char** environ;

namespace quarnel::testing {

core::Result<pid_t, int> spawn_logged(const std::vector<std::string>& argv, const std::string& log,
                                      bool own_group) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Must follow the opening of descriptor 1: both streams then share one file offset and append in
  // the order written, rather than overwrite each other.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (own_group) {
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child's own pid its group id, which kill(-pid, ...) in run_bounded relies
    // on.
    posix_spawnattr_setpgroup(&attributes, 0);
  }
  // posix_spawn wants pointers to non-const characters, so it gets a copy that must not change
  // once the pointers are taken.
  std::vector<std::string> args = argv;
  std::vector<char*> raw;
  for (auto& a : args) raw.push_back(a.data());
  raw.push_back(nullptr);
  pid_t pid = 0;
  // raw[0] is used as a path, since posix_spawn does not search PATH; argv must have at least one
  // entry.
  const int rc = posix_spawn(&pid, raw[0], &actions, &attributes, raw.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) return core::fail(rc);
  return pid;
}

core::Result<ProgramRun, std::string> run_program(const std::vector<std::string>& argv) {
  if (argv.empty()) return core::fail(std::string("no program to run"));
  auto program = find_program(argv[0]);
  if (!program) return core::fail(argv[0] + " is not installed");
  TempDir dir("quarnel-run");
  std::string log = (dir / "output.log").string();
  std::vector<std::string> args = argv;
  // spawn_logged does not search PATH, so the name gives way to the path that was found.
  args[0] = program->string();
  auto start = std::chrono::steady_clock::now();
  auto pid = spawn_logged(args, log, false);
  if (!pid) return core::fail("cannot start " + argv[0] + ": " + std::strerror(pid.error()));
  int status = 0;
  // The log is read only after this wait, when the program has written all of its own output.
  waitpid(*pid, &status, 0);
  ProgramRun run;
  run.elapsed = std::chrono::steady_clock::now() - start;
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(log, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  run.output = text.str();
  return run;
}

BoundedRun run_bounded(const std::vector<std::string>& argv, const std::string& log,
                       std::chrono::seconds limit, const std::function<void(pid_t)>& watch) {
  BoundedRun out;
  const auto start = std::chrono::steady_clock::now();
  auto spawned = spawn_logged(argv, log, true);
  if (!spawned) {
    out.error = "cannot start " + argv[0] + ": " + std::strerror(spawned.error());
    return out;
  }
  const pid_t pid = *spawned;
  int status = 0;
  for (;;) {
    // Ended but not yet reaped: its I/O counters can still be read.
    siginfo_t info{};
    // When nothing has ended yet, waitid also returns 0 but leaves si_pid at 0, hence the zeroed
    // struct and the comparison with pid.
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) break;
    // Tested after the check for an end, so a run found to have ended is not reported as timed
    // out.
    if (std::chrono::steady_clock::now() - start > limit) {
      // The negative pid reaches the whole group; the waitpid after it reaps only the program
      // itself.
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      out.timed_out = true;
      out.error = argv[0] + " did not finish within " + std::to_string(limit.count()) + " s";
      return out;
    }
    if (watch) watch(pid);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // An end is noticed at the next poll, so this can include a pause of about 2 ms.
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    for (std::string line; std::getline(io, line);) {
      // The name with its colon is 12 characters, and strtoull skips the space after it. Matching
      // at the line start leaves out "cancelled_write_bytes:".
      if (line.rfind("write_bytes:", 0) == 0) out.write_bytes = std::strtoull(line.c_str() + 12, nullptr, 10);
    }
  }
  rusage usage{};
  // Reaps the child and removes its /proc entry, so it has to come after the read above.
  wait4(pid, &status, 0, &usage);
  // 1.2 s of user and 0.9 s of system time add up as 1 s plus 1100000 microseconds, which is 2.1
  // s.
  out.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  out.peak_rss_kb = static_cast<std::uint64_t>(usage.ru_maxrss);
  if (WIFEXITED(status)) {
    out.exit_code = WEXITSTATUS(status);
  } else {
    out.error = argv[0] + " ended by a signal";
  }
  return out;
}

core::Result<ProgramRun, std::string> curl_parallel_fetch(const std::vector<std::string>& urls,
                                                          int max_parallel) {
  TempDir dir("quarnel-curl");
  std::string config;
  // Each URL has an output line of its own, as curl pairs outputs with URLs.
  for (const auto& url : urls) config += "url = \"" + url + "\"\noutput = \"/dev/null\"\n";
  auto list = dir.write("urls.conf", config);
  // --fail turns HTTP errors into a non-zero exit code, and --noproxy "*" ignores any proxy from
  // the environment.
  auto run = run_program({"curl", "--silent", "--show-error", "--fail", "--noproxy", "*",
                          "--parallel", "--parallel-max", std::to_string(max_parallel), "--config",
                          list.string()});
  if (!run) return run;
  if (run->exit_code != 0) {
    return core::fail("curl exited with " + std::to_string(run->exit_code) + ": " + run->output);
  }
  return run;
}

std::vector<char*> exec_pointers(std::vector<std::string>& words) {
  std::vector<char*> pointers;
  pointers.reserve(words.size() + 1);
  for (auto& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The strings are copies, so this process's own environment stays as it is.
std::vector<std::string> environment_with(const std::vector<std::string>& extra) {
  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e) environment.emplace_back(*e);
  environment.insert(environment.end(), extra.begin(), extra.end());
  return environment;
}

}  // namespace quarnel::testing
