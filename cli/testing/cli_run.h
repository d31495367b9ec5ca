// Runs the built quarnel-cli with its standard output and error kept apart.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <csignal>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

// `env` entries ("NAME=value") are added to this process's environment.
inline CliRun run_cli(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                      const std::string& program = QUARNEL_CLI_PATH) {
  quarnel::testing::TempDir dir("quarnel-cli-run");
  const std::string out = (dir / "out").string();
  const std::string err = (dir / "err").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> raw_argv;
  for (auto& a : argv) raw_argv.push_back(a.data());
  raw_argv.push_back(nullptr);
  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e) environment.emplace_back(*e);
  environment.insert(environment.end(), env.begin(), env.end());
  std::vector<char*> raw_env;
  for (auto& e : environment) raw_env.push_back(e.data());
  raw_env.push_back(nullptr);
  // The program starts with SIGPIPE at its default, as from a shell,
  // whatever this test process did with it.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  CliRun run;
  pid_t pid = 0;
  if (posix_spawn(&pid, raw_argv[0], &actions, &attributes, raw_argv.data(), raw_env.data()) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  run.out = read_whole(out);
  run.err = read_whole(err);
  return run;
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
