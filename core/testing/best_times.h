// Benchmark-only: runs the registered benchmarks several times and keeps the
// best time of each, the figure least disturbed by other work on the machine.
#pragma once

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace quarnel::core::testing {

// Benchmark function name -> its least CPU time per iteration over the
// repetitions, in nanoseconds.
using BestTimes = std::map<std::string, double>;

// Keeps the least CPU time of each benchmark while printing the usual console
// report, without colours: scripts read the last line.
class BestTimeReporter : public benchmark::ConsoleReporter {
 public:
  BestTimeReporter() : ConsoleReporter(OO_None) {}

  BestTimes best;

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      const double t = run.GetAdjustedCPUTime();
      auto [it, fresh] = best.emplace(run.run_name.function_name, t);
      if (!fresh && t < it->second) it->second = t;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

// Both sides of a comparison build and drop large buffers every iteration;
// keeping them in the heap instead of fresh mappings takes page-fault noise
// out of the figures. Call first thing in main.
inline void keep_large_buffers_in_heap() {
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
}

// Runs every registered benchmark `repetitions` times (the command line's
// own options still apply) and returns the best time of each.
inline BestTimes run_benchmarks_for_best_times(int argc, char** argv, int repetitions = 7) {
  std::vector<char*> args(argv, argv + argc);
  std::string repeat = "--benchmark_repetitions=" + std::to_string(repetitions);
  args.push_back(repeat.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  BestTimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  return std::move(reporter.best);
}

}  // namespace quarnel::core::testing
