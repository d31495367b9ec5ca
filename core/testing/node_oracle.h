// Test-only: runs a Node.js script as an oracle, feeding it lines on
// standard input and collecting its output lines.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace quarnel::core::testing {

// The node binary, or nullopt when there is none to run.
inline std::optional<std::string> find_node() {
  for (const char* candidate : {"/usr/bin/node", "/usr/local/bin/node"})
    if (access(candidate, X_OK) == 0) return std::string(candidate);
  return std::nullopt;
}

// Runs `node script` with `lines` on stdin; nullopt if it could not run or
// exited non-zero.
inline std::optional<std::vector<std::string>> run_node(const std::string& node,
                                                        const std::filesystem::path& script,
                                                        const std::vector<std::string>& lines) {
  auto dir = std::filesystem::temp_directory_path();
  std::string stem = "quarnel_oracle_" + std::to_string(getpid()) + "_" +
                     std::to_string(reinterpret_cast<uintptr_t>(&lines));
  auto in_path = dir / (stem + ".in"), out_path = dir / (stem + ".out");
  {
    std::ofstream in(in_path, std::ios::binary);
    for (const auto& line : lines) in << line << '\n';
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in_path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  std::string script_arg = script.string();
  char* argv[] = {const_cast<char*>(node.c_str()), const_cast<char*>(script_arg.c_str()), nullptr};
  pid_t pid = 0;
  int rc = posix_spawn(&pid, node.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  std::optional<std::vector<std::string>> result;
  int status = 0;
  if (rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    std::ifstream out(out_path, std::ios::binary);
    std::vector<std::string> output;
    std::string line;
    while (std::getline(out, line)) output.push_back(line);
    result = std::move(output);
  }
  std::filesystem::remove(in_path);
  std::filesystem::remove(out_path);
  return result;
}

}  // namespace quarnel::core::testing
