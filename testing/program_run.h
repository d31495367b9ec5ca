// Running peer programs from benchmarks and tests: a command with its output
// collected and its wall time measured, and the curl peer that fetches a
// list of URLs in parallel.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"

namespace quarnel::testing {

struct ProgramRun {
  int exit_code = 0;               // -1 when killed by a signal
  std::chrono::nanoseconds elapsed{0};
  std::string output;              // standard output and error together
};

// Starts argv[0] (a path) with standard input from /dev/null and standard
// output and error both written to the file `log`; with `own_group`, in a
// process group of its own, so that kill(-pid, ...) reaches its children
// too. Does not wait. Fails with the errno of posix_spawn.
core::Result<pid_t, int> spawn_logged(const std::vector<std::string>& argv, const std::string& log,
                                      bool own_group);

// Runs argv[0] (a path or a name on PATH) and waits for it. Fails only when
// it cannot be started.
core::Result<ProgramRun, std::string> run_program(const std::vector<std::string>& argv);

// Null-terminated pointers into `words`, as posix_spawn takes them; valid
// while `words` lives unchanged.
std::vector<char*> exec_pointers(std::vector<std::string>& words);

// This process's environment with the `extra` entries ("NAME=value") after it.
std::vector<std::string> environment_with(const std::vector<std::string>& extra);

// A peer run under a time limit: argv[0] (a path) in a process group of its
// own with its output written to `log`, killed with its children when it
// outlives `limit`.
struct BoundedRun {
  std::optional<int> exit_code;  // none: it did not start, outlived the limit or ended by a signal
  bool timed_out = false;
  std::string error;  // why there is no exit code
  double seconds = 0;  // from its start to its end
  // Bytes it caused to be written to storage (write_bytes of /proc/<pid>/io,
  // read as it ended); none where that cannot be read.
  std::optional<std::uint64_t> write_bytes;
  // Its user and system processor time, and its peak resident memory, from
  // the system's account of it as it ended.
  double cpu_seconds = 0;
  std::uint64_t peak_rss_kb = 0;
};
// `watch`, when given, is called with the peer's pid every few
// milliseconds while it runs (to sample its memory, say).
BoundedRun run_bounded(const std::vector<std::string>& argv, const std::string& log,
                       std::chrono::seconds limit, const std::function<void(pid_t)>& watch = {});

// `curl --parallel --parallel-max max_parallel` over `urls`, bodies
// discarded; the run's time is the peer's figure. Fails when curl is
// missing, cannot start, or reports a failed transfer.
core::Result<ProgramRun, std::string> curl_parallel_fetch(const std::vector<std::string>& urls,
                                                          int max_parallel);

}  // namespace quarnel::testing
