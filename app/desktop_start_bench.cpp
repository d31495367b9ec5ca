// Start-up of the desktop program to its first painted frame: `quarnel` in
// screenshot mode with the script "quit" (the script runs once the window
// has painted) beside a bare Qt Widgets window of the same size built in
// this tree, both offscreen, alternating, in one run. The figure is the
// median wall time of a process from its start to its exit.
// Last line: "desktop-start: <ms>, ratio <x> vs bare Qt" (target: at most 3).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "testing/bench_peer.h"
#include "testing/program_run.h"
#include "testing/temp_dir.h"

namespace {

double run_ms(const std::vector<std::string>& argv) {
  auto run = quarnel::testing::run_program(argv);
  if (!run) quarnel::testing::peer_unavailable("desktop-start", run.error());
  if (run->exit_code != 0) quarnel::testing::peer_unavailable("desktop-start", argv.back() + " failed: " + run->output);
  return std::chrono::duration<double, std::milli>(run->elapsed).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  quarnel::testing::TempDir dir("quarnel-bench-desktop");
  const std::vector<std::string> ours = {"env", "QT_QPA_PLATFORM=offscreen", "QT_SCALE_FACTOR=1",
                                         "QUARNEL_BACKEND=mock", "QUARNEL_SCRIPT=quit",
                                         "QUARNEL_SCREENSHOT=" + dir.path().string(), QUARNEL_BINARY};
  const std::vector<std::string> bare = {"env", "QT_QPA_PLATFORM=offscreen", "QT_SCALE_FACTOR=1", QUARNEL_BARE_WINDOW};
  constexpr int kRuns = 7;
  run_ms(ours);  // warm the page cache for both
  run_ms(bare);
  std::vector<double> our_ms, bare_ms;
  for (int i = 0; i < kRuns; ++i) {
    our_ms.push_back(run_ms(ours));
    bare_ms.push_back(run_ms(bare));
  }
  const double a = median(our_ms);
  const double b = median(bare_ms);
  std::printf("quarnel: median %.1f ms of %d runs; bare Qt window: median %.1f ms\n", a, kRuns, b);
  std::printf("desktop-start: %.1f ms, ratio %.2f vs bare Qt\n", a,
              quarnel::testing::measured_ratio("desktop-start", "bare Qt", a, b));
  return 0;
}
