// Benchmark support: one measured step run in a child process, so that its
// peak memory (the child's ru_maxrss, read by wait4) is its own; the child
// hands back a row count through a pipe.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace quarnel::exporting::bench {

struct ChildRun {
  double seconds = 0;
  double peak_mb = 0;
  std::uint64_t rows = 0;
};

inline ChildRun in_child(const std::function<std::uint64_t()>& body) {
  auto fail = [](const char* what) {
    std::fprintf(stderr, "benchmark: %s\n", what);
    std::exit(1);
  };
  int fds[2];
  if (pipe(fds) != 0) fail("pipe");
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    close(fds[0]);
    const std::uint64_t rows = body();
    (void)!write(fds[1], &rows, sizeof rows);
    _exit(0);
  }
  close(fds[1]);
  ChildRun run;
  (void)!read(fds[0], &run.rows, sizeof run.rows);
  close(fds[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("a child failed");
  run.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return run;
}

}  // namespace quarnel::exporting::bench
