// Runs the built quarnel-cli with its standard output and error kept apart.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <signal.h>

#include <csignal>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testing/program_run.h"
#include "testing/temp_dir.h"

extern char** environ;

namespace quarnel::cli::testing {

struct CliRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

inline std::string read_whole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A started program whose output lands in two files until it is waited for.
class CliProcess {
 public:
  // `env` entries ("NAME=value") are added to this process's environment.
  CliProcess(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
             const std::string& program = QUARNEL_CLI_PATH);
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;
  ~CliProcess() {
    if (pid_ > 0 && !waited_) {
      ::kill(pid_, SIGKILL);
      wait();
    }
  }

  pid_t pid() const { return pid_; }
  void signal(int number) const { ::kill(pid_, number); }
  // What the program wrote to standard output and error so far.
  std::string out() const { return read_whole(dir_ / "out"); }
  std::string err() const { return read_whole(dir_ / "err"); }
  CliRun wait() {
    CliRun run;
    if (pid_ > 0 && !waited_) {
      int status = 0;
      waitpid(pid_, &status, 0);
      waited_ = true;
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    run.exit_code = exit_code_;
    run.out = out();
    run.err = err();
    return run;
  }

 private:
  quarnel::testing::TempDir dir_{"quarnel-cli-run"};
  pid_t pid_ = -1;
  bool waited_ = false;
  int exit_code_ = -1;
};

inline CliProcess::CliProcess(const std::vector<std::string>& args, const std::vector<std::string>& env,
                              const std::string& program) {
  const std::string out = (dir_ / "out").string();
  const std::string err = (dir_ / "err").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  const std::vector<char*> raw_argv = quarnel::testing::exec_pointers(argv);
  std::vector<std::string> environment = quarnel::testing::environment_with(env);
  const std::vector<char*> raw_env = quarnel::testing::exec_pointers(environment);
  // The program starts with SIGPIPE at its default, as from a shell,
  // whatever this test process did with it.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  if (posix_spawn(&pid, raw_argv[0], &actions, &attributes, raw_argv.data(), raw_env.data()) == 0) pid_ = pid;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
}

inline CliRun run_cli(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                      const std::string& program = QUARNEL_CLI_PATH) {
  return CliProcess(args, env, program).wait();
}

// A data directory whose settings switch the command line on (or off).
struct DataDir {
  explicit DataDir(bool cli_enabled = true) {
    dir.write("settings.json", cli_enabled ? R"({"cli":{"enabled":true}})" : "{}");
  }
  std::vector<std::string> with(std::vector<std::string> args) const {
    args.insert(args.begin(), {"--data-dir", dir.path().string()});
    return args;
  }
  CliRun run(const std::vector<std::string>& args) const { return run_cli(with(args)); }
  quarnel::testing::TempDir dir;
};

}  // namespace quarnel::cli::testing
