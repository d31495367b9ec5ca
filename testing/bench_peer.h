// Benchmarks against a peer: every ratio compares a run of ours with a run of
// a real peer in the same run. A peer that is missing or fails ends the
// benchmark with a message on standard error and exit status 2, and no ratio
// line: a ratio that was never measured (a 0 reads as a pass for every "at
// most" target) is never printed. scripts/install-deps installs every peer.
//
//   if (!nginx) quarnel::testing::peer_unavailable("fetch", nginx.error());
//   std::printf("fetch: ..., ratio %.2f vs curl\n",
//               quarnel::testing::measured_ratio("fetch", "curl", ours_rps, curl_rps));
//
// Header-only, so the benchmarks of every folder (core's too) can use it.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace quarnel::testing {

// "<bench>: no ratio: <why>" on standard error, then exit status 2.
[[noreturn]] inline void peer_unavailable(std::string_view bench, std::string_view why) {
  std::fflush(stdout);
  std::fprintf(stderr, "%.*s: no ratio: %.*s\n", static_cast<int>(bench.size()), bench.data(),
               static_cast<int>(why.size()), why.data());
  std::exit(2);
}

// `ours` / `theirs` when both figures were measured (finite and above zero);
// otherwise ends the benchmark through peer_unavailable.
inline double measured_ratio(std::string_view bench, std::string_view peer, double ours,
                             double theirs) {
  const auto measured = [](double figure) { return std::isfinite(figure) && figure > 0; };
  if (!measured(ours) || !measured(theirs)) {
    peer_unavailable(bench, "no figure of " +
                                std::string(measured(theirs) ? "ours" : std::string(peer)) +
                                " was measured (ours " + std::to_string(ours) + ", " +
                                std::string(peer) + " " + std::to_string(theirs) + ")");
  }
  return ours / theirs;
}

}  // namespace quarnel::testing
