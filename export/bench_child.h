// Benchmark support: one measured step run in a child process, so that its
// peak memory (the child's ru_maxrss, read by wait4) is its own; the child
// hands back a row count through a pipe.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "testing/bench_peer.h"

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

// The sqlite3 command on `db` with `options` and `sql`, its standard output
// written to `out`.
inline ChildRun sqlite3_in_child(const std::string& db, const std::filesystem::path& out,
                                 const std::vector<std::string>& options, const std::string& sql) {
  return in_child([&]() -> std::uint64_t {
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
      std::fprintf(stderr, "benchmark: cannot write %s\n", out.c_str());
      std::exit(1);
    }
    dup2(fd, 1);
    close(fd);
    std::vector<std::string> args{"sqlite3", "-readonly"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(db);
    args.push_back(sql);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp("sqlite3", argv.data());
    _exit(127);
  });
}

// The store benchmark's large crawl file: IN, else /tmp/store_read.quarnel,
// written first by the store read benchmark beside this one when missing.
// The peer, sqlite3, must be installed. `bench` names the benchmark in its
// messages ("export").
inline std::string bench_crawl_file(const char* bench) {
  auto fail = [bench](const std::string& what) {
    std::fprintf(stderr, "bench_%s: %s\n", bench, what.c_str());
    std::exit(1);
  };
  const char* in_env = std::getenv("IN");
  const std::string path = in_env && *in_env ? in_env : "/tmp/store_read.quarnel";
  if (!std::filesystem::exists(path)) {
    const auto store_bench = std::filesystem::canonical("/proc/self/exe").parent_path() / "bench_store_read";
    std::printf("%s does not exist: the store benchmark writes it\n", path.c_str());
    std::fflush(stdout);
    const std::string command = "IN='" + path + "' ONLY=counts '" + store_bench.string() + "' > /dev/null";
    if (std::system(command.c_str()) != 0 || !std::filesystem::exists(path)) {
      fail("the store benchmark could not write " + path);
    }
  }
  if (std::system("command -v sqlite3 > /dev/null") != 0) {
    quarnel::testing::peer_unavailable(bench, "sqlite3 is not installed (scripts/install-deps installs it)");
  }
  return path;
}

}  // namespace quarnel::exporting::bench
